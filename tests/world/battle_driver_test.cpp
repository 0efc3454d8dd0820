/*
 * Runs whole battles through BattleDriver without a window or a real clock: the tests call for
 * each event themselves, and recording hooks log what the driver reports and paints. The Battle
 * helper ties a driver to its hooks and starts it. Most robots run idle programs, and tests set
 * damage by hand, so the tick at which something happens is known beforehand. A battle goes
 * through four start-up events, then battle events, and stops after fifty events that found it
 * over. Logs pile up until Take() empties them, so a test takes them just before the part it wants
 * to check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "tests/world/recording_context.h"
#include "tests/world/world_fixture.h"
#include "world/battle_driver.h"
#include "world/battle_record.h"

namespace wyrmeld {
namespace {

using test_support::FixtureConfig;
using test_support::IdleProgram;
using test_support::Names;
using test_support::RecordingContext;

// The switch has no default, so a compiler can warn when a timer is added without a name here.
// None leaves the switch and shares the final return.
std::string TimerName(BattleTimer timer)
{
    switch (timer) {
    case BattleTimer::Startup:
        return "startup";
    case BattleTimer::Battle:
        return "battle";
    case BattleTimer::None:
        break;
    }
    return "none";
}

// Logs every hook call as a line; the battle picture is drawn into a
// recording context so that the test sees what the window would paint.
class RecordingHooks final : public BattleHooks {
public:
    std::vector<std::string> calls;
    RecordingContext arena;

    void OnWinner(int number) override { calls.push_back("winner " + std::to_string(number)); }
    void RefreshGauges(BattleDriver& driver) override
    {
        // Only the first slot's damage is logged. That is enough to show when the gauges are
        // refreshed: an unharmed robot 1 gives "gauges 0".
        const GaugeValues first = ReadGauges(driver.GetWorld())[0];
        calls.push_back("gauges " + std::to_string(first.damage));
    }
    void StartupPicture(BattleDriver& driver) override
    {
        // Logged before the painting. The drawing itself goes to the arena's own log, so the order
        // of hook calls and the order of drawing are checked apart.
        calls.push_back("startup picture");
        driver.PaintEmptyArena(arena);
        driver.PaintRobots(arena);
    }
    void BattlePicture(BattleDriver& driver) override
    {
        calls.push_back("battle picture");
        driver.PaintBattle(arena);
    }
    void Message(std::string_view text) override { calls.push_back("message " + std::string(text)); }
    void TimersChanged(BattleTimer running) override { calls.push_back("timers " + TimerName(running)); }

    // Hands over the log and leaves it empty, so that the next call returns only what came after
    // this one.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }
};

// Gives the program's bytes directly and leaves the path empty, so no file is needed.
RobotProgram Program(const ProgramBuilder& builder) { return {std::string(), builder.Bytes()}; }
// Neither path nor bytes: the slot gets no robot, yet keeps its number. The robot after it is not
// moved up.
RobotProgram Empty() { return {}; }

// The hooks are declared before the driver because the driver is built on a reference to them;
// they are also destroyed after it.
struct Battle {
    RecordingHooks hooks;
    BattleDriver driver{hooks};

    // Slot 0 makes robot 1, and slots past the end of the list stay empty. As the battle starts
    // here, "timers startup" is already in the log when a test begins.
    explicit Battle(std::vector<RobotProgram> slots) { driver.Start(FixtureConfig(), slots); }

    Tank* Robot(int number) { return driver.GetWorld().FindRobot(number); }

    // Runs events until the driver stops; returns the reports of the events
    // that ran, as (tick, kind, over, linger).
    std::vector<std::string> RunToTheEnd(int limit = 100000)
    {
        std::vector<std::string> reports;
        // The limit ends the test if a driver should fail to stop. The last call of a finished
        // battle only turns the timer off and runs nothing, so it adds no report.
        for (int event = 0; event < limit && driver.Running() != BattleTimer::None; ++event) {
            const EventReport& report = driver.RunNextEvent();
            if (report.ran)
                reports.push_back(Describe(report));
        }
        return reports;
    }

    static std::string Describe(const EventReport& report)
    {
        // For example "6 battle over 1": tick 6, a battle event, the battle found over, the first
        // lingering event.
        return std::to_string(report.tick) + " " + TimerName(report.kind) + (report.over ? " over " : " on ") +
               std::to_string(report.linger);
    }
};

TEST(GaugeTest, ReadsDamageBatteryAndBuffersAsPercentages)
{
    // A missing robot reads as fully damaged with nothing stored.
    EXPECT_EQ(GaugesOf(nullptr), (GaugeValues{100, 0, 0, 0}));
    struct Case {
        std::int32_t battery;
        std::int32_t shield;
        std::int32_t cannon;
        GaugeValues gauges;
    };
    // The battery gauge shows one percent for 600 units and the buffers one for 2 units, fractions
    // dropped: 599 gives 0, 600 gives 1 and 199 gives 99. The battery has no upper limit at 100,
    // as 90000 gives 150. A store of -1 reads 0.
    const Case cases[] = {
        {599, 50, 200, {7, 0, 25, 100}},  {600, 0, 0, {7, 1, 0, 0}},      {60000, -1, 1, {7, 100, 0, 0}},
        {90000, 199, 3, {7, 150, 99, 1}}, {0, 200, 199, {7, 0, 100, 99}}, {-1, 1, 2, {7, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.battery);
        Tank robot(FixtureConfig(), 1);
        robot.SetDamage(7);
        robot.Battery().SetTotalPower(c.battery);
        robot.Shield().Buffer().Store().Set(c.shield);
        robot.Cannon().Buffer().Store().Set(c.cannon);
        EXPECT_EQ(GaugesOf(&robot), c.gauges);
    }
    // A buffer of size 0 has no percentage. The gauge must read 0 even with 10 units stored, and
    // must not divide by the size.
    Tank noBuffer(FixtureConfig(), 1);
    noBuffer.Shield().Buffer().SetBufferSize(0);
    noBuffer.Shield().Buffer().Store().Set(10);
    EXPECT_EQ(GaugesOf(&noBuffer).shield, 0);
}

TEST(BattleDriverTest, StartPlacesTheRobotsInTheirCornersAndStartsTheStartupTimer)
{
    Battle battle({Program(IdleProgram()), Empty(), Program(IdleProgram()), Program(IdleProgram())});
    EXPECT_EQ(battle.hooks.Take(), (std::vector<std::string>{"timers startup"}));
    EXPECT_EQ(battle.driver.Running(), BattleTimer::Startup);
    // The names are slot numbers, so the empty second slot leaves a gap.
    EXPECT_EQ(Names(battle.driver.GetWorld().roster), (std::vector<std::string>{"1", "3", "4"}));
    // The places are 20 units in from the walls of the 500 by 500 arena. Robot 2 would stand at
    // 20, 480. They are set and not calculated, so an exact comparison is right.
    EXPECT_EQ(battle.Robot(1)->Dash().X(), 20.0);
    EXPECT_EQ(battle.Robot(1)->Dash().Y(), 20.0);
    EXPECT_EQ(battle.Robot(3)->Dash().X(), 480.0);
    EXPECT_EQ(battle.Robot(3)->Dash().Y(), 20.0);
    EXPECT_EQ(battle.Robot(4)->Dash().X(), 480.0);
    EXPECT_EQ(battle.Robot(4)->Dash().Y(), 480.0);
}

TEST(BattleDriverTest, FourStartupEventsChargeTheRobotsThenTheBattleTimerRuns)
{
    Battle battle({Program(IdleProgram()), Program(IdleProgram())});
    // Drops the "timers startup" from the constructor, so that the list below begins with the
    // first event.
    battle.hooks.Take();
    for (int event = 1; event <= 4; ++event) {
        SCOPED_TRACE(event);
        const EventReport& report = battle.driver.RunNextEvent();
        EXPECT_TRUE(report.ran);
        EXPECT_EQ(report.kind, BattleTimer::Startup);
        EXPECT_EQ(report.tick, event);
        EXPECT_FALSE(report.over);
        // Counts 1, 2, 3 and is back at 0 after the fourth event, when the start-up is over.
        EXPECT_EQ(battle.driver.StartTicks(), event % 4);
    }
    // The battle timer starts only after the fourth event has refreshed the gauges and painted its
    // picture.
    EXPECT_EQ(battle.hooks.Take(),
              (std::vector<std::string>{"gauges 0", "startup picture", "gauges 0", "startup picture", "gauges 0",
                                        "startup picture", "gauges 0", "startup picture", "timers battle"}));
    // Forty robot ticks at the start place, the cannon's buffer full.
    EXPECT_EQ(battle.Robot(1)->Cannon().Buffer().Amount(), 200);
    EXPECT_EQ(battle.Robot(2)->X(), 20.0);
    EXPECT_EQ(battle.Robot(2)->Y(), 480.0);
    // The start-up pictures: the empty arena, then the robots.
    std::vector<std::string> picture = battle.hooks.arena.Take();
    // Four pictures were drawn; the first one is seven lines long. A robot is a square of 14 units
    // around its place: 13 to 27 around 20, and 473 to 487 around 480.
    picture.resize(7);
    EXPECT_EQ(picture,
              (std::vector<std::string>{"size 500 500", "frame 0 0 500 500", "size 500 500", "clip 1 1 499 499",
                                        "fill 13 13 27 27 (128,128,128)", "fill 13 473 27 487 (0,255,0)", "unclip"}));
    // An event of the stopped start-up timer does nothing.
    EXPECT_FALSE(battle.driver.OnTimer(BattleTimer::Startup).ran);
    const EventReport& report = battle.driver.OnTimer(BattleTimer::Battle);
    EXPECT_TRUE(report.ran);
    // Tick 5 follows straight on tick 4, so the refused start-up event was not counted.
    EXPECT_EQ(report.tick, 5);
    EXPECT_EQ(report.kind, BattleTimer::Battle);
    EXPECT_EQ(battle.hooks.Take(), (std::vector<std::string>{"gauges 0", "battle picture"}));
}

TEST(BattleDriverTest, ADestroyedRobotDecidesTheNextEventAndTheBattleLingersFiftyEvents)
{
    Battle battle({Program(IdleProgram()), Program(IdleProgram())});
    battle.Robot(2)->SetDamage(100);  // destroyed by the first battle event's hit check
    const std::vector<std::string> reports = battle.RunToTheEnd();
    // Four start-up events, one battle event that destroys the robot, and fifty that find the
    // battle over: 4 + 1 + 50 = 55.
    ASSERT_EQ(reports.size(), 55u);
    EXPECT_EQ(reports[3], "4 startup on 0");
    // The robot is destroyed in this event, but the event still reports the battle as going on.
    // The next one, tick 6, is the first to find it over.
    EXPECT_EQ(reports[4], "5 battle on 0");
    EXPECT_EQ(reports[5], "6 battle over 1");
    EXPECT_EQ(reports[54], "55 battle over 50");
    EXPECT_TRUE(battle.driver.Decided());
    EXPECT_EQ(battle.driver.DecidedAt(), 6);
    EXPECT_EQ(battle.driver.Winner(), 1);
    EXPECT_EQ(battle.driver.EventsRun(), 55);
    // The count of lingering events is set back when the battle stops, though the last report
    // still said 50.
    EXPECT_EQ(battle.driver.LingerTicks(), 0);
    const std::vector<std::string> calls = battle.hooks.Take();
    // Fifty events find the battle over, but the winner is announced by the first of them alone.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "winner 1"), 1);
    EXPECT_EQ(calls.back(), "timers none");
    // The call that stops the timer neither refreshes the gauges nor paints, so the last picture
    // comes directly before it.
    EXPECT_EQ(calls[calls.size() - 2], "battle picture");
    // The robot list keeps the wreck; its explosion played out and is gone.
    EXPECT_EQ(battle.driver.Robots().Count(), 2u);
    EXPECT_TRUE(battle.driver.Effects().IsEmpty());
    // Nothing more runs.
    EXPECT_FALSE(battle.driver.RunNextEvent().ran);
    EXPECT_FALSE(battle.driver.OnTimer(BattleTimer::Battle).ran);
    EXPECT_TRUE(battle.hooks.Take().empty());
}

TEST(BattleDriverTest, TheEventThatDestroysARobotReportsIt)
{
    Battle battle({Program(IdleProgram()), Empty(), Program(IdleProgram()), Program(IdleProgram())});
    // Two of the three robots remain afterwards, so the battle goes on and the report can be told
    // apart from the end of the battle.
    battle.Robot(4)->SetDamage(100);
    // Start-up events do not look for destroyed robots: the damage set above goes unnoticed until
    // the first battle event.
    for (int event = 0; event < 4; ++event)
        EXPECT_TRUE(battle.driver.RunNextEvent().destroyed.empty());
    const EventReport& report = battle.driver.RunNextEvent();
    ASSERT_EQ(report.destroyed.size(), 1u);
    EXPECT_EQ(report.destroyed[0].number, 4);
    EXPECT_EQ(report.destroyed[0].damage, 100);
    EXPECT_FALSE(report.over);
    // A robot is reported once, by the event that destroyed it, and not again while the battle
    // goes on.
    EXPECT_TRUE(battle.driver.RunNextEvent().destroyed.empty());
    EXPECT_FALSE(battle.driver.Decided());
}

// A caller that reads only the reports of the events that destroy robots
// runs stretches of events at once: the same battle, event by event, as one
// that runs them singly, each stretch ending where such a caller must look.
TEST(BattleDriverTest, RunEventsIsTheSameBattleAsSingleEventsAndStopsWhereTheyMatter)
{
    // The limit is a total number of events counted from the start of the battle, not the length
    // of one stretch.
    struct Case {
        const char* name;
        int robots;
        std::int64_t limit;
        bool stop;
    };
    // Of two robots one destroyed ends the battle; of three it leaves two fighting up to the
    // limit. A limit of 5 falls on the destroying event itself, four start-up events and one
    // battle event.
    const Case cases[] = {
        {"to the end of the battle", 2, 1000, false},
        {"to a limit", 3, 40, false},
        {"to the limit of the destroying event", 3, 5, false},
        {"stopped", 3, 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<RobotProgram> slots(static_cast<std::size_t>(c.robots), Program(IdleProgram()));
        Battle single(slots);
        Battle stretched(slots);
        // Destroyed by the first battle event's hit check.
        single.Robot(c.robots)->SetDamage(100);
        stretched.Robot(c.robots)->SetDamage(100);
        // The text begins with 1 or 0 for an event that ran or did not, which the check of the
        // passed reports below relies on.
        const auto describe = [](const EventReport& report) {
            std::string text = std::to_string(report.ran) + " " + Battle::Describe(report);
            for (const DestroyedRobot& robot : report.destroyed)
                text += " destroyed " + std::to_string(robot.number);
            return text;
        };
        // Every report of the single events, the one that does not run included.
        std::vector<std::string> reports;
        // The timer is still on before the call that finds the fifty events used up, so that
        // call's report, starting with 0, also gets into the list.
        while (single.driver.Running() != BattleTimer::None && single.driver.EventsRun() < c.limit)
            reports.push_back(describe(single.driver.RunNextEvent()));
        // The flag is set before the first stretch, so a stretch has to look at it after one event
        // and return.
        const std::atomic<bool> stop{c.stop};
        std::size_t seen = 0;
        while (stretched.driver.Running() != BattleTimer::None && stretched.driver.EventsRun() < c.limit) {
            const std::int64_t before = stretched.driver.EventsRun();
            const EventReport& report = stretched.driver.RunEvents(c.limit, &stop);
            // The call that runs nothing is not in EventsRun(), so it is added here. A stretch
            // that goes from 5 to 55 events and ends with that call counts as 50 + 1 = 51.
            const std::size_t calls =
                static_cast<std::size_t>(stretched.driver.EventsRun() - before) + (report.ran ? 0 : 1);
            // A stretch without a single event would keep this loop going for ever.
            ASSERT_GE(calls, 1u);
            // Keeps the index into the single reports below within the list.
            ASSERT_LE(seen + calls, reports.size());
            // The report a stretch returns is that of its last event, so it is held against the
            // single report at that place.
            EXPECT_EQ(describe(report), reports[seen + calls - 1]);
            // Nothing a reader of destroyed robots needs was passed over.
            for (std::size_t passed = seen; passed + 1 < seen + calls; ++passed) {
                // The last event of the stretch is left out of this loop, since its report is the
                // one the caller gets to see. Only earlier ones may not hold a destroyed robot.
                EXPECT_EQ(reports[passed].find("destroyed"), std::string::npos) << reports[passed];
                EXPECT_EQ(reports[passed].front(), '1') << reports[passed];
            }
            if (c.stop) {
                EXPECT_EQ(calls, 1u);
            }
            seen += calls;
        }
        // Both battles came to the same end: no event was left out or run twice between the
        // stretches.
        EXPECT_EQ(seen, reports.size());
        EXPECT_EQ(stretched.driver.EventsRun(), single.driver.EventsRun());
        // The hooks are called for the passed events too; a stretch spares the caller the reports,
        // not the gauges and pictures.
        EXPECT_EQ(stretched.hooks.Take(), single.hooks.Take());
        EXPECT_EQ(stretched.hooks.arena.Take(), single.hooks.arena.Take());
        std::string singleLine;
        std::string stretchedLine;
        // The record line takes in the state of the world, so a difference that shows in no report
        // or picture can still be found.
        AppendRecordLine(singleLine, single.driver.LastEvent(), single.driver.GetWorld());
        AppendRecordLine(stretchedLine, stretched.driver.LastEvent(), stretched.driver.GetWorld());
        EXPECT_EQ(stretchedLine, singleLine);
    }
}

TEST(BattleDriverTest, RobotsDestroyedTogetherLeaveNoWinner)
{
    Battle battle({Program(IdleProgram()), Empty(), Program(IdleProgram())});
    battle.Robot(1)->SetDamage(100);
    // Both are found destroyed by the same battle event, so the next one finds nobody left. The
    // winner is 0, and the winner hook is not called.
    battle.Robot(3)->SetDamage(100);
    const std::vector<std::string> reports = battle.RunToTheEnd();
    EXPECT_EQ(reports.size(), 55u);
    EXPECT_EQ(battle.driver.DecidedAt(), 6);
    EXPECT_EQ(battle.driver.Winner(), 0);
    for (const std::string& call : battle.hooks.Take())
        EXPECT_EQ(call.find("winner"), std::string::npos);
}

TEST(BattleDriverTest, TheWinnerIsFixedByTheFirstEventThatFindsTheBattleOver)
{
    Battle battle({Empty(), Program(IdleProgram()), Empty(), Program(IdleProgram())});
    battle.Robot(2)->SetDamage(100);
    // Event 5 destroys robot 2 and event 6 finds robot 4 the winner, so after ten events the
    // battle is in its fifth lingering event.
    for (int event = 0; event < 10; ++event)
        battle.driver.RunNextEvent();
    EXPECT_EQ(battle.driver.Winner(), 4);
    battle.Robot(4)->SetDamage(100);  // the winner is destroyed while the battle lingers
    battle.RunToTheEnd();
    EXPECT_EQ(battle.driver.Winner(), 4);
    // Robot 4 really has been destroyed by now, so the winner was kept and not worked out again.
    EXPECT_TRUE(battle.driver.GetWorld().roster.IsEmpty());
}

TEST(BattleDriverTest, OneRobotIsDecidedAtOnceAndStillRunsItsProgramUntilTheEnd)
{
    ProgramBuilder tracer;
    // Two instructions in an endless loop, one of them a trace, so half of what the robot executes
    // leaves a line.
    tracer.Label("top").Trace(5).Jump("top");
    Battle battle({Empty(), Empty(), Program(tracer)});
    const std::vector<std::string> reports = battle.RunToTheEnd();
    // With one robot the battle is over from the first event, so the four start-up events count
    // among the fifty that linger. Programs run only in the 46 others.
    ASSERT_EQ(reports.size(), 50u);
    EXPECT_EQ(reports[0], "1 startup over 1");
    EXPECT_EQ(reports[3], "4 startup over 4");
    EXPECT_EQ(reports[4], "5 battle over 5");
    EXPECT_EQ(reports[49], "50 battle over 50");
    EXPECT_EQ(battle.driver.DecidedAt(), 1);
    EXPECT_EQ(battle.driver.Winner(), 3);
    const std::vector<std::string> calls = battle.hooks.Take();
    EXPECT_EQ(calls[0], "timers startup");
    // The winner is announced in the first start-up event, even before its gauges and picture.
    EXPECT_EQ(calls[1], "winner 3");
    // 46 battle events of 15 trace lines each.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "message ROBO( 3)  LINE(   5)  VALUE(0.000000)"), 46 * 15);
}

// A program that traces on every step: each event hands over its own lines
// and keeps none of the earlier events'.
TEST(BattleDriverTest, EveryEventHandsOverItsTraceLinesAndKeepsNoOthers)
{
    ProgramBuilder flood;
    flood.Label("top");
    for (int i = 0; i < 8; ++i)
        flood.Trace(i);
    flood.Jump("top");
    Battle battle({Program(flood), Program(flood), Program(flood), Program(flood)});
    // Robots charge during start-up but do not run their programs yet, so there is nothing to hand
    // over.
    for (int event = 0; event < 4; ++event)
        EXPECT_TRUE(battle.driver.RunNextEvent().messages.empty());
    for (int event = 0; event < 100; ++event) {
        const EventReport& report = battle.driver.RunNextEvent();
        // The bounds rest on thirty instructions for each robot in an event. The loop is eight
        // traces and a jump, so thirty instructions hold at most four jumps, which leaves at least
        // 26 traces.
        EXPECT_GE(report.messages.size(), 4u * 26u);
        EXPECT_LE(report.messages.size(), 4u * 30u);
        // The lines have moved from the world into the report. If they stayed, the next event
        // would report them again and pass the upper bound.
        EXPECT_TRUE(battle.driver.GetWorld().messages.IsEmpty());
    }
}

// Programs of random words, most of them request codes and jumps, with
// random doubles between: whatever they ask, every event runs to its end.
TEST(BattleDriverTest, HostileProgramsOnlyEverGetAnswers)
{
    const std::int32_t codes[] = {4,   7,   50,  52, 53, 100, 134, 140, 200, 204, 205, 206, 300, 301,
                                  303, 304, 400, 1,  2,  3,   5,   6,   8,   20,  25,  26,  27,  28};
    // A fixed seed, so a battle that fails comes back the same on the next run.
    std::uint64_t seed = 12345;
    auto next = [&seed] {
        // A linear congruential generator; the unsigned product is meant to wrap at 64 bits. The
        // shift keeps the upper 31 bits, because the low bits of such a generator repeat after
        // short periods.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(seed >> 33);
    };
    for (int battle = 0; battle < 12; ++battle) {
        SCOPED_TRACE(battle);
        std::vector<RobotProgram> slots;
        for (int slot = 0; slot < 4; ++slot) {
            ProgramBuilder program;
            // From 0 to 79 words, so a program may also be empty or end in the middle of
            // something.
            const int words = static_cast<int>(next() % 80);
            for (int word = 0; word < words; ++word) {
                const std::uint32_t pick = next();
                if (pick % 4 == 0) {
                    double value = 0.0;
                    const std::uint64_t bits = (static_cast<std::uint64_t>(next()) << 32) | next();
                    // Copying the bytes is the defined way to read an integer's bits as a double.
                    std::memcpy(&value, &bits, sizeof value);
                    // One half of the doubles are raw bits, which can also spell infinities or
                    // values that are not numbers; the other half are whole numbers from -500 to
                    // 499 that a robot might really use.
                    program.Double(pick % 8 == 0 ? value : static_cast<double>(static_cast<int>(next() % 1000) - 500));
                    continue;
                }
                // About a quarter of the picks become small words from 0 to 63 and half become
                // codes from the table; the remaining quarter were the doubles above.
                program.Word(pick % 4 == 1 ? static_cast<std::int32_t>(next() % 64) : codes[next() % std::size(codes)]);
            }
            slots.push_back(Program(program));
        }
        // The plain base class will do as hooks, since only the reports are looked at.
        BattleHooks hooks;
        BattleDriver driver(hooks);
        driver.Start(FixtureConfig(), slots);
        for (int event = 0; event < 200 && driver.Running() != BattleTimer::None; ++event) {
            const EventReport& report = driver.RunNextEvent();
            EXPECT_LE(report.messages.size(), 4u * 30u);
        }
    }
}

TEST(BattleDriverTest, AllSlotsEmptyRunsFiftyEventsAndTheFiftyFirstDoesNothing)
{
    Battle battle({Empty(), Empty(), Empty(), Empty()});
    battle.hooks.Take();
    for (int event = 1; event <= 50; ++event) {
        const EventReport& report = battle.driver.RunNextEvent();
        ASSERT_TRUE(report.ran);
        EXPECT_TRUE(report.over);
        // The battle is over from the first event, so the lingering count is the same as the
        // event's number.
        EXPECT_EQ(report.linger, event);
    }
    // Both logs are emptied here, so what follows shows the fifty-first call alone.
    battle.hooks.Take();
    battle.hooks.arena.Take();
    const EventReport& last = battle.driver.RunNextEvent();
    EXPECT_FALSE(last.ran);
    EXPECT_EQ(battle.hooks.Take(), (std::vector<std::string>{"timers none"}));
    EXPECT_TRUE(battle.hooks.arena.Take().empty());
    // The call that ran nothing does not count as an event.
    EXPECT_EQ(battle.driver.EventsRun(), 50);
    EXPECT_EQ(battle.driver.Winner(), 0);
    EXPECT_EQ(battle.driver.DecidedAt(), 1);
}

// A run that reads no trace text turns it off: the battle is the same, only
// the messages are gone from the reports and the hooks.
TEST(BattleDriverTest, ABattleWithoutMessagesIsTheSameBattle)
{
    ProgramBuilder tracer;
    tracer.Load(100.0).Request(301).Label("top").Load(1.0).Request(53).Trace(3).Load(45.0).Request(50).Jump("top");
    // The idle third robot leaves no lines, so the battle mixes robots with and without trace
    // text.
    const std::vector<RobotProgram> slots{Program(tracer), Program(tracer), Program(IdleProgram())};
    Battle kept(slots);
    Battle dropped(slots);
    // Set after the start but before the first event, so no line has been collected yet.
    dropped.driver.KeepMessages(false);
    std::size_t messages = 0;
    for (int event = 0; event < 40; ++event) {
        SCOPED_TRACE(event);
        const EventReport& keptReport = kept.driver.RunNextEvent();
        const EventReport& droppedReport = dropped.driver.RunNextEvent();
        messages += keptReport.messages.size();
        EXPECT_TRUE(droppedReport.messages.empty());
        EXPECT_TRUE(dropped.driver.GetWorld().messages.IsEmpty());
        std::vector<std::string> keptCalls = kept.hooks.Take();
        // Takes only the message calls out. The others keep their order, so the comparison also
        // shows that gauges and pictures come at the same points.
        std::erase_if(keptCalls, [](const std::string& call) { return call.starts_with("message "); });
        EXPECT_EQ(dropped.hooks.Take(), keptCalls);
        // The record shows the whole world; only its messages may differ.
        EventReport withoutMessages = keptReport;
        withoutMessages.messages = {};
        std::string keptLine;
        std::string droppedLine;
        AppendRecordLine(keptLine, withoutMessages, kept.driver.GetWorld());
        AppendRecordLine(droppedLine, droppedReport, dropped.driver.GetWorld());
        EXPECT_EQ(droppedLine, keptLine);
    }
    // Shows that the programs really did trace; without lines in the first battle the comparison
    // would say nothing about dropping them.
    EXPECT_GT(messages, 100u);
}

TEST(BattleDriverTest, ABattleEventRunsThePhasesInOrder)
{
    // Robot 1 fires in its first instruction and traces; the shell's two
    // moves of the same event take it 20 units on.
    ProgramBuilder shooter;
    // The program ends in a jump to itself, so it fires and traces once. That is why exactly one
    // message is expected.
    shooter.Load(100.0).Request(301).Load(0.0).Request(50).Load(1.0).Trace(9).Label("end").Jump("end");
    Battle battle({Program(shooter), Program(IdleProgram())});
    for (int event = 0; event < 4; ++event)
        battle.driver.RunNextEvent();
    // Both logs are emptied after the start-up, so the lists below hold the first battle event and
    // nothing else.
    battle.hooks.Take();
    battle.hooks.arena.Take();
    const EventReport& report = battle.driver.RunNextEvent();
    ASSERT_EQ(report.messages.size(), 1u);
    EXPECT_EQ(report.messages[0], "ROBO( 1)  LINE(   9)  VALUE(1.000000)");
    EXPECT_TRUE(battle.driver.GetWorld().messages.IsEmpty());
    // The trace line is handed over between the gauges and the picture, after the robots have run
    // their programs.
    EXPECT_EQ(battle.hooks.Take(), (std::vector<std::string>{
                                       "gauges 0", "message ROBO( 1)  LINE(   9)  VALUE(1.000000)", "battle picture"}));
    const Shell* shell = battle.driver.GetWorld().shells.Current();
    ASSERT_NE(shell, nullptr);
    // The start at 20 and the two moves make 40. A small tolerance is left because the position is
    // the result of floating-point steps.
    EXPECT_NEAR(shell->X(), 40.0, 1e-9);
    EXPECT_EQ(shell->Power(), 100);
    // The picture: empty arena, both robots, then the shell over them.
    const std::vector<std::string> picture = battle.hooks.arena.Take();
    // The shell comes in a clip of its own after the robots' clip has ended, so it is painted over
    // them.
    EXPECT_EQ(picture, (std::vector<std::string>{"size 500 500", "frame 0 0 500 500", "size 500 500",
                                                 "clip 1 1 499 499", "fill 13 13 27 27 (128,128,128)",
                                                 "fill 13 473 27 487 (0,255,0)", "unclip", "size 500 500",
                                                 "clip 1 1 499 499", "fill 37 18 41 22 (128,128,128)", "unclip"}));
}

TEST(BattleDriverTest, ShellExplosionsAreDroppedAfterTheirSeventhPicture)
{
    Battle battle({Program(IdleProgram()), Program(IdleProgram())});
    for (int event = 0; event < 4; ++event)
        battle.driver.RunNextEvent();
    EnergyStore shot(80);
    World& world = battle.driver.GetWorld();
    // The shell starts 10 units short of the robot's place at 20, 480, so it hits in the very next
    // event.
    world.shells.Fire(20.0, 470.0, shot, 270, 1);  // straight down onto robot 2
    world.shells.Current()->SetBounds(Shell::kBoundLow, Shell::kBoundHigh);
    battle.driver.RunNextEvent();
    // The event that brings the hit also paints the explosion's first picture. Six more events
    // make seven, and then the effect is gone from the list.
    EXPECT_EQ(battle.driver.Effects().Count(), 1u);
    for (int event = 0; event < 6; ++event)
        battle.driver.RunNextEvent();
    EXPECT_TRUE(battle.driver.Effects().IsEmpty());
    // A fifth of the 80 units fired; the explosion's later pictures add no damage.
    EXPECT_EQ(battle.Robot(2)->Damage(), 16);
}

TEST(BattleDriverTest, AStartDuringABattleBeginsAFreshOne)
{
    Battle battle({Program(IdleProgram()), Program(IdleProgram())});
    battle.Robot(2)->SetDamage(100);
    // Four start-up events, the destroying one and three that linger, so the new start comes in
    // the middle of the fifty.
    for (int event = 0; event < 8; ++event)
        battle.driver.RunNextEvent();
    ASSERT_TRUE(battle.driver.Decided());
    battle.hooks.Take();
    const std::vector<RobotProgram> slots = {Empty(), Program(IdleProgram())};
    battle.driver.Start(FixtureConfig(), slots);
    EXPECT_EQ(battle.hooks.Take(), (std::vector<std::string>{"timers startup"}));
    EXPECT_FALSE(battle.driver.Decided());
    EXPECT_EQ(battle.driver.EventsRun(), 0);
    EXPECT_EQ(battle.driver.LingerTicks(), 0);
    // The driver's list of robots is empty until events run, while the world's roster below
    // already holds the new robot.
    EXPECT_TRUE(battle.driver.Robots().IsEmpty());
    EXPECT_TRUE(battle.driver.Effects().IsEmpty());
    EXPECT_EQ(Names(battle.driver.GetWorld().roster), (std::vector<std::string>{"2"}));
    const std::vector<std::string> reports = battle.RunToTheEnd();
    // Fifty and not fewer: the three lingering events of the first battle were not carried over.
    ASSERT_EQ(reports.size(), 50u);
    EXPECT_EQ(reports[0], "1 startup over 1");
    EXPECT_EQ(battle.driver.Winner(), 2);
}

TEST(BattleDriverTest, ProgramFilesThatDoNotLoadLeaveTheirSlotEmpty)
{
    // There are no bytes and the path cannot be read. Start() goes on with the other slots, and
    // robot 2 keeps its number.
    Battle battle({RobotProgram{"/nonexistent/a.kvo", std::nullopt}, Program(IdleProgram())});
    EXPECT_EQ(Names(battle.driver.GetWorld().roster), (std::vector<std::string>{"2"}));
}

}  // namespace
}  // namespace wyrmeld
