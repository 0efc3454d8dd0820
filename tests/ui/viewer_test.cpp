/*
 * Drives a MainWindow through the calls that stand behind its controls and reads back what it
 * shows: the arena's image, panel and outcome texts, trace rows, debugger texts and error
 * messages. The fixture gives each test a new window on an emptied settings store. A test then
 * opens a battle from robot sources or from a battle file, moves it by seeking, stepping or
 * playing, and compares the views with the timeline they share. Most checks compare two ways of
 * reaching the same tick, or the window with its timeline, so they need no stored pictures.
 */
#include "viewer/main_window.h"

#include <QComboBox>
#include <QListView>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include "replay/battle_timeline.h"
#include "tests/replay/battles.h"
#include "tests/support/directories.h"
#include "tests/support/files.h"
#include "tests/ui/ui_test_support.h"
#include "viewer/arena_view.h"
#include "viewer/debugger_panel.h"
#include "viewer/robot_panel.h"
#include "viewer/trace_model.h"

namespace wyrmeld {
namespace {

using test_support::TemporaryDirectory;

// WYRMELD_DATA_DIR has to be a string literal, because the compiler joins it with the slash that
// follows.
QString Data(const char* name) { return QStringLiteral(WYRMELD_DATA_DIR "/") + QLatin1String(name); }

// Holds one window for one test. SetUp works in a fixed order: the application, then where
// settings live, then the window, since each step relies on the one before it.
class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs its application object before a widget can be built, so this comes before the
        // window.
        test_support::TestApplication();
        // Recent files go to a settings folder of the test's own: test
        // processes run side by side, and a shared settings file would let
        // one clear the recent files another has just stored.
        QStandardPaths::setTestModeEnabled(true);
        // Qt applies a new path only to QSettings objects made afterwards, so it has to be set
        // before the first one is built below.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(settingsFolder.Path().string()));
        // A QSettings built without arguments takes both names from the application. They must be
        // in place before the clear() below, or it would work on another store than the window's.
        QCoreApplication::setOrganizationName(QStringLiteral("WyrmeldTest"));
        QCoreApplication::setApplicationName(QStringLiteral("viewer_test"));
        QSettings().clear();
        window = std::make_unique<MainWindow>();
        window->SetConfiguration(Data("World.Cfg"));
    }
    void TearDown() override
    {
        // The window goes first, so that settings it may write while closing are cleared by the
        // next line and do not outlast the test.
        window.reset();
        QSettings().clear();
    }

    // The order of the files gives the seats: chaser is robot 1, dodger 2, turret 3 and wallrunner
    // 4. On false the reason is in the window's LastError().
    bool OpenSamples()
    {
        return window->OpenFiles({Data("robots/chaser.dna"), Data("robots/dodger.dna"), Data("robots/turret.dna"),
                                  Data("robots/wallrunner.dna")});
    }

    // Declared before the window, so it is destroyed after it: the folder still exists while the
    // window is being taken down.
    TemporaryDirectory settingsFolder;
    std::unique_ptr<MainWindow> window;
};

// Reaches one tick twice, by single steps from the start and by the slider from the end, and
// expects the same arena, robot panel and tick text both times.
TEST_F(ViewerTest, SeekingShowsWhatPlayingShows)
{
    ASSERT_TRUE(OpenSamples()) << window->LastError().toStdString();
    // Lies 40 ticks beyond a full snapshot interval, so the seek is tested away from the
    // interval's own tick.
    const std::int64_t tick = BattleTimeline::kSnapshotInterval + 40;
    window->SeekTo(0);
    for (std::int64_t event = 0; event < tick; ++event) {
        window->StepForward();
    }
    const QImage played = window->Arena()->Image();
    const QString panel = window->Panel(2)->StateText();
    // Moves away first. Without this the window would still stand at the wanted tick, the slider
    // would have no change to signal, and the picture would be compared with itself.
    window->SeekTo(window->Timeline()->Length());
    window->SeekSlider()->setValue(static_cast<int>(tick));
    EXPECT_EQ(window->Timeline()->Tick(), tick);
    EXPECT_EQ(window->Arena()->Image(), played);
    EXPECT_EQ(window->Panel(2)->StateText(), panel);
    EXPECT_EQ(window->TickText(), QStringLiteral("tick %1 of %2").arg(tick).arg(window->Timeline()->Length()));
}

TEST_F(ViewerTest, AStepBackShowsTheTickBefore)
{
    ASSERT_TRUE(OpenSamples());
    window->SeekTo(301);
    const QImage before = window->Arena()->Image();
    window->StepForward();
    // The step has to change the picture; otherwise the equality after the step back would prove
    // nothing.
    EXPECT_NE(window->Arena()->Image(), before);
    window->StepBackward();
    EXPECT_EQ(window->Timeline()->Tick(), 301);
    EXPECT_EQ(window->Arena()->Image(), before);
}

