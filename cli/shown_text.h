#pragma once

#include <string>
#include <string_view>

namespace wyrmeld::cli {

// Text as a terminal should show it: every control character but the tab,
// and DEL, written as \xNN, so that a file name or a source line cannot move
// the cursor, change colours or retitle the window. Other bytes pass as they
// are.
inline std::string Shown(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f) {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xF];
            continue;
        }
        shown += character;
    }
    return shown;
}

}  // namespace wyrmeld::cli
