// Checks the game's transcendental functions against MPFR on many arguments:
// for each function and each argument set (the game's ranges, all doubles by
// bit pattern, hard cases), COUNT arguments (10 million unless given), split
// over THREADS threads. Prints one line per function and set with the
// mismatches and how many calls took the exact path; exits 1 on any mismatch.
//
//   math_check [COUNT [THREADS]]
//
// It takes minutes, so it is not part of the tests (they draw 100,000).

#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "math/reference.h"
#include "math/transcendental.h"

namespace {

using wyrmeld::math::reference::Arguments;
using wyrmeld::math::reference::ArgumentSet;
using wyrmeld::math::reference::SameDouble;
namespace math = wyrmeld::math;
namespace reference = wyrmeld::math::reference;

enum class Function { Sin, Cos, Atan2 };

const char* NameOf(Function function)
{
    switch (function) {
    case Function::Sin:
        return "sin";
    case Function::Cos:
        return "cos";
    case Function::Atan2:
        return "atan2";
    }
    return "?";
}

struct Tally {
    std::uint64_t mismatches = 0;
    std::uint64_t exactCalls = 0;
};

// One thread's share: its own argument sequence, so the run is the same for
// a given count and thread count.
Tally CheckShare(Function function, ArgumentSet set, std::uint64_t count, std::uint64_t seed)
{
    Arguments arguments(seed);
    Tally tally;
    const std::uint64_t exactBefore = math::ExactPathCalls();
    for (std::uint64_t i = 0; i < count; ++i) {
        double got = 0.0;
        double want = 0.0;
        double y = 0.0;
        double x = 0.0;
        if (function == Function::Atan2) {
            const auto point = arguments.Point(set);
            y = point.first;
            x = point.second;
            got = math::Atan2(y, x);
            want = reference::Atan2(y, x);
        } else {
            x = arguments.Angle(set);
            got = function == Function::Sin ? math::Sin(x) : math::Cos(x);
            want = function == Function::Sin ? reference::Sin(x) : reference::Cos(x);
        }
        if (!SameDouble(got, want)) {
            if (++tally.mismatches <= 5)
                std::fprintf(stderr, "%s(%a%s%a) = %a, MPFR says %a\n", NameOf(function), y,
                             function == Function::Atan2 ? ", " : "", x, got, want);
        }
    }
    tally.exactCalls = math::ExactPathCalls() - exactBefore;
    return tally;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10'000'000;
    const unsigned threads = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 6;
    if (count == 0 || threads == 0) {
        std::fprintf(stderr, "usage: math_check [COUNT [THREADS]]\n");
        return 2;
    }
    std::uint64_t totalMismatches = 0;
    for (const Function function : {Function::Sin, Function::Cos, Function::Atan2}) {
        for (const ArgumentSet set : {ArgumentSet::GameRange, ArgumentSet::AllDoubles, ArgumentSet::HardCases}) {
            std::vector<Tally> tallies(threads);
            std::vector<std::thread> workers;
            for (unsigned t = 0; t < threads; ++t) {
                const std::uint64_t share = count / threads + (t < count % threads ? 1 : 0);
                const std::uint64_t seed = 0x5eed0000ull + 1000 * static_cast<std::uint64_t>(function) +
                                           100 * static_cast<std::uint64_t>(set) + t;
                workers.emplace_back([&, t, share, seed] { tallies[t] = CheckShare(function, set, share, seed); });
            }
            Tally sum;
            for (unsigned t = 0; t < threads; ++t) {
                workers[t].join();
                sum.mismatches += tallies[t].mismatches;
                sum.exactCalls += tallies[t].exactCalls;
            }
            totalMismatches += sum.mismatches;
            std::printf("%-5s %-11s arguments %" PRIu64 "  mismatches %" PRIu64 "  exact path %" PRIu64 " (%.4f%%)\n",
                        NameOf(function), std::string(reference::NameOf(set)).c_str(), count, sum.mismatches,
                        sum.exactCalls, 100.0 * static_cast<double>(sum.exactCalls) / static_cast<double>(count));
            std::fflush(stdout);
        }
    }
    return totalMismatches == 0 ? 0 : 1;
}
