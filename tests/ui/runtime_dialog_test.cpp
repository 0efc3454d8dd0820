/*
 * Runs RuntimeDialog with fake timers, so a battle moves only when a test fires an event or ends a
 * pause. The fixture writes a configuration and four small robot programs into a working
 * directory, then builds the dialog on it. A typical test picks programs in the selectors, calls
 * OnStart, fires the four start-up events and goes on with battle events. It then reads the result
 * from the driver, the gauge and arena pictures, the message list and the record kept by the
 * timers. Robots have to be chosen before OnStart, because that call builds the world the later
 * events work on.
 */
#include "machine/program_builder.h"
#include "resources/icons.h"
#include "robot/tank.h"
#include "runtime_ui/picture_control.h"
#include "runtime_ui/runtime_dialog.h"
#include "shell/file_selector.h"
#include "ui_test_support.h"
#include "world/display_objects.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <memory>
#include <string>

namespace wyrmeld {
namespace {

using test_support::FakeTimers;

constexpr unsigned kStartup = RuntimeDialog::kStartupTimer;
constexpr unsigned kBattle = RuntimeDialog::kBattleTimer;

// Round numbers: the battery tops the pool up to 100 every tick; the parts charge from it.
constexpr char kConfiguration[] =
    "Battery:TotalPower 60000\nBattery:OutPutLevel 100\n"
    "Dash:MaxPower 100\nDash:MaxConsumption 20\nDash:BufferSize 100\nDash:InputPower 40\n"
    "Shield:MaxPower 100\nShield:MaxConsumption 10\nShield:BufferSize 200\nShield:InputPower 20\n"
    "Cannon:MaxPower 100\nCannon:MaxConsumption 100\nCannon:BufferSize 200\nCannon:InputPower 20\n";

// QByteArray copies the data it is given here, so the result outlives the local vector. The cast
// is needed because the builder delivers unsigned bytes and QByteArray takes char.
QByteArray Bytes(const ProgramBuilder& builder)
{
    const std::vector<std::uint8_t> bytes = builder.Bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// A robot that does nothing.
QByteArray IdleProgram() { return Bytes(ProgramBuilder().Label("top").Jump("top")); }

// A robot that writes the trace line of source line 12 with the value 7, over and over.
QByteArray TracerProgram() { return Bytes(ProgramBuilder().Label("top").Load(7.0).Trace(12).Jump("top")); }

// A robot that raises its shield and then waits.
QByteArray ShieldedProgram()
{
    // The label stands after the request, so the shield is set once and the loop only keeps the
    // program running.
    return Bytes(ProgramBuilder().Load(50.0).Request(RequestCode::SetShield).Label("top").Jump("top"));
}

// A robot that fires to the left (heading 180) whenever its cannon is ready.
QByteArray GunnerProgram()
{
    // The cannon power is set once, ahead of the label; the loop repeats only the heading and the
    // fire request.
    return Bytes(ProgramBuilder()
                     .Load(100.0)
                     .Request(RequestCode::SetCannonPower)
                     .Label("top")
                     .Load(180.0)
                     .Request(RequestCode::Fire)
                     .Jump("top"));
}

// Owns the working directory and the dialog of one test and caches pointers to the controls the
// tests look at. The controls and the fake timers belong to the dialog, so the raw pointers are
// good only as long as it lives. Robots are numbered from 1 in the helpers, while the selector
// array counts from 0.
class RuntimeDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the dialog is built, because Qt widgets cannot exist without an application
        // object.
        test_support::TestApplication();
        directory.Write(QStringLiteral("World.Cfg"), kConfiguration);
        directory.Write(QStringLiteral("idle.kvo"), IdleProgram());
        directory.Write(QStringLiteral("tracer.kvo"), TracerProgram());
        // The upper-case extension is deliberate: the selector list must find programs whatever
        // the case of their extension.
        directory.Write(QStringLiteral("shielded.KVO"), ShieldedProgram());
        directory.Write(QStringLiteral("gunner.kvo"), GunnerProgram());
        auto ownTimers = std::make_unique<FakeTimers>();
        // The pointer has to be taken before the move below, which leaves ownTimers empty.
        timers = ownTimers.get();
        dialog = std::make_unique<RuntimeDialog>(std::move(ownTimers));
        for (int index = 0; index < 4; ++index) {
            // Object names are the control numbers as text, 1000 to 1003 for the selectors. A
            // failed ASSERT in SetUp keeps the test body from running with null pointers.
            selectors[index] = dialog->findChild<FileSelector*>(QString::number(1000 + index));
            ASSERT_NE(selectors[index], nullptr);
        }
        arena = dialog->findChild<PictureControl*>(QStringLiteral("1011"));
        messages = dialog->findChild<QListWidget*>(QStringLiteral("1042"));
        ASSERT_NE(arena, nullptr);
        ASSERT_NE(messages, nullptr);
    }

    // Selects the program in selector n (1 to 4), as the user would after the list opened.
    void Choose(int robot, const QString& name)
    {
        // The selectors stay empty until their list drops down, so without this call findText
        // would return -1.
        dialog->OnSelectorDropDown(robot - 1);
        FileSelector* selector = selectors[robot - 1];
        const int index = selector->findText(name);
        // In a helper, ASSERT returns only from the helper: the test goes on without the choice,
        // but is marked as failed.
        ASSERT_GE(index, 0) << name.toStdString();
        selector->setCurrentIndex(index);
    }

    // The four start-up events with their pauses: the battle timer runs afterwards.
    void RunStartup()
    {
        for (int event = 0; event < 4; ++event) {
            // Ending the pauses after each event matters: an event fired during a pause is held
            // back, and several held back count as one, so four bare calls would not be four
            // events.
            timers->FireAndWait(kStartup);
        }
        ASSERT_TRUE(timers->IsRunning(kBattle));
    }