// Compares the window's text with the timeline's own outcome instead of fixed numbers, so the test
// holds whichever sample robot wins.
TEST_F(ViewerTest, TheEndShowsTheOutcome)
{
    ASSERT_TRUE(OpenSamples());
    EXPECT_TRUE(window->OutcomeText().isEmpty());
    window->SeekTo(window->Timeline()->Length());
    const TimelineOutcome& outcome = window->Timeline()->Outcome();
    const QString text = window->OutcomeText();
    // A winner of 0 means that no robot won; the text's beginning is then left unchecked.
    if (outcome.winner != 0) {
        EXPECT_TRUE(text.startsWith(QStringLiteral("Robot %1 wins").arg(outcome.winner))) << text.toStdString();
    }
    EXPECT_TRUE(text.contains(QStringLiteral("ended at tick %1").arg(outcome.ticks))) << text.toStdString();
    // One phrase is expected for each robot that has a destruction tick: with three robots
    // destroyed and one left, the phrase occurs three times.
    EXPECT_EQ(text.count(QStringLiteral("destroyed at tick")),
              std::count_if(outcome.robots.begin(), outcome.robots.end(),
                            [](const RobotFate& fate) { return fate.destroyedAt.has_value(); }));
}

TEST_F(ViewerTest, TheTraceFilterShowsOneRobotsLines)
{
    TemporaryDirectory folder;
    const std::string counter = (folder.Path() / "counter.dna").string();
    test_support::WriteText(counter, test_support::kCounterSource);
    // The "-" leaves seat 2 empty without moving the others up, so the two counters become robots
    // 1 and 3.
    ASSERT_TRUE(
        window->OpenFiles({QString::fromStdString(counter), QStringLiteral("-"), QString::fromStdString(counter)}))
        << window->LastError().toStdString();
    window->SeekTo(60);
    TraceModel* model = window->Trace();
    const int all = model->rowCount();
    // With no lines at all, the halves below would be 0 as well and the cases would pass without
    // testing anything.
    ASSERT_GT(all, 0);
    auto* filter = window->findChild<QComboBox*>(QStringLiteral("traceFilter"));
    ASSERT_NE(filter, nullptr);
    // The filter's entries: all robots, then robots 1 to 4. Both robots run the
    // same program from the same start, so each has half the lines; seat 2 is empty.
    struct Case {
        std::int32_t robot;
        int rows;
    };
    // Starts with 3 so that the first choice differs from the entry for all robots. With 40 lines
    // in all, the expected counts are 20, 20 and 0.
    for (const Case& entry : {Case{3, all / 2}, Case{1, all / 2}, Case{2, 0}}) {
        SCOPED_TRACE(entry.robot);
        // The entry for all robots has index 0, so a robot's number is also its index in the box.
        filter->setCurrentIndex(entry.robot);
        ASSERT_EQ(model->rowCount(), entry.rows);
        for (int row = 0; row < model->rowCount(); ++row) {
            EXPECT_EQ(model->LineAt(row).robot, entry.robot);
            EXPECT_LE(model->LineAt(row).tick, 60);
        }
    }
    // Takes the filter off again, which must bring back the full count; the checks by tick below
    // then depend on the tick alone.
    filter->setCurrentIndex(0);
    EXPECT_EQ(model->rowCount(), all);
    // The lines follow the moment: fewer earlier, more later.
    window->SeekTo(20);
    EXPECT_LT(model->rowCount(), all);
    window->SeekTo(60);
    EXPECT_EQ(model->rowCount(), all);
    EXPECT_TRUE(model->data(model->index(0), Qt::DisplayRole).toString().contains(QStringLiteral("R1  ROBO( 1)")));
}

