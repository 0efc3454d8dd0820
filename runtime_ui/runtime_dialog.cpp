/*
 * Lays out the battle window in dialog units and links three parties: the user's buttons and
 * selectors, the window timers and the battle driver. OnStart hands the selected file names to the
 * driver. After that, timer events pass through OnTimer into the driver, which calls back through
 * the hook methods to paint the arena and gauges, add messages and switch timers. A start-up
 * picture spans two delayed steps, so battleNumber, startupPictureRunning and pendingTimerEvents
 * together keep late steps and early timer events from disturbing the current battle.
 */
#include "runtime_ui/runtime_dialog.h"

#include "qt_drawing/qt_drawing_context.h"
#include "resources/icons.h"
#include "robot/configuration.h"
#include "runtime_ui/picture_control.h"
#include "shell/file_selector.h"
#include "shell/whole_rows.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <string>

namespace wyrmeld {
namespace {

constexpr char kConfigurationFile[] = "World.Cfg";

const QColor kArenaPlain(128, 128, 128);
const QColor kGaugePlain(255, 255, 255);
constexpr Colour kGaugeBackground{0, 0, 0};
// Indexed by gauge row, in the order RefreshGauges lists the values: damage, battery, shield,
// cannon. The last two share one colour.
constexpr Colour kGaugeColours[4] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {0, 255, 0}};
constexpr double kGaugeLogicalSize = 100.0;

// Places of the robot groups' rows (dialog units): icon, selector and first gauge.
constexpr int kRobotIconY[4] = {40, 100, 159, 219};
constexpr int kSelectorY[4] = {40, 100, 160, 215};
constexpr int kSelectorListHeight[4] = {44, 44, 45, 45};
constexpr int kFirstGaugeY[4] = {40, 100, 159, 219};

QString ControlId(int id) { return QString::number(id); }

// Draws one picture step on a control and shows it.
template <typename Paint>
void PaintOn(PictureControl& control, Paint&& paint)
{
    {
        // The inner block ends the drawing context's life before ShowPicture, so its destructor
        // has run by the time the same image is shown.
        QtDrawingContext context(control.Surface());
        paint(context);
    }
    control.ShowPicture();
}

}  // namespace

// The working directory is remembered here because OnSelectorDropDown returns to it before each
// listing. The base class is constructed first, so Units() is ready when BuildControls places the
// controls.
RuntimeDialog::RuntimeDialog(std::unique_ptr<WindowTimers> timers, QWidget* parent)
    : MainDialog(Program::Runtime, kFontPointSize, std::move(timers), parent), startDirectory(QDir::currentPath())
{
    setWindowTitle(Text(texts::kRuntimeCaption));
    setObjectName(QStringLiteral("102"));
    BuildControls();
    setFixedSize(Units().Size(449, 311));
}

RuntimeDialog::~RuntimeDialog() = default;

void RuntimeDialog::BuildControls()
{
    // Controls are made in the layout's order, which is also the focus order.
    Place(new QGroupBox(this), 5, 5, 272, 256);

    arena = new PictureControl(kArenaPlain, this);
    arena->setObjectName(ControlId(kArenaFrame));
    Place(arena, 10, 15, 260, 240);

    messageList = new QListWidget(this);
    messageList->setObjectName(ControlId(kMessageList));
    messageList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    messageList->setUniformItemSizes(true);
    Place(messageList, 5, 270, 271, 35);
    ShowWholeRows(*messageList);

    const QPixmap programIcon = QPixmap::fromImage(DrawIcon(kProgramIcon, Program::Runtime));
    // Eight icons stand 20 units apart, from x = 285 to 285 + 20 * 7 = 425.
    for (int index = 0; index < 8; ++index) {
        auto* decoration = new QLabel(this);
        decoration->setPixmap(programIcon);
        // An icon static takes the size of its icon at the place the layout gives it.
        decoration->setGeometry(
            QRect(Units().Rect(285 + 20 * index, 5, 18, 20).topLeft(), QSize(kIconSize, kIconSize)));
    }

    for (int y : {30, 90, 150, 210}) {
        Place(new QGroupBox(this), 285, y, 160, 50);
    }

    for (int robot = 0; robot < 4; ++robot) {
        auto* icon = new QLabel(this);
        icon->setObjectName(ControlId(kFirstRobotIcon + robot));
        icon->setGeometry(QRect(Units().Rect(290, kRobotIconY[robot], 18, 20).topLeft(), QSize(kIconSize, kIconSize)));
        // The label must be stored before ShowRobotIcon runs, since that method looks it up in
        // robotIcons. It takes robot numbers from 1, while the arrays count from 0.
        robotIcons[static_cast<std::size_t>(robot)] = icon;
        ShowRobotIcon(robot + 1, kRobotIcons[robot]);
    }

    for (int robot = 0; robot < 4; ++robot) {
        auto* selector = new FileSelector(this);
        selector->setObjectName(ControlId(kFirstSelector + robot));
        selector->PlaceInDialog(Units(), 370, kSelectorY[robot], 70, kSelectorListHeight[robot]);
        connect(selector, &FileSelector::aboutToDropDown, this, [this, robot] { OnSelectorDropDown(robot); });
        selectors[static_cast<std::size_t>(robot)] = selector;
    }

    for (int robot = 0; robot < 4; ++robot) {
        for (int row = 0; row < 4; ++row) {
            auto* gauge = new PictureControl(kGaugePlain, this);
            gauge->setObjectName(ControlId(kGaugeIds[row][robot]));
            // The four gauges of a robot stand 10 units apart: row 2 of the second robot lies at y
            // = 100 + 20 = 120.
            Place(gauge, 315, kFirstGaugeY[robot] + 10 * row, 50, 5);
            gauges[static_cast<std::size_t>(row)][static_cast<std::size_t>(robot)] = gauge;
        }
    }

    Place(new QGroupBox(this), 285, 265, 160, 40);

    // No button is the default one: Enter presses nothing.
    startButton = new QPushButton(Text(texts::kStart), this);
    startButton->setObjectName(QStringLiteral("1005"));
    startButton->setAutoDefault(false);
    Place(startButton, 295, 280, 40, 15);
    connect(startButton, &QPushButton::clicked, this, &RuntimeDialog::OnStart);

    versionButton = new QPushButton(Text(texts::kVersion), this);
    versionButton->setObjectName(QStringLiteral("1007"));
    versionButton->setAutoDefault(false);
    Place(versionButton, 395, 280, 40, 15);
    connect(versionButton, &QPushButton::clicked, this, &RuntimeDialog::OnVersion);
}

