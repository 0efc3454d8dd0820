#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wyrmeld {

// Lists a compiled program, one line per instruction: the byte offset, the
// instruction's name and its operands, for example
//
//        0  Load           5
//       16  Store          3
//       24  Jump           0
//
// Decoding follows the machine's instruction table from offset 0 straight to
// the end. An instruction whose operands run past the end of the image is
// listed with what could be read and marked "(truncated)"; the listing ends
// there. Jump targets outside the image are marked "(invalid)".
std::string Disassemble(std::span<const std::uint8_t> image);

// The same listing an instruction at a time, for tools that add to it (a
// listing with source lines and names): the line as listed, and what its
// operands refer to.
struct ListedInstruction {
    std::size_t offset = 0;
    std::string text;                      // the listing's line, without the line end
    std::optional<std::int32_t> variable;  // the variable a Store, Load or Apply names
    std::optional<std::int32_t> target;    // the address a jump or scan instruction names
};
std::vector<ListedInstruction> ListInstructions(std::span<const std::uint8_t> image);

// Names for listings: an operator code's name (Add, Less ...) and a request
// code's name (Fire, BatteryLevel ...); empty for codes without one.
std::string_view NameOfOperator(std::int32_t op);
std::string_view NameOfRequest(std::int32_t code);

}  // namespace wyrmeld