    PictureControl* Gauge(int row, int robot) const
    {
        // The row counts from 0 (damage, battery, shield buffer, cannon buffer), the robot from 1.
        // The ids follow no regular pattern, hence the table.
        return dialog->findChild<PictureControl*>(QString::number(RuntimeDialog::kGaugeIds[row][robot - 1]));
    }

    // The arena picture's pixel at an arena point.
    QRgb ArenaPixel(double x, double y) const
    {
        const QImage& picture = arena->Picture();
        // The arena is 500 units wide and high whatever the size of its picture. The cast cuts
        // off: at 390 pixels, x = 20 gives 15.6 and so column 15. Coordinates must stay below 500,
        // since 500 itself would be one past the last column.
        const int column = static_cast<int>(x * picture.width() / 500.0);
        const int row = static_cast<int>(y * picture.height() / 500.0);
        return picture.pixel(column, row);
    }

    QStringList Lines() const { return test_support::ListLines(*messages); }

    // Usable only after OnStart and while the robot is in the battle, because FindRobot gives null
    // for a robot that was not selected or has been destroyed.
    Tank& Robot(int number)
    {
        Tank* robot = dialog->Driver()->GetWorld().FindRobot(number);
        EXPECT_NE(robot, nullptr) << number;
        return *robot;
    }

    // Declared ahead of the dialog so that it is destroyed after it; the directory outlives the
    // dialog that reads from it.
    test_support::QtWorkingDirectory directory;
    FakeTimers* timers = nullptr;
    std::unique_ptr<RuntimeDialog> dialog;
    FileSelector* selectors[4] = {};
    PictureControl* arena = nullptr;
    QListWidget* messages = nullptr;
};

TEST_F(RuntimeDialogTest, EachSelectorListIsAboutThreeRowsWithAScrollBar)
{
    // With the fixture's four programs and the entry for no robot this makes 15 entries, far more
    // than three rows, so a scroll bar is needed.
    for (int file = 0; file < 10; ++file) {
        directory.Write(QStringLiteral("robot%1.kvo").arg(file), IdleProgram());
    }
    dialog->show();
    // Heights in dialog units, for selector and open list together; they match the selector
    // heights in the layout test.
    const int listHeights[4] = {44, 44, 45, 45};
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        const test_support::OpenList list = test_support::OpenSelectorList(*selectors[index]);
        ASSERT_GT(list.rowHeight, 0);
        // A list under the selector, within the height the layout gives selector and list together.
        EXPECT_GE(list.popup.top(), list.selector.bottom());
        // Units().Y turns the layout height into pixels; four pixels of slack are allowed.
        EXPECT_LE(list.popup.bottom() - list.selector.top(), dialog->Units().Y(listHeights[index]) + 4);
        EXPECT_EQ(list.wholeRows, 3);
        EXPECT_TRUE(list.scrollBar);
        EXPECT_EQ(list.popup.width(), list.selector.width());
    }
}

TEST_F(RuntimeDialogTest, LayoutInDialogUnits)
{
    // Positions are written in dialog units and converted by the dialog's own DialogUnits, so the
    // expected pixels follow the same conversion as the layout.
    const DialogUnits& units = dialog->Units();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Wyrmeld Runtime"));
    EXPECT_EQ(dialog->size(), units.Size(449, 311));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowSystemMenuHint));

    struct Place {
        int id, x, y, width, height;
    };
    // The first entry is the arena; the other sixteen are the gauges, four to a robot, 10 units
    // apart within a robot's group.
    const Place pictures[] = {
        {1011, 10, 15, 260, 240}, {1016, 315, 40, 50, 5},  {1041, 315, 50, 50, 5},  {1031, 315, 60, 50, 5},
        {1033, 315, 70, 50, 5},   {1020, 315, 100, 50, 5}, {1025, 315, 110, 50, 5}, {1038, 315, 120, 50, 5},
        {1039, 315, 130, 50, 5},  {1024, 315, 159, 50, 5}, {1017, 315, 169, 50, 5}, {1037, 315, 179, 50, 5},
        {1034, 315, 189, 50, 5},  {1028, 315, 219, 50, 5}, {1029, 315, 229, 50, 5}, {1035, 315, 239, 50, 5},
        {1040, 315, 249, 50, 5},
    };
    for (const Place& place : pictures) {
        SCOPED_TRACE(place.id);
        auto* control = dialog->findChild<PictureControl*>(QString::number(place.id));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->geometry(), units.Rect(place.x, place.y, place.width, place.height));
    }
    EXPECT_EQ(arena->PlainColour(), QColor(128, 128, 128));
    EXPECT_EQ(Gauge(0, 1)->PlainColour(), QColor(255, 255, 255));

    const Place selectorPlaces[] = {
        {1000, 370, 40, 70, 44}, {1001, 370, 100, 70, 44}, {1002, 370, 160, 70, 45}, {1003, 370, 215, 70, 45}};
    for (const Place& place : selectorPlaces) {
        SCOPED_TRACE(place.id);
        const FileSelector* selector = selectors[place.id - 1000];
        // Only the corner and the width are compared: the height of 44 or 45 includes the open
        // list, not just the closed selector.
        EXPECT_EQ(selector->geometry().topLeft(), units.Rect(place.x, place.y, place.width, 1).topLeft());
        EXPECT_EQ(selector->width(), units.Rect(place.x, place.y, place.width, 1).width());
        EXPECT_FALSE(selector->isEditable());
    }

    const Place iconPlaces[] = {
        {1012, 290, 40, 18, 20}, {1013, 290, 100, 18, 20}, {1014, 290, 159, 18, 20}, {1015, 290, 219, 18, 20}};
    for (const Place& place : iconPlaces) {
        SCOPED_TRACE(place.id);
        auto* icon = dialog->findChild<QLabel*>(QString::number(place.id));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->geometry().topLeft(), units.Rect(place.x, place.y, 1, 1).topLeft());
    }

    test_support::ExpectWholeRows(*messages, units.Rect(5, 270, 271, 35));
    EXPECT_EQ(messages->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    struct Button {
        const char* id;
        const char* text;
        Place place;
    };
    // The first number of each Place stays 0, because the buttons are looked up by the text id in
    // front of it.
    const Button buttons[] = {{"1005", "Start", {0, 295, 280, 40, 15}}, {"1007", "Version", {0, 395, 280, 40, 15}}};
    for (const Button& expected : buttons) {
        SCOPED_TRACE(expected.id);
        auto* button = dialog->findChild<QPushButton*>(QString::fromUtf8(expected.id));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(expected.text));
        EXPECT_EQ(button->geometry(),
                  units.Rect(expected.place.x, expected.place.y, expected.place.width, expected.place.height));
        // In a QDialog, Enter clicks a default or auto-default button. Both flags have to be off
        // for Enter to press nothing, which a later test checks with a key press.
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }

    QList<QRect> groups;
    for (const QGroupBox* group : dialog->findChildren<QGroupBox*>()) {
        EXPECT_TRUE(group->title().isEmpty());
        groups.append(group->geometry());
    }
    const QList<QRect> expectedGroups{units.Rect(5, 5, 272, 256),    units.Rect(285, 30, 160, 50),
                                      units.Rect(285, 90, 160, 50),  units.Rect(285, 150, 160, 50),
                                      units.Rect(285, 210, 160, 50), units.Rect(285, 265, 160, 40)};
    // The lists are compared in order, so the result depends on the order in which findChildren
    // returns the group boxes as well as on their places.
    EXPECT_EQ(groups, expectedGroups);

    int decorations = 0;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        // Labels without an object name are the decorative program icons; the robots' icon labels
        // carry their control number and are skipped here.
        if (label->objectName().isEmpty()) {
            // QImage counts images of different formats as unequal, so the label's picture is
            // converted before the comparison.
            EXPECT_EQ(label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
                      DrawIcon(kProgramIcon, Program::Runtime));
            EXPECT_EQ(label->y(), units.Y(5));
            ++decorations;
        }
    }
    // Without this count the loop would also pass when it found no decoration at all.
    EXPECT_EQ(decorations, 8);
}

