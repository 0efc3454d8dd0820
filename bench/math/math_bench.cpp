// The cost of the game's correctly rounded functions beside the C library's,
// on arguments of the game's ranges.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "math/reference.h"
#include "math/transcendental.h"

namespace {

using wyrmeld::math::reference::Arguments;
using wyrmeld::math::reference::ArgumentSet;

// Both argument lists hold exactly this many entries, so the index the benchmarks wrap with it
// stays in range: after 4095, (4095 + 1) % 4096 is 0.
constexpr std::size_t kArguments = 4096;

// Built on the first call and kept for the process. The benchmarks call it before their timed
// loop, so making the angles isn't measured, and both libraries get the same angles in the same
// order.
const std::vector<double>& Angles()
{
    static const std::vector<double> angles = [] {
        Arguments arguments(7);
        std::vector<double> values;
        for (std::size_t i = 0; i < kArguments; ++i)
            values.push_back(arguments.Angle(ArgumentSet::GameRange));
        return values;
    }();
    return angles;
}

const std::vector<std::pair<double, double>>& Points()
{
    static const std::vector<std::pair<double, double>> points = [] {
        Arguments arguments(11);
        std::vector<std::pair<double, double>> values;
        for (std::size_t i = 0; i < kArguments; ++i)
            values.push_back(arguments.Point(ArgumentSet::GameRange));
        return values;
    }();
    return points;
}

// The function is a template argument, so each instantiation calls it directly, with no pointer to
// load in the timed loop.
template <double (*Function)(double)>
void BM_OneArgument(benchmark::State& state)
{
    const std::vector<double>& angles = Angles();
    std::size_t i = 0;
    for (auto _ : state) {
        // Without DoNotOptimize the unused result could let the compiler drop the call.
        benchmark::DoNotOptimize(Function(angles[i]));
        i = (i + 1) % kArguments;
    }
    state.SetItemsProcessed(state.iterations());
}

template <double (*Function)(double, double)>
void BM_TwoArguments(benchmark::State& state)
{
    const std::vector<std::pair<double, double>>& points = Points();
    std::size_t i = 0;
    for (auto _ : state) {
        // For Atan2 the pair's first is y and its second is x.
        benchmark::DoNotOptimize(Function(points[i].first, points[i].second));
        i = (i + 1) % kArguments;
    }
    state.SetItemsProcessed(state.iterations());
}

// A battle asks for the sine and then the cosine of each heading.
template <double (*First)(double), double (*Second)(double)>
void BM_SineThenCosine(benchmark::State& state)
{
    const std::vector<double>& angles = Angles();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(First(angles[i]));
        benchmark::DoNotOptimize(Second(angles[i]));
        i = (i + 1) % kArguments;
    }
    // One item is a sine and a cosine together, so compare its time with the sum of the two single
    // benchmarks.
    state.SetItemsProcessed(state.iterations());
}

// std::sin is overloaded; these wrappers give the templates one plain function of doubles.
double LibmSin(double x) { return std::sin(x); }
double LibmCos(double x) { return std::cos(x); }
double LibmAtan2(double y, double x) { return std::atan2(y, x); }

BENCHMARK(BM_OneArgument<wyrmeld::math::Sin>)->Name("Sin/wyrmeld");
BENCHMARK(BM_OneArgument<LibmSin>)->Name("Sin/libm");
BENCHMARK(BM_OneArgument<wyrmeld::math::Cos>)->Name("Cos/wyrmeld");
BENCHMARK(BM_OneArgument<LibmCos>)->Name("Cos/libm");
BENCHMARK(BM_SineThenCosine<wyrmeld::math::Sin, wyrmeld::math::Cos>)->Name("SinThenCos/wyrmeld");
BENCHMARK(BM_SineThenCosine<LibmSin, LibmCos>)->Name("SinThenCos/libm");
BENCHMARK(BM_TwoArguments<wyrmeld::math::Atan2>)->Name("Atan2/wyrmeld");
BENCHMARK(BM_TwoArguments<LibmAtan2>)->Name("Atan2/libm");

}  // namespace
