#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "machine/program_builder.h"

namespace wyrmeld::test_support {

// A program that raises every request the arena answers, its arguments
// taken in turn from the given values (starting at the robot's number), then
// scans shells and robots and traces the robot's number, forever.
inline std::vector<std::uint8_t> BusyProgram(int robot, std::span<const double> arguments)
{
    static constexpr std::int32_t kWithArgument[] = {50,  52,  53,  150, 200, 201, 202, 203, 204,
                                                     205, 206, 300, 301, 302, 303, 304, 305, 306};
    static constexpr std::int32_t kWithoutArgument[] = {51,  100, 101, 110, 111, 112, 120, 121,
                                                        122, 130, 131, 132, 133, 134, 140};
    ProgramBuilder program;
    program.Label("top");
    std::size_t argument = static_cast<std::size_t>(robot);
    for (std::int32_t code : kWithArgument) {
        program.Load(arguments[argument++ % arguments.size()]).Request(code);
        for (std::int32_t other : kWithoutArgument)
            program.Request(other);
    }
    program.Load(1000.0).Request(52).ShellScanFirst().Label("shells").ShellScanItem("robots").ShellScanNext("shells");
    program.Label("robots").Load(1000.0).Request(53).RobotScanFirst().Label("scan").RobotScanItem("done");
    program.RobotScanNext("scan").Label("done").Trace(robot).Jump("top");
    return program.Bytes();
}

}  // namespace wyrmeld::test_support