TEST_F(RuntimeDialogTest, BeforeTheFirstStart)
{
    // The driver is made by OnStart, so a null driver is the sign that no battle has been started
    // yet.
    EXPECT_EQ(dialog->Driver(), nullptr);
    EXPECT_FALSE(arena->HasPicture());
    // grab() renders the widget itself, which shows that the plain colour is really painted while
    // there is no picture.
    EXPECT_EQ(arena->grab().toImage().pixel(arena->width() / 2, arena->height() / 2), qRgb(128, 128, 128));
    for (int row = 0; row < 4; ++row) {
        for (int robot = 1; robot <= 4; ++robot) {
            PictureControl* gauge = Gauge(row, robot);
            EXPECT_FALSE(gauge->HasPicture());
            EXPECT_EQ(gauge->grab().toImage().pixel(1, 1), qRgb(255, 255, 255));
        }
    }
    for (int robot = 1; robot <= 4; ++robot) {
        EXPECT_EQ(dialog->RobotIconShown(robot), kRobotIcons[robot - 1]);
    }
    for (const FileSelector* selector : selectors) {
        EXPECT_EQ(selector->count(), 0);
    }
}

TEST_F(RuntimeDialogTest, SelectorRefillsFromTheStartDirectoryWhenItDropsDown)
{
    directory.Write(QStringLiteral("Zeta.Kvo"), "");
    directory.Write(QStringLiteral("notes.txt"), "");
    directory.Write(QStringLiteral("robot.dna"), "");
    // A directory with the right extension must stay out of the list, just like files with other
    // extensions.
    ASSERT_TRUE(QDir(directory.Path()).mkdir(QStringLiteral("folder.kvo")));
    Choose(2, QStringLiteral("idle.kvo"));
    // Moves the process elsewhere, so the refill gives the right entries only if it goes back to
    // the start directory first.
    QDir::setCurrent(QDir::tempPath());

    selectors[1]->showPopup();
    selectors[1]->hidePopup();
    EXPECT_EQ(QDir::currentPath(), dialog->StartDirectory());
    QStringList entries;
    for (int index = 0; index < selectors[1]->count(); ++index) {
        entries.append(selectors[1]->itemText(index));
    }
    // Sorting ignores case: by character code, Zeta.Kvo would come first. The entry for no robot
    // stands at the end, outside the sorting.
    EXPECT_EQ(entries, (QStringList{"gunner.kvo", "idle.kvo", "shielded.KVO", "tracer.kvo", "Zeta.Kvo", "なし"}));
    // The previous choice is still listed, so it stays; only this selector was refilled.
    EXPECT_EQ(selectors[1]->SelectedEntryText(), QStringLiteral("idle.kvo"));
    EXPECT_EQ(selectors[0]->count(), 0);
    EXPECT_EQ(selectors[2]->count(), 0);
}

TEST_F(RuntimeDialogTest, StartPlacesTheSelectedRobotsAndStartsTheStartupTimer)
{
    Choose(1, QStringLiteral("idle.kvo"));
    Choose(3, QStringLiteral("shielded.KVO"));
    // Choosing the entry for no robot has the same effect as leaving a selector alone, as robot 2
    // shows below.
    Choose(4, QStringLiteral("なし"));
    dialog->OnStart();

    ASSERT_NE(dialog->Driver(), nullptr);
    World& world = dialog->Driver()->GetWorld();
    EXPECT_EQ(world.FindRobot(2), nullptr);
    EXPECT_EQ(world.FindRobot(4), nullptr);
    // Robots start 20 units in from their corner: robot 1 at (20, 20), robot 3 at (480, 20).
    EXPECT_EQ(Robot(1).Dash().X(), 20.0);
    EXPECT_EQ(Robot(1).Dash().Y(), 20.0);
    EXPECT_EQ(Robot(3).Dash().X(), 480.0);
    EXPECT_EQ(Robot(3).Dash().Y(), 20.0);
    // Exactly one timer was started, with id 1 and an interval of 500; the battle timer has to
    // wait for the start-up events.
    EXPECT_EQ(timers->starts, (std::vector<FakeTimers::StartCall>{{1, 500}}));
    EXPECT_EQ(dialog->StartTimerId(), 1u);
    EXPECT_FALSE(timers->IsRunning(kBattle));
    // Nothing is drawn until the first event.
    EXPECT_FALSE(arena->HasPicture());
}

