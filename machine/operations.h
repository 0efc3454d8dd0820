#pragma once

#include <cstdint>

#include "base/integer.h"
#include "machine/instructions.h"

namespace wyrmeld {

// The two operator tables of the machine. They differ on purpose, and
// compiled programs depend on the difference: Apply compares truncated
// integers and yields 0.0 for a division by zero; Pop compares doubles for
// the four orderings and divides without a test. Operator codes without an
// operation (15, 16 and unknown codes) leave the accumulator unchanged, so
// both functions take the accumulator's current value to return in that case.

// Apply: accumulator (operator) operand. Always inlined: it runs in about a
// quarter of all machine steps, and a call costs more than the operation.
[[gnu::always_inline]] constexpr double ApplyOperation(std::int32_t op, double left, double right)
{
    switch (static_cast<Operator>(op)) {
    case Operator::Add:
        return left + right;
    case Operator::Subtract:
        return left - right;
    case Operator::Multiply:
        return left * right;
    case Operator::Divide:
        if (right == 0.0 || right != right)
            return 0.0;
        return left / right;
    case Operator::Equal:
        return ToInt32(left) == ToInt32(right) ? 1.0 : 0.0;
    case Operator::NotEqual:
        return ToInt32(left) != ToInt32(right) ? 1.0 : 0.0;
    case Operator::Greater:
        return ToInt32(left) > ToInt32(right) ? 1.0 : 0.0;
    case Operator::Less:
        return ToInt32(left) < ToInt32(right) ? 1.0 : 0.0;
    case Operator::GreaterEqual:
        return ToInt32(left) >= ToInt32(right) ? 1.0 : 0.0;
    case Operator::LessEqual:
        return ToInt32(left) <= ToInt32(right) ? 1.0 : 0.0;
    case Operator::And:
        return ToInt32(left) != 0 && ToInt32(right) != 0 ? 1.0 : 0.0;
    case Operator::Or:
        return ToInt32(left) != 0 || ToInt32(right) != 0 ? 1.0 : 0.0;
    case Operator::OpenGroup:
    case Operator::CloseGroup:
        break;
    }
    return left;
}

// Pop of an operator frame: frame value (operator) accumulator; with no
// operation the accumulator (right) is kept and the frame's value dropped.
// Always inlined, as Apply is: every operator of an expression ends in a Pop.
[[gnu::always_inline]] constexpr double PopOperation(std::int32_t op, double left, double right)
{
    switch (static_cast<Operator>(op)) {
    case Operator::Add:
        return left + right;
    case Operator::Subtract:
        return left - right;
    case Operator::Multiply:
        return left * right;
    case Operator::Divide:
        return left / right;
    case Operator::Equal:
        return ToInt32(left) == ToInt32(right) ? 1.0 : 0.0;
    case Operator::NotEqual:
        return ToInt32(left) != ToInt32(right) ? 1.0 : 0.0;
    case Operator::Greater:
        return left > right ? 1.0 : 0.0;
    case Operator::Less:
        // Written as a negation so that a NaN on either side gives 1.0.
        return !(left >= right) ? 1.0 : 0.0;
    case Operator::GreaterEqual:
        return left >= right ? 1.0 : 0.0;
    case Operator::LessEqual:
        return !(left > right) ? 1.0 : 0.0;
    case Operator::And:
        return ToInt32(left) != 0 && ToInt32(right) != 0 ? 1.0 : 0.0;
    case Operator::Or:
        return ToInt32(left) != 0 || ToInt32(right) != 0 ? 1.0 : 0.0;
    case Operator::OpenGroup:
    case Operator::CloseGroup:
        break;
    }
    return right;
}

}  // namespace wyrmeld