TEST_F(ViewerTest, TheDebuggerStopsOnTheBreakpointsLine)
{
    TemporaryDirectory folder;
    const std::string counter = (folder.Path() / "counter.dna").string();
    test_support::WriteText(counter, test_support::kCounterSource);
    ASSERT_TRUE(window->OpenFiles({QString::fromStdString(counter)})) << window->LastError().toStdString();
    DebuggerPanel* debugger = window->Debugger();
    // Checked before the breakpoint is set, so that a change to the counter source shows up here
    // and not as a puzzling stop further down.
    EXPECT_TRUE(debugger->SourceText().contains(QStringLiteral("   6      LET M = M + 10")));
    debugger->ToggleBreakpoint(6);
    debugger->RunToBreakpoint();
    EXPECT_EQ(debugger->MarkedLine(), 6);
    EXPECT_TRUE(debugger->StopText().contains(QStringLiteral("line 6"))) << debugger->StopText().toStdString();
    // The rows are a string list, so contains() compares whole rows: "N = 40" would not pass for
    // "N = 4".
    EXPECT_TRUE(debugger->VariableRows().contains(QStringLiteral("N = 4")))
        << debugger->VariableRows().join(',').toStdString();
    EXPECT_TRUE(debugger->ListingText().contains(QStringLiteral("=> "))) << debugger->ListingText().toStdString();
    // A breakpoint on a line that writes nothing moves to the next line that does.
    debugger->ToggleBreakpoint(6);
    // The set read back holds 3 and not 2, as the breakpoint has moved on. It holds no 6 either,
    // which shows that the second toggle took the first breakpoint off.
    debugger->ToggleBreakpoint(2);
    EXPECT_EQ(debugger->Breakpoints(), (std::set<std::int32_t>{3}));
    debugger->RunToBreakpoint();
    EXPECT_EQ(debugger->MarkedLine(), 3);
    EXPECT_TRUE(debugger->VariableRows().contains(QStringLiteral("N = 4")));
    debugger->StepBack();
    EXPECT_NE(debugger->MarkedLine(), 3);
    EXPECT_TRUE(debugger->MachineText().contains(QStringLiteral("accumulator")));
}

TEST_F(ViewerTest, BadBattleFilesGiveAMessageAndKeepTheBattle)
{
    ASSERT_TRUE(OpenSamples());
    // The length serves as the mark of the open battle: after each refused file the timeline must
    // still be there with this length.
    const std::int64_t length = window->Timeline()->Length();
    TemporaryDirectory folder;
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
        const char* said;
    };
    // Each file fails at a different point: it is absent, empty, not JSON, of another format, of
    // an unknown version, or cut off inside its seat list.
    const Case cases[] = {
        {"missing.wyb", nullptr, "missing.wyb"},
        {"empty.wyb", "", "empty.wyb"},
        {"text.wyb", "not a battle at all", "text.wyb"},
        {"other.wyb", "{\"format\":\"something-else\",\"version\":1}", "other.wyb"},
        {"future.wyb", "{\"format\":\"wyrmeld-battle\",\"version\":99}", "future.wyb"},
        {"truncated.wyb", "{\"format\":\"wyrmeld-battle\",\"version\":1,\"seats\":[", "truncated.wyb"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const std::string path = (folder.Path() / entry.name).string();
        if (entry.text != nullptr) {
            test_support::WriteText(path, entry.text);
        }
        EXPECT_FALSE(window->OpenFiles({QString::fromStdString(path)}));
        EXPECT_TRUE(window->LastError().contains(QLatin1String(entry.said))) << window->LastError().toStdString();
        // The message has to stay on one line, even where the cause is a parse error.
        EXPECT_FALSE(window->LastError().contains(QLatin1Char('\n')));
        // An assertion, because the next line goes through the pointer.
        ASSERT_NE(window->Timeline(), nullptr);
        EXPECT_EQ(window->Timeline()->Length(), length);
    }
    // Robots that cannot be used are refused the same way.
    const std::string broken = (folder.Path() / "broken.dna").string();
    test_support::WriteText(broken, "FLY TO THE MOON\n");
    EXPECT_FALSE(window->OpenFiles({QString::fromStdString(broken)}));
    EXPECT_TRUE(window->LastError().contains(QStringLiteral("broken.dna")));
    // The sample itself is good, as OpenSamples shows, so five copies of it can only be refused
    // for their number.
    EXPECT_FALSE(window->OpenFiles({Data("robots/chaser.dna"), Data("robots/chaser.dna"), Data("robots/chaser.dna"),
                                    Data("robots/chaser.dna"), Data("robots/chaser.dna")}));
    EXPECT_TRUE(window->LastError().contains(QStringLiteral("at most four")));
}

TEST_F(ViewerTest, ABattleFileOpensAndIsRemembered)
{
    TemporaryDirectory folder;
    const std::string path = (folder.Path() / "saved.wyb").string();
    std::string reason;
    // The empty first source leaves seat 1 without a robot, so the counter is robot 2, the one
    // chosen in the debugger below. The battle is 50 ticks long.
    ASSERT_TRUE(WriteBattleFile(
        path, test_support::BattleOfSources({"", std::string(test_support::kCounterSource)}, 50), reason));
    ASSERT_TRUE(window->OpenFiles({QString::fromStdString(path)})) << window->LastError().toStdString();
    EXPECT_EQ(window->Timeline()->Length(), 50);
    // An assertion, because front() must not be called on an empty list.
    ASSERT_FALSE(window->RecentFiles().isEmpty());
    EXPECT_TRUE(window->RecentFiles().front().endsWith(QStringLiteral("saved.wyb")));
    // Without a source map the debugger shows the listing and variable numbers.
    window->Debugger()->ChooseRobot(2);
    EXPECT_TRUE(window->Debugger()->SourceText().contains(QStringLiteral("Store")))
        << window->Debugger()->SourceText().toStdString();
    window->SeekTo(10);
    EXPECT_FALSE(window->Debugger()->VariableRows().isEmpty());
    EXPECT_TRUE(window->Debugger()->VariableRows().front().startsWith(QLatin1Char('#')));
}