TEST_F(RuntimeDialogTest, StartupEventBlinksTheRobotsAndHoldsBackOtherEvents)
{
    Choose(1, QStringLiteral("idle.kvo"));
    Choose(3, QStringLiteral("idle.kvo"));
    dialog->OnStart();

    // Fire without waiting leaves the pauses pending, so each stage of the picture can be looked
    // at separately.
    timers->Fire(kStartup);
    // The gauges come first: the absent robots show a full red damage bar, the others none.
    for (int robot = 1; robot <= 4; ++robot) {
        SCOPED_TRACE(robot);
        const QImage& damage = Gauge(0, robot)->Picture();
        const bool absent = robot == 2 || robot == 4;
        // The last column tells a full bar from a partial one, the first column an empty bar from
        // a short one.
        EXPECT_EQ(damage.pixel(damage.width() - 1, damage.height() / 2), absent ? qRgb(255, 0, 0) : qRgb(0, 0, 0));
        EXPECT_EQ(damage.pixel(0, 0), absent ? qRgb(255, 0, 0) : qRgb(0, 0, 0));
    }
    // Then the empty arena: white inside a black outline, for half a second.
    ASSERT_TRUE(arena->HasPicture());
    const QImage& empty = arena->Picture();
    EXPECT_EQ(empty.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(empty.pixel(empty.width() - 1, empty.height() - 1), qRgb(0, 0, 0));
    EXPECT_EQ(ArenaPixel(20, 20), qRgb(255, 255, 255));
    EXPECT_TRUE(dialog->StartupPictureRunning());
    ASSERT_EQ(timers->DelayedCount(), 1u);
    EXPECT_EQ(timers->DelayOf(0), 500);

    // An event that comes during the pause waits for its end, and comes only once.
    timers->Fire(kStartup);
    timers->Fire(kStartup);
    // Still 1: neither of the two events fired during the pause has reached the driver.
    EXPECT_EQ(dialog->Driver()->EventsRun(), 1);

    ASSERT_TRUE(timers->RunDelayed());
    // The end of the first pause draws the robots: robot 1 grey, robot 3 blue. The corner at (20,
    // 480) stays white because its robot was not selected.
    EXPECT_EQ(ArenaPixel(20, 20), qRgb(128, 128, 128));
    EXPECT_EQ(ArenaPixel(480, 20), qRgb(0, 0, 255));
    EXPECT_EQ(ArenaPixel(20, 480), qRgb(255, 255, 255));
    EXPECT_EQ(ArenaPixel(250, 250), qRgb(255, 255, 255));
    // A second pause follows with the robots visible, and it still holds the waiting event back.
    EXPECT_TRUE(dialog->StartupPictureRunning());
    EXPECT_EQ(dialog->Driver()->EventsRun(), 1);

    ASSERT_TRUE(timers->RunDelayed());
    // The held-back event ran at the end of the pause and began its own.
    EXPECT_EQ(dialog->Driver()->EventsRun(), 2);
    EXPECT_TRUE(dialog->StartupPictureRunning());
    timers->RunAllDelayed();
    // Two events were fired during the pause but only one was run, so no second one appears when
    // the remaining pauses end.
    EXPECT_EQ(dialog->Driver()->EventsRun(), 2);
    EXPECT_FALSE(dialog->StartupPictureRunning());
}

TEST_F(RuntimeDialogTest, FourthStartupEventHandsOverToTheBattleTimer)
{
    Choose(1, QStringLiteral("idle.kvo"));
    Choose(3, QStringLiteral("idle.kvo"));
    dialog->OnStart();
    for (int event = 0; event < 3; ++event) {
        timers->FireAndWait(kStartup);
        EXPECT_FALSE(timers->IsRunning(kBattle));
    }
    // Fired without ending its pauses: the handover to the battle timer happens in the event
    // itself, not after the blinking.
    timers->Fire(kStartup);
    EXPECT_TRUE(timers->IsRunning(kBattle));
    EXPECT_FALSE(timers->IsRunning(kStartup));
    EXPECT_EQ(dialog->BattleTimerId(), 2u);
    // The battle's first event waits for the start-up pauses.
    timers->Fire(kBattle);
    // The four start-up events have run; the battle event waits and makes the count 5 only after
    // the pauses.
    EXPECT_EQ(dialog->Driver()->EventsRun(), 4);
    timers->RunAllDelayed();
    EXPECT_EQ(dialog->Driver()->EventsRun(), 5);
    // The whole record: the start-up timer with an interval of 500, then the battle timer with
    // 100, each started once.
    EXPECT_EQ(timers->starts, (std::vector<FakeTimers::StartCall>{{1, 500}, {2, 100}}));
}

TEST_F(RuntimeDialogTest, TraceLinesGoToTheMessageList)
{
    Choose(1, QStringLiteral("tracer.kvo"));
    Choose(3, QStringLiteral("idle.kvo"));
    dialog->OnStart();
    RunStartup();
    // The start-up events produce no trace lines although the tracer robot has been placed.
    EXPECT_TRUE(Lines().isEmpty());

    timers->FireAndWait(kBattle);
    const EventReport& report = dialog->Driver()->LastEvent();
    ASSERT_FALSE(report.messages.empty());
    QStringList expected;
    for (const std::string& message : report.messages) {
        expected.append(QString::fromStdString(message));
    }
    EXPECT_EQ(Lines(), expected);
    // The robot number is padded to two places and the source line to four, and the value is
    // printed with six decimals.
    EXPECT_EQ(Lines().front(), QStringLiteral("ROBO( 1)  LINE(  12)  VALUE(7.000000)"));

    // The list keeps growing from one event to the next.
    const int first = messages->count();
    timers->FireAndWait(kBattle);
    // Grows by exactly the lines of the last event, so earlier lines are neither repeated nor
    // removed.
    EXPECT_EQ(messages->count(), first + static_cast<int>(dialog->Driver()->LastEvent().messages.size()));
    EXPECT_GT(messages->count(), first);
}

// A flood of trace lines keeps only the last lines in the list, the newest at
// the bottom, in the order they came.
TEST_F(RuntimeDialogTest, TheMessageListKeepsTheLastTenThousandLines)
{
    ProgramBuilder flood;
    flood.Label("top");
    // Thirty different lines in a row make a wrong order visible; one repeated line would look the
    // same however the list was shuffled.
    for (int line = 1; line <= 30; ++line) {
        flood.Load(line).Trace(line);
    }
    flood.Jump("top");
    directory.Write(QStringLiteral("flood.kvo"), Bytes(flood));
    for (int robot = 1; robot <= 4; ++robot) {
        Choose(robot, QStringLiteral("flood.kvo"));
    }
    dialog->OnStart();
    RunStartup();
    QStringList all;
    // Goes on until at least 101 lines more than the limit have come in, so the list must have
    // dropped some.
    while (all.size() <= RuntimeDialog::kMostMessageLines + 100) {
        timers->FireAndWait(kBattle);
        for (const std::string& message : dialog->Driver()->LastEvent().messages) {
            all.append(QString::fromStdString(message));
        }
    }
    ASSERT_EQ(messages->count(), RuntimeDialog::kMostMessageLines);
    // The expected tail comes from the driver's reports, which are collected independently of the
    // list widget.
    EXPECT_EQ(Lines(), all.mid(all.size() - RuntimeDialog::kMostMessageLines));
}

// The number of pixels of a colour on a gauge's middle row, and whether the rest is black.
struct GaugeBar {
    int length = 0;
    bool restBlack = true;
};

// Length is the unbroken run of the colour from the left edge. A coloured pixel after a gap does
// not extend it and is not black either: red, red, black, red gives length 2 with restBlack false.
// The colour asked for must not be black itself.
GaugeBar ReadBar(const QImage& gauge, QRgb colour)
{
    GaugeBar bar;
    const int row = gauge.height() / 2;
    for (int x = 0; x < gauge.width(); ++x) {
        const QRgb pixel = gauge.pixel(x, row);
        if (pixel == colour && x == bar.length) {
            ++bar.length;
            continue;
        }
        bar.restBlack = bar.restBlack && pixel == qRgb(0, 0, 0);
    }
    return bar;
}

TEST_F(RuntimeDialogTest, GaugesShowTheRobotsState)
{
    Choose(1, QStringLiteral("idle.kvo"));
    Choose(3, QStringLiteral("idle.kvo"));
    dialog->OnStart();
    Tank& first = Robot(1);
    Tank& third = Robot(3);
    // A full battery is 60000, so one percent is 600. The percentage is cut down, not rounded: 599
    // still shows 0 and 600 shows 1.
    first.Battery().SetTotalPower(599);
    third.Battery().SetTotalPower(600);
    first.Cannon().Buffer().SetBufferSize(200);
    first.Cannon().Buffer().Store().Set(50);
    third.Cannon().Buffer().Store().Set(0);
    first.Shield().Buffer().SetBufferSize(200);
    first.Shield().Buffer().Store().Set(200);
    // A negative store has to show as an empty bar, the same as 0.
    third.Shield().Buffer().Store().Set(-1);
    first.SetDamage(40);
    // The values are set before this event because it is the one that draws the gauges.
    timers->Fire(kStartup);

    struct Case {
        int row;
        int robot;
        int value;
    };
    const Case cases[] = {
        {0, 1, 40},  {0, 2, 100}, {0, 3, 0}, {0, 4, 100},  // damage, absent robots full
        {1, 1, 0},   {1, 2, 0},   {1, 3, 1}, {1, 4, 0},    // battery 599 and 600
        {2, 1, 100}, {2, 3, 0},                            // shield buffer full, exhausted
        {3, 1, 25},  {3, 3, 0},   {3, 4, 0},               // cannon buffer 50 of 200, empty
    };
    const QRgb colours[4] = {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0), qRgb(0, 255, 0)};
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "row " << test.row << " robot " << test.robot);
        const QImage& gauge = Gauge(test.row, test.robot)->Picture();
        ASSERT_FALSE(gauge.isNull());
        const GaugeBar bar = ReadBar(gauge, colours[test.row]);
        // The percentage is turned into pixels with rounding: on a gauge 75 pixels wide, 25
        // percent is 18.75 and so 19 pixels.
        EXPECT_EQ(bar.length, static_cast<int>(std::lround(test.value * gauge.width() / 100.0)));
        EXPECT_TRUE(bar.restBlack);
    }
}

