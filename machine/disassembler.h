#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wyrmeld {

// How a listing shows each instruction.
enum class ListingStyle {
    // The offset and the name in columns, the operands by what they mean
    // ("       56  Apply          Divide -0.5"), lines as shown below.
    Columns,
    // Every field as stored, in order, after the offset ("56: Apply 14 1 -0.5"):
    // compact enough to state a program's exact bytes in a test. Constants
    // keep a decimal point ("2.0") so that they never read as a word.
    Fields,
    // The Fields form without offsets, the instructions on one line between
    // "; " ("Load 2 A; Apply 13 1 2.0; Jump 0").
    FieldsOnOneLine,
};

// What a listing shows and which numbers it names. A name given replaces
// the number it stands for: a variable of Store, Load and Apply by its
// number, the target of a jump or scan instruction by its byte offset.
struct ListingOptions {
    ListingStyle style = ListingStyle::Columns;
    std::map<std::int32_t, std::string> variables{};
    std::map<std::int32_t, std::string> labels{};
};

// Lists a compiled program, by default one line per instruction: the byte
// offset, the instruction's name and its operands, for example
//
//        0  Load           5
//       16  Store          3
//       24  Jump           0
//
// Decoding follows the machine's instruction table from offset 0 straight to
// the end. An instruction whose operands run past the end of the image is
// listed with what could be read and marked "(truncated)"; the listing ends
// there. In the Columns style jump targets outside the image are marked
// "(invalid)"; the Fields styles show the fields only.
std::string Disassemble(std::span<const std::uint8_t> image, const ListingOptions& options = {});

// The same listing an instruction at a time, for tools that add to it (a
// listing with source lines and names): the line as listed, and what its
// operands refer to.
struct ListedInstruction {
    std::size_t offset = 0;
    std::string text;                      // the listing's line, without the line end or "; "
    std::optional<std::int32_t> variable;  // the variable a Store, Load or Apply names
    std::optional<std::int32_t> target;    // the address a jump or scan instruction names
};
std::vector<ListedInstruction> ListInstructions(std::span<const std::uint8_t> image,
                                                const ListingOptions& options = {});

// Names for listings: an operator code's name (Add, Less ...) and a request
// code's name (Fire, BatteryLevel ...); empty for codes without one.
std::string_view NameOfOperator(std::int32_t op);
std::string_view NameOfRequest(std::int32_t code);

}  // namespace wyrmeld
