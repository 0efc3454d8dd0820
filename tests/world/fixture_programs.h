#pragma once

#include <string>
#include <vector>

#include "machine/program_builder.h"

namespace wyrmeld::test_support {

// Robot programs kept as .kvo files in tests/data/world/ for the tool's
// tests; fixture_files_test checks that the files still hold these bytes.

// Sets its cannon to full power and fires straight down whenever it can:
// from the top left corner it hits the robot in the bottom left corner.
inline ProgramBuilder ShooterProgram()
{
    ProgramBuilder program;
    program.Load(100.0).Request(301);
    program.Label("fire").Load(270.0).Request(50).Jump("fire");
    return program;
}

// Traces 7 on line 3 once, then idles.
inline ProgramBuilder TalkerProgram()
{
    ProgramBuilder program;
    program.Load(7.0).Trace(3);
    program.Label("idle").Jump("idle");
    return program;
}

// Hunts: scans for the nearest robots, turns toward the first one found,
// drives and fires at it, and raises its shield while a shell is near.
inline ProgramBuilder HunterProgram()
{
    ProgramBuilder program;
    program.Load(60.0).Request(301).Load(50.0).Request(303);
    program.Label("scan").Load(0.0).Request(53);
    program.RobotScanFirst().RobotScanItem("shells");
    program.LoadVariable(10006).Request(304);
    program.LoadVariable(10006).Request(50);
    program.Label("shells").Load(60.0).Request(52);
    program.LoadVariable(10107).JumpIfZero("lower");
    program.Load(30.0).Request(300).Jump("scan");
    program.Label("lower").Load(0.0).Request(300).Jump("scan");
    return program;
}

struct FixtureFile {
    std::string name;
    ProgramBuilder program;
};

inline std::vector<FixtureFile> FixtureFiles()
{
    return {{"shooter.kvo", ShooterProgram()}, {"talker.kvo", TalkerProgram()}, {"hunter.kvo", HunterProgram()}};
}

}  // namespace wyrmeld::test_support