TEST_F(RuntimeDialogTest, FullBatteryAndMoreFillTheWholeGauge)
{
    Choose(1, QStringLiteral("idle.kvo"));
    Choose(3, QStringLiteral("idle.kvo"));
    dialog->OnStart();
    Robot(1).Battery().SetTotalPower(60000);
    // 90000 would be 150 percent; the bar has to stop at the gauge's width.
    Robot(3).Battery().SetTotalPower(90000);
    timers->Fire(kStartup);
    for (int robot : {1, 3}) {
        SCOPED_TRACE(robot);
        const QImage& gauge = Gauge(1, robot)->Picture();
        EXPECT_EQ(ReadBar(gauge, qRgb(0, 0, 255)).length, gauge.width());
    }
}

TEST_F(RuntimeDialogTest, ShieldDiscAroundTheRobot)
{
    Choose(1, QStringLiteral("shielded.KVO"));
    Choose(3, QStringLiteral("idle.kvo"));
    dialog->OnStart();
    RunStartup();
    timers->FireAndWait(kBattle);
    // Stops here if the program has not raised the shield yet, since the pixel checks below would
    // then fail for a misleading reason.
    ASSERT_GT(Robot(1).Shield().Power(), 0);
    const QImage& picture = arena->Picture();
    const double x = Robot(1).X();
    const double y = Robot(1).Y();
    // The disc reaches 11 units out from the centre: a black rim, white inside, the square in
    // the middle. Robot 3 has no disc.
    const int left = static_cast<int>(std::lround((x - 11) * picture.width() / 500.0));
    // The rim's column is rounded, as the drawing context rounds the edges of a rectangle, while
    // the row is cut off like any point inside a pixel. A column that is one off would miss the
    // thin rim.
    const int middle = static_cast<int>(y * picture.height() / 500.0);
    EXPECT_EQ(picture.pixel(left, middle), qRgb(0, 0, 0));
    EXPECT_EQ(picture.pixel(left + 2, middle), qRgb(255, 255, 255));
    EXPECT_EQ(ArenaPixel(x, y), qRgb(128, 128, 128));
    const double thirdX = Robot(3).X();
    // At 390 pixels and x = 480 this is 469 * 0.78 = 365.82 and so column 366, where the rim would
    // be if robot 3 had a shield.
    const int thirdLeft = static_cast<int>(std::lround((thirdX - 11) * picture.width() / 500.0));
    EXPECT_EQ(picture.pixel(thirdLeft, static_cast<int>(Robot(3).Y() * picture.height() / 500.0)), qRgb(255, 255, 255));
}