TEST_F(ViewerTest, TheTraceListFollowsTheNewestLineUnlessScrolledUp)
{
    TemporaryDirectory folder;
    const std::string counter = (folder.Path() / "counter.dna").string();
    test_support::WriteText(counter, test_support::kCounterSource);
    ASSERT_TRUE(window->OpenFiles({QString::fromStdString(counter)}));
    // The scroll bar's range comes from the size of the laid-out list, so the window has to be
    // shown before the bar tells anything.
    window->show();
    QListView* list = window->TraceView();
    QScrollBar* bar = list->verticalScrollBar();
    window->SeekTo(100);
    // Lets layout and scrolling that were put off to the event loop happen before the bar is read.
    QCoreApplication::processEvents();
    // If all lines fitted, value and maximum would both be 0 and the list would seem to follow
    // without scrolling.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    window->StepForward();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    // Scrolled up, the list stays where the user put it while lines come in.
    bar->setValue(bar->maximum() / 2);
    // Kept as a number, because the maximum grows with the lines that come in and half of it would
    // then be another place.
    const int scrolled = bar->value();
    for (int event = 0; event < 5; ++event)
        window->StepForward();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_LT(bar->value(), bar->maximum());
}

TEST_F(ViewerTest, PlayingRunsToTheEndAndStops)
{
    std::string reason;
    TemporaryDirectory folder;
    const std::string path = (folder.Path() / "short.wyb").string();
    ASSERT_TRUE(WriteBattleFile(
        path,
        test_support::BattleOfSources(
            {std::string(test_support::kCounterSource), std::string(test_support::kCounterSource)}, 300),
        reason));
    ASSERT_TRUE(window->OpenFiles({QString::fromStdString(path)}));
    window->SeekTo(10);
    window->SetSpeed(MainWindow::Speed::Fastest);
    window->SetPlaying(true);
    EXPECT_TRUE(window->Playing());
    // Waiting this way keeps the event loop running, which playing depends on. After 20 seconds it
    // gives up and the test fails instead of hanging.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->Playing(); }, 20000));
    EXPECT_TRUE(window->Timeline()->AtEnd());
    EXPECT_FALSE(window->OutcomeText().isEmpty());
    EXPECT_EQ(window->SeekSlider()->value(), window->Timeline()->Length());
    // Play at the end starts again from the start; pause keeps the moment.
    window->SetSpeed(MainWindow::Speed::Normal);
    window->SetPlaying(true);
    // Tick 1 is allowed as well as 0, in case playing has already run its first tick.
    EXPECT_LE(window->Timeline()->Tick(), 1);
    window->SetPlaying(false);
    const std::int64_t paused = window->Timeline()->Tick();
    // Gives a play timer that was left running the time to fire; the unchanged tick then shows
    // that the pause really stopped it.
    QTest::qWait(250);
    EXPECT_EQ(window->Timeline()->Tick(), paused);
}

TEST_F(ViewerTest, ExportsTheBattleAsAGif)
{
    TemporaryDirectory folder;
    const std::string counter = (folder.Path() / "counter.dna").string();
    test_support::WriteText(counter, test_support::kCounterSource);
    ASSERT_TRUE(window->OpenFiles({QString::fromStdString(counter)}));
    const std::string gif = (folder.Path() / "battle.gif").string();
    ASSERT_TRUE(window->ExportGif(QString::fromStdString(gif), 1, 12, 1)) << window->LastError().toStdString();
    // The first six bytes of a GIF file are its signature and version.
    EXPECT_EQ(test_support::ReadText(gif).substr(0, 6), "GIF89a");
    // A folder that does not exist: a message, and the battle stays.
    const std::string nowhere = (folder.Path() / "no" / "battle.gif").string();
    EXPECT_FALSE(window->ExportGif(QString::fromStdString(nowhere), 1, 12, 1));
    EXPECT_TRUE(window->LastError().contains(QStringLiteral("battle.gif"))) << window->LastError().toStdString();
    EXPECT_NE(window->Timeline(), nullptr);
}

}  // namespace
}  // namespace wyrmeld
