#pragma once

#include <optional>
#include <string_view>

namespace wyrmeld {

// The longest prefix of text that is a decimal number ([sign] digits
// [. digits] [e [sign] digits], with digits on at least one side of the
// point and an exponent only when digits follow the e and its sign), read as
// the nearest double; nothing when there is no such prefix. Hex forms, "inf"
// and "nan" are not numbers here. A number too large or too small for a
// double reads as an infinity or a zero of its sign. Both the compiler's
// number words and the parts configuration's values are read by it.
std::optional<double> ReadDecimalPrefix(std::string_view text);

}  // namespace wyrmeld