// An index outside 0 to 3 is ignored. The listing yields bare file names, so the current directory
// is set back to the start directory first, and both the listing and later relative opens refer to
// the same place.
void RuntimeDialog::OnSelectorDropDown(int index)
{
    if (index < 0 || index >= 4) {
        return;
    }
    QDir::setCurrent(startDirectory);
    QStringList names = ListFilesByExtension(QDir::currentPath(), QStringLiteral("KVO"));
    // Refill sorts the whole list, so this entry's position follows from its text and not from
    // being appended last.
    names.append(Text(texts::kNoRobot));
    selectors[static_cast<std::size_t>(index)]->Refill(names);
}

void RuntimeDialog::OnStart()
{
    // The driver is made on the first start and reused by later battles. Until then OnTimer drops
    // its events.
    if (!driver) {
        driver = std::make_unique<BattleDriver>(static_cast<BattleHooks&>(*this));
    }
    // Whatever the old battle was doing, none of its delayed steps or waiting events may run.
    ++battleNumber;
    startupPictureRunning = false;
    pendingTimerEvents.clear();

    messageList->clear();
    std::vector<RobotProgram> programs(4);
    for (std::size_t index = 0; index < 4; ++index) {
        // A selector without a selection gives an empty file name, and the entry for no robot is
        // passed on by its text like any other. encodeName turns the text into the form the file
        // system uses.
        programs[index].file = QFile::encodeName(selectors[index]->SelectedEntryText()).toStdString();
    }
    // Cleared before Start because TimersChanged sets it when the start-up timer fails; the result
    // is read once Start has returned.
    timerShortage = false;
    // The window has no place for them: the problems of the file about to be read go to the
    // standard error of a program started from a terminal.
    for (const std::string& problem : CheckConfigurationFile(kConfigurationFile)) {
        std::fprintf(stderr, "tavrin: %s\n", problem.c_str());
    }
    driver->Start(kConfigurationFile, programs);
    // Puts the normal icons back, replacing a win icon left by the previous battle.
    for (int robot = 1; robot <= 4; ++robot) {
        ShowRobotIcon(robot, kRobotIcons[robot - 1]);
    }
    // The warning is modal and waits for the user, so it comes last, when the new battle's state
    // and icons are already in place.
    if (timerShortage) {
        ShowTimerShortage();
    }
}

void RuntimeDialog::OnVersion() { ShowAboutBox(); }

void RuntimeDialog::OnTimer(unsigned timerId)
{
    if (!driver) {
        return;
    }
    // The original window was blocked during a start-up event's pauses; an event that comes
    // meanwhile waits for their end, once per timer.
    if (startupPictureRunning) {
        // Repeats of a waiting timer collapse into one: arrivals 2, 1, 2 leave the queue as 2, 1.
        if (std::find(pendingTimerEvents.begin(), pendingTimerEvents.end(), timerId) == pendingTimerEvents.end()) {
            pendingTimerEvents.push_back(timerId);
        }
        return;
    }
    // Anything that is not the running start-up timer counts as a battle event; with startTimerId
    // at 0, that is every event.
    const BattleTimer timer = startTimerId != 0 && timerId == startTimerId ? BattleTimer::Startup : BattleTimer::Battle;
    driver->OnTimer(timer);
}