TEST_F(RuntimeDialogTest, ShellsFlyOverTheArena)
{
    Choose(1, QStringLiteral("idle.kvo"));
    Choose(3, QStringLiteral("gunner.kvo"));
    dialog->OnStart();
    RunStartup();
    const ShellFigure* shell = nullptr;
    // The cannon has to charge before it can fire, so the test tries up to 20 events and stops at
    // the first shell. No event follows the find, which keeps the pointer into the driver's
    // effects usable below.
    for (int event = 0; event < 20 && shell == nullptr; ++event) {
        timers->FireAndWait(kBattle);
        dialog->Driver()->Effects().ForEach([&](std::string_view key, const DisplayObject& object) {
            if (key.substr(0, 2) == "SH" && shell == nullptr) {
                shell = dynamic_cast<const ShellFigure*>(&object);
            }
        });
    }
    ASSERT_NE(shell, nullptr);
    const QRgb pixel = ArenaPixel(shell->Position().x, shell->Position().y);
    // Two shades of blue are accepted for the shell.
    EXPECT_TRUE(pixel == qRgb(0, 0, 255) || pixel == qRgb(0, 0, 200)) << std::hex << pixel;
    // The robot's square is not in the shell's way; the shell lies left of it.
    EXPECT_LT(shell->Position().x, Robot(3).X());
}

TEST_F(RuntimeDialogTest, WinIconForTheOnlyRobot)
{
    Choose(3, QStringLiteral("idle.kvo"));
    dialog->OnStart();
    timers->Fire(kStartup);
    // A robot without opponents has won at the very first start-up event.
    EXPECT_EQ(dialog->RobotIconShown(3), kWinIcon);
    // The icon labels are numbered 1012 to 1015, so 1014 belongs to robot 3.
    auto* icon = dialog->findChild<QLabel*>(QStringLiteral("1014"));
    EXPECT_EQ(icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32), DrawIcon(kWinIcon, Program::Runtime));
    for (int robot : {1, 2, 4}) {
        EXPECT_EQ(dialog->RobotIconShown(robot), kRobotIcons[robot - 1]);
    }
    // The next Start brings the robot's colour back.
    timers->RunAllDelayed();
    // A new battle resets the icon at once, before any of its events has run.
    dialog->OnStart();
    EXPECT_EQ(dialog->RobotIconShown(3), kRobotIcons[2]);
}

TEST_F(RuntimeDialogTest, WinIconForTheSurvivor)
{
    Choose(1, QStringLiteral("idle.kvo"));
    Choose(3, QStringLiteral("idle.kvo"));
    dialog->OnStart();
    RunStartup();
    // Robot 1's battery runs empty: it is destroyed in the next battle event.
    Robot(1).Battery().SetTotalPower(0);
    timers->FireAndWait(kBattle);
    EXPECT_EQ(dialog->Driver()->GetWorld().FindRobot(1), nullptr);
    // The survivor is not marked in the event that destroys its opponent, only in the next one.
    EXPECT_EQ(dialog->RobotIconShown(3), kRobotIcons[2]);
    timers->FireAndWait(kBattle);
    EXPECT_EQ(dialog->RobotIconShown(3), kWinIcon);
    EXPECT_EQ(dialog->RobotIconShown(1), kRobotIcons[0]);
}

TEST_F(RuntimeDialogTest, EmptyBattleStopsBothTimersAtTheFiftyFirstEvent)
{
    dialog->OnStart();
    int events = 0;
    while (timers->IsRunning(kStartup) || timers->IsRunning(kBattle)) {
        // A bound on the loop: if the timers never stopped, the test would fail here and not hang.
        ASSERT_LT(events, 60);
        timers->FireAndWait(timers->IsRunning(kStartup) ? kStartup : kBattle);
        ++events;
    }
    // Four start-up events and 47 battle events. With no robot at all there is no winner, so the
    // icons keep their colours.
    EXPECT_EQ(events, 51);
    for (int robot = 1; robot <= 4; ++robot) {
        EXPECT_EQ(dialog->RobotIconShown(robot), kRobotIcons[robot - 1]);
    }
    // The window keeps showing the last picture.
    EXPECT_TRUE(arena->HasPicture());
    EXPECT_EQ(ArenaPixel(250, 250), qRgb(255, 255, 255));
}

