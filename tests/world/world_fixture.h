#pragma once

#include <string>
#include <vector>

#include "machine/program_builder.h"
#include "robot/tank.h"
#include "world/world.h"

namespace wyrmeld::test_support {

// The parts of every test robot (tests/data/world/World.Cfg).
inline std::string FixtureConfig() { return WYRMELD_TEST_DATA_DIR "/world/World.Cfg"; }

// A program that does nothing, forever.
inline ProgramBuilder IdleProgram()
{
    ProgramBuilder program;
    program.Label("idle").Jump("idle");
    return program;
}

// Adds the next robot with the program; nullptr when it did not enter.
inline Tank* AddProgram(World& world, const ProgramBuilder& program)
{
    const std::int32_t number = world.nextNumber;
    world.AddRobot(FixtureConfig(), program.Bytes());
    return world.FindRobot(number);
}

// Uses up the next robot number without a robot, like an empty selector.
inline void AddEmptySlot(World& world) { world.AddRobot(FixtureConfig(), std::string()); }

// Puts the robot at (x, y) and ticks it once so that its body follows; its
// drive has no power, so the tick does not move it.
inline void Place(Tank& robot, double x, double y)
{
    robot.Dash().SetTankX(x);
    robot.Dash().SetTankY(y);
    robot.Tick();
}

inline void StepPrograms(World& world, int times)
{
    for (int i = 0; i < times; ++i)
        world.StepPrograms();
}

// The names in a cursor list, first to last, without moving its cursor.
template <typename T>
std::vector<std::string> Names(const CursorList<T>& list)
{
    std::vector<std::string> names;
    list.ForEach([&](std::string_view name, const T&) { names.emplace_back(name); });
    return names;
}

}  // namespace wyrmeld::test_support