// Each event leaves the queue before it is handled, because OnTimer may begin another start-up
// picture. The loop then stops, and the remaining events wait for that picture's end.
void RuntimeDialog::RunPendingEvents()
{
    while (!startupPictureRunning && !pendingTimerEvents.empty()) {
        const unsigned timerId = pendingTimerEvents.front();
        pendingTimerEvents.erase(pendingTimerEvents.begin());
        // An earlier event in the queue may have led the driver to stop this timer; its waiting
        // event is then dropped.
        if (!Timers().IsRunning(timerId)) {
            continue;
        }
        OnTimer(timerId);
    }
}

void RuntimeDialog::OnWinner(int number) { ShowRobotIcon(number, kWinIcon); }

void RuntimeDialog::RefreshGauges(BattleDriver& battle)
{
    const std::array<GaugeValues, 4> values = ReadGauges(battle.GetWorld());
    for (std::size_t robot = 0; robot < 4; ++robot) {
        const int rows[4] = {values[robot].damage, values[robot].battery, values[robot].shield, values[robot].cannon};
        for (std::size_t row = 0; row < 4; ++row) {
            DrawGauge(*gauges[row][robot], rows[row], kGaugeColours[row]);
        }
    }
}

// The logical size is 100 by 100 whatever the control measures in pixels, so a value works as a
// percentage: 40 fills two fifths of the width. Zero or less leaves just the background.
void RuntimeDialog::DrawGauge(PictureControl& gauge, int value, const Colour& colour)
{
    PaintOn(gauge, [&](QtDrawingContext& context) {
        context.SetLogicalSize(kGaugeLogicalSize, kGaugeLogicalSize);
        context.FillRectangle(0, 0, 100, 100, kGaugeBackground);
        if (value > 0) {
            context.FillRectangle(0, 0, value, 100, colour);
        }
    });
}

// Returns right after showing the empty arena. The robots appear 500 ms later, and the picture
// counts as finished after another 500 ms. As the start-up timer's period is also 500 ms, its
// events can arrive in between, and OnTimer queues them.
void RuntimeDialog::StartupPicture(BattleDriver& battle)
{
    PaintOn(*arena, [&](QtDrawingContext& context) { battle.PaintEmptyArena(context); });
    startupPictureRunning = true;
    const std::uint64_t number = battleNumber;
    Timers().After(kStartupPauseMilliseconds, [this, number] {
        // A step from an earlier battle must leave startupPictureRunning alone, since by now the
        // flag may belong to the new battle's picture.
        if (number != battleNumber || !driver) {
            return;
        }
        PaintOn(*arena, [&](QtDrawingContext& context) { driver->PaintRobots(context); });
        Timers().After(kStartupPauseMilliseconds, [this, number] {
            if (number != battleNumber) {
                return;
            }
            // The flag must fall first: RunPendingEvents does nothing while it is set.
            startupPictureRunning = false;
            RunPendingEvents();
        });
    });
}

void RuntimeDialog::BattlePicture(BattleDriver& battle)
{
    PaintOn(*arena, [&](QtDrawingContext& context) { battle.PaintBattle(context); });
}

void RuntimeDialog::Message(std::string_view text)
{
    // The view need not end in a null character, so its length is passed along.
    messageList->addItem(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    // A program that traces without end would otherwise grow the list by some
    // 700 MB an hour: the oldest line makes room for the newest.
    if (messageList->count() > kMostMessageLines) {
        // takeItem hands ownership to the caller, so the line must be deleted here. Each call adds
        // one line, so removing one is enough to hold the limit.
        delete messageList->takeItem(0);
    }
}

void RuntimeDialog::TimersChanged(BattleTimer running)
{
    switch (running) {
    case BattleTimer::Startup:
        Timers().Stop(kBattleTimer);
        startTimerId = Timers().Start(kStartupTimer, kStartupPeriodMilliseconds);
        // A result of 0 means the timer could not start. It is just recorded here; OnStart shows
        // the warning later.
        timerShortage = startTimerId == 0;
        return;
    case BattleTimer::Battle:
        // A battle timer that cannot start is not reported: the battle just stands still.
        battleTimerId = Timers().Start(kBattleTimer, kBattlePeriodMilliseconds);
        Timers().Stop(kStartupTimer);
        return;
    case BattleTimer::None:
        Timers().Stop(kStartupTimer);
        Timers().Stop(kBattleTimer);
        return;
    }
}

// robotNumber must be 1 to 4, as it is not checked before indexing. The icon number is kept beside
// the label for RobotIconShown, and repaint draws at once instead of waiting for the event loop.
void RuntimeDialog::ShowRobotIcon(int robotNumber, int iconId)
{
    const std::size_t index = static_cast<std::size_t>(robotNumber - 1);
    QLabel* icon = robotIcons[index];
    icon->setPixmap(QPixmap::fromImage(DrawIcon(iconId, Program::Runtime)));
    robotIconShown[index] = iconId;
    icon->repaint();
}

}  // namespace wyrmeld
