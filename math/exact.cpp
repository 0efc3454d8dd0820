#include "math/exact.h"

#include <mpfr.h>

namespace wyrmeld::math {
namespace {

// One thread's MPFR numbers, made on its first exact call so that later
// calls allocate nothing.
class Numbers {
public:
    Numbers() { mpfr_inits2(53, first_, second_, result_, static_cast<mpfr_ptr>(nullptr)); }
    // MPFR keeps per-thread caches (pi and the like) that would outlive a
    // battle's worker thread; they go with its numbers.
    ~Numbers()
    {
        mpfr_clears(first_, second_, result_, static_cast<mpfr_ptr>(nullptr));
        mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
    }
    Numbers(const Numbers&) = delete;
    Numbers& operator=(const Numbers&) = delete;

    mpfr_ptr First() { return first_; }
    mpfr_ptr Second() { return second_; }
    mpfr_ptr Result() { return result_; }

private:
    mpfr_t first_;
    mpfr_t second_;
    mpfr_t result_;
};

Numbers& ThreadNumbers()
{
    thread_local Numbers numbers;
    return numbers;
}

// Runs COMPUTE (which sets Result() and returns MPFR's ternary value) with
// the exponent range of doubles, then rounds subnormal results as IEEE does.
template <typename Compute>
double InDoubleRange(Numbers& numbers, Compute compute)
{
    const mpfr_exp_t savedMin = mpfr_get_emin();
    const mpfr_exp_t savedMax = mpfr_get_emax();
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    int ternary = compute();
    ternary = mpfr_check_range(numbers.Result(), ternary, MPFR_RNDN);
    mpfr_subnormalize(numbers.Result(), ternary, MPFR_RNDN);
    const double result = mpfr_get_d(numbers.Result(), MPFR_RNDN);
    mpfr_set_emin(savedMin);
    mpfr_set_emax(savedMax);
    return result;
}

}  // namespace

namespace detail {

double ExactSin(double x)
{
    Numbers& numbers = ThreadNumbers();
    mpfr_set_d(numbers.First(), x, MPFR_RNDN);
    return InDoubleRange(numbers, [&] { return mpfr_sin(numbers.Result(), numbers.First(), MPFR_RNDN); });
}

double ExactCos(double x)
{
    Numbers& numbers = ThreadNumbers();
    mpfr_set_d(numbers.First(), x, MPFR_RNDN);
    return InDoubleRange(numbers, [&] { return mpfr_cos(numbers.Result(), numbers.First(), MPFR_RNDN); });
}

double ExactAtan2(double y, double x)
{
    Numbers& numbers = ThreadNumbers();
    mpfr_set_d(numbers.First(), y, MPFR_RNDN);
    mpfr_set_d(numbers.Second(), x, MPFR_RNDN);
    return InDoubleRange(numbers,
                         [&] { return mpfr_atan2(numbers.Result(), numbers.First(), numbers.Second(), MPFR_RNDN); });
}

}  // namespace detail
}  // namespace wyrmeld::math