TEST_F(RuntimeDialogTest, StartDuringTheBattleBeginsAFreshOne)
{
    Choose(1, QStringLiteral("tracer.kvo"));
    Choose(3, QStringLiteral("idle.kvo"));
    dialog->OnStart();
    RunStartup();
    timers->FireAndWait(kBattle);
    timers->FireAndWait(kBattle);
    ASSERT_GT(messages->count(), 0);

    dialog->OnStart();
    // OnStart empties the message list, stops the battle timer and builds a new world, which puts
    // robot 1 back in its corner.
    EXPECT_EQ(messages->count(), 0);
    EXPECT_TRUE(timers->IsRunning(kStartup));
    EXPECT_FALSE(timers->IsRunning(kBattle));
    EXPECT_EQ(Robot(1).Dash().X(), 20.0);
    for (int event = 0; event < 3; ++event) {
        timers->FireAndWait(kStartup);
    }
    // The new battle needs all four start-up events again; those of the first battle do not count
    // towards them.
    EXPECT_FALSE(timers->IsRunning(kBattle));
    EXPECT_EQ(messages->count(), 0);
    timers->FireAndWait(kStartup);
    EXPECT_TRUE(timers->IsRunning(kBattle));
}

TEST_F(RuntimeDialogTest, StartDuringAStartupPauseDropsTheOldSequence)
{
    Choose(1, QStringLiteral("idle.kvo"));
    Choose(3, QStringLiteral("idle.kvo"));
    dialog->OnStart();
    timers->Fire(kStartup);
    timers->Fire(kStartup);  // held back by the pause
    ASSERT_TRUE(dialog->StartupPictureRunning());

    dialog->OnStart();
    // OnStart ends the pause itself and drops the event that was waiting in it. The driver starts
    // again at 0 events.
    EXPECT_FALSE(dialog->StartupPictureRunning());
    EXPECT_EQ(dialog->Driver()->EventsRun(), 0);
    // The new battle's first event runs at once, without the held-back one.
    timers->Fire(kStartup);
    EXPECT_EQ(dialog->Driver()->EventsRun(), 1);
    EXPECT_EQ(dialog->Driver()->StartTicks(), 1);
    EXPECT_TRUE(dialog->StartupPictureRunning());

    // The old battle's pause ends first: it draws nothing over the new empty arena.
    ASSERT_TRUE(timers->RunDelayed());
    // The old pause's callback is still queued and does run, but it must have no effect: the
    // robots would otherwise appear too early, in the new battle's empty-arena phase.
    EXPECT_EQ(ArenaPixel(20, 20), qRgb(255, 255, 255));
    // The new battle's pause ends: its robots.
    ASSERT_TRUE(timers->RunDelayed());
    EXPECT_EQ(ArenaPixel(20, 20), qRgb(128, 128, 128));
    EXPECT_TRUE(dialog->StartupPictureRunning());
    // Only the new battle's last pause is left, and no step of the old sequence.
    ASSERT_TRUE(timers->RunDelayed());
    EXPECT_FALSE(dialog->StartupPictureRunning());
    // An old callback that had carried on its sequence would have queued another pause and left a
    // count above zero.
    EXPECT_EQ(timers->DelayedCount(), 0u);
    EXPECT_EQ(dialog->Driver()->EventsRun(), 1);
}

TEST_F(RuntimeDialogTest, StartDuringTheSecondPauseKeepsTheNewPauses)
{
    Choose(1, QStringLiteral("idle.kvo"));
    Choose(3, QStringLiteral("idle.kvo"));
    dialog->OnStart();
    timers->Fire(kStartup);
    ASSERT_TRUE(timers->RunDelayed());  // robots shown, the second pause runs

    // This time the old callback is the one that ends a pause, not the one that draws the robots;
    // it must not end the new battle's pause.
    dialog->OnStart();
    timers->Fire(kStartup);
    ASSERT_TRUE(dialog->StartupPictureRunning());
    // The old second pause ends: the new battle's pause goes on, and events still wait.
    ASSERT_TRUE(timers->RunDelayed());
    EXPECT_TRUE(dialog->StartupPictureRunning());
    timers->Fire(kStartup);
    // The event is still held back, which proves that the pause is in force and not merely
    // reported.
    EXPECT_EQ(dialog->Driver()->EventsRun(), 1);
}

