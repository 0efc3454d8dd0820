#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machine/control_parts.h"
#include "machine/program_builder.h"

namespace wyrmeld::test_support {

// Loads the builder's program into the machine.
inline void Load(ControlParts& machine, const ProgramBuilder& builder)
{
    ASSERT_EQ(machine.LoadImage(builder.Bytes()), 1);
}

// One step; the request it raised.
inline ProgramRequest Step(ControlParts& machine)
{
    ProgramRequest request;
    machine.Step(request);
    return request;
}

// Steps count times and keeps every request with a non-zero code.
inline std::vector<ProgramRequest> StepMany(ControlParts& machine, int count)
{
    std::vector<ProgramRequest> requests;
    for (int index = 0; index < count; ++index) {
        ProgramRequest request = Step(machine);
        if (request.code != 0)
            requests.push_back(request);
    }
    return requests;
}

}  // namespace wyrmeld::test_support