TEST_F(RuntimeDialogTest, StartWarnsOfConfigurationProblemsOnStandardError)
{
    struct Case {
        const char* name;
        QByteArray configuration;
        std::string err;
    };
    // A sound file gives no output. A misspelt key gives two lines: the key itself is unknown, and
    // the battery power it should have set stays 0.
    const Case cases[] = {
        {"sound", kConfiguration, ""},
        {"misspelt", QByteArray(kConfiguration).replace("TotalPower", "TotalPowr"),
         "tavrin: World.Cfg:1: unknown key 'Battery:TotalPowr'; the line sets nothing\n"
         "tavrin: World.Cfg: Battery:TotalPower is 0: every robot's battery is empty, so every robot is destroyed "
         "as soon as the battle starts\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is rewritten between starts, so each OnStart has to read the configuration
        // again.
        directory.Write(QStringLiteral("World.Cfg"), c.configuration);
        // Wraps OnStart alone; a capture must be collected before the next one can begin.
        testing::internal::CaptureStderr();
        dialog->OnStart();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    }
    // A missing file is one more line; the robots then get the default parts.
    QFile::remove(directory.FilePath(QStringLiteral("World.Cfg")));
    testing::internal::CaptureStderr();
    dialog->OnStart();
    // rfind with position 0 tests for a prefix, so further warnings may follow the first line.
    EXPECT_EQ(
        testing::internal::GetCapturedStderr().rfind(
            "tavrin: cannot read 'World.Cfg' (No such file or directory); every robot gets the default parts\n", 0),
        0u);
}

// Opening a robot selector refills it; closing it with Escape keeps the robot chosen before,
// so Start still brings that robot in.
TEST_F(RuntimeDialogTest, AListClosedWithoutAChoiceKeepsTheChosenRobot)
{
    dialog->show();
    dialog->activateWindow();
    // The key press below needs an active window, and activation is not immediate on every
    // platform.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    Choose(2, QStringLiteral("idle.kvo"));
    selectors[1]->showPopup();
    ASSERT_TRUE(selectors[1]->view()->isVisible());
    // The key goes to the list's view, which is the widget that is open at this point.
    QTest::keyClick(selectors[1]->view(), Qt::Key_Escape);
    EXPECT_FALSE(selectors[1]->view()->isVisible());
    EXPECT_EQ(selectors[1]->SelectedEntryText(), QStringLiteral("idle.kvo"));
    dialog->OnStart();
    EXPECT_NE(dialog->Driver()->GetWorld().FindRobot(2), nullptr);
}

TEST_F(RuntimeDialogTest, StartupTimerShortageShowsTheMessageBox)
{
    Choose(1, QStringLiteral("idle.kvo"));
    timers->failing[kStartup] = true;
    test_support::MessageBoxShown box;
    // Has to be in place before OnStart: the message box is modal, so OnStart would not return
    // until something closed it.
    const test_support::ModalCatcher catcher = test_support::CatchMessageBox(box);
    dialog->OnStart();
    ASSERT_TRUE(catcher.Caught());
    EXPECT_EQ(box.text, QStringLiteral("Not enough timers available for this window."));
    EXPECT_EQ(box.caption, QStringLiteral("MDI:Bounce"));
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    // Id 0 stands for a timer that could not be started.
    EXPECT_EQ(dialog->StartTimerId(), 0u);
    // The robots are in place, but nothing moves.
    EXPECT_EQ(Robot(1).Dash().X(), 20.0);
    EXPECT_FALSE(timers->IsRunning(kStartup));
}

TEST_F(RuntimeDialogTest, BattleTimerShortageIsNotReported)
{
    Choose(1, QStringLiteral("idle.kvo"));
    Choose(3, QStringLiteral("idle.kvo"));
    timers->failing[kBattle] = true;
    dialog->OnStart();
    // Does nothing with a dialog it might catch; it is there to show that none appears.
    test_support::ModalCatcher catcher([](QWidget&) {});
    for (int event = 0; event < 4; ++event) {
        timers->FireAndWait(kStartup);
    }
    EXPECT_FALSE(catcher.Caught());
    // The start-up timer is stopped even though its successor could not start, so the battle
    // stands still with no timer running.
    EXPECT_FALSE(timers->IsRunning(kStartup));
    EXPECT_FALSE(timers->IsRunning(kBattle));
    EXPECT_EQ(dialog->BattleTimerId(), 0u);
}

TEST_F(RuntimeDialogTest, RepaintShowsTheLastPicture)
{
    Choose(1, QStringLiteral("idle.kvo"));
    Choose(3, QStringLiteral("idle.kvo"));
    dialog->OnStart();
    timers->FireAndWait(kStartup);
    // grab() paints the control again from its stored picture. The conversion gives both images
    // the same format, without which they would compare as unequal.
    const QImage shown = arena->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, arena->Picture());
    const QImage gauge = Gauge(0, 2)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(gauge, Gauge(0, 2)->Picture());
}

TEST_F(RuntimeDialogTest, AboutBoxFromTheVersionButtonAndTheMenuEntry)
{
    dialog->show();
    QAction* entry = dialog->AboutEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("バージョン情報(Tavrin) (&A)..."));
    auto* version = dialog->findChild<QPushButton*>(QStringLiteral("1007"));
    ASSERT_NE(version, nullptr);
    // The button and the menu entry have to open the same box, so both go through the same checks.
    const std::function<void()> openers[] = {[&] { version->click(); }, [&] { entry->trigger(); }};
    for (const auto& open : openers) {
        QString caption;
        QWidget* owner = nullptr;
        // Title and parent are copied inside the callback, while the box is still open. A new
        // catcher is made for each opening.
        test_support::ModalCatcher catcher([&](QWidget& modal) {
            caption = modal.windowTitle();
            owner = modal.parentWidget();
        });
        open();
        EXPECT_TRUE(catcher.Caught());
        EXPECT_EQ(caption, QStringLiteral("バージョン情報(Tavrin)"));
        EXPECT_EQ(owner, dialog.get());
    }
}

TEST_F(RuntimeDialogTest, TheBattleGoesOnBehindTheAboutBox)
{
    Choose(1, QStringLiteral("idle.kvo"));
    Choose(3, QStringLiteral("idle.kvo"));
    dialog->OnStart();
    std::int64_t eventsInside = 0;
    // Runs while OnVersion is still waiting for the box to close, so the timer event arrives in
    // the middle of the modal dialog.
    test_support::ModalCatcher catcher([&](QWidget&) {
        timers->FireAndWait(kStartup);
        eventsInside = dialog->Driver()->EventsRun();
    });
    dialog->OnVersion();
    EXPECT_TRUE(catcher.Caught());
    // The event ran at once and was not saved up until the box closed.
    EXPECT_EQ(eventsInside, 1);
}

TEST_F(RuntimeDialogTest, EnterPressesNothingAndEscapeEndsTheDialog)
{
    dialog->show();
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    // Still no driver, so Enter did not reach the Start button.
    EXPECT_EQ(dialog->Driver(), nullptr);
    EXPECT_TRUE(dialog->isVisible());
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(RuntimeDialogTest, DragIconIsTheProgramIcon)
{
    const QIcon icon = dialog->OnQueryDragIcon();
    // Converted to ARGB32 so that the formats agree; the comparison then covers every pixel,
    // including alpha.
    EXPECT_EQ(icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32),
              DrawIcon(kProgramIcon, Program::Runtime));
}

}  // namespace
}  // namespace wyrmeld
