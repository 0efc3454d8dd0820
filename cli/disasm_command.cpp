/*
 * Prints a compiled robot program as a readable listing, on its own or annotated from a source
 * map. The command reads the whole program into memory first; without a map the disassembler's
 * text is printed as it comes. With one, the map must first prove to describe these very bytes,
 * and then the listing is printed instruction by instruction, with labels and source lines woven
 * in by matching byte offsets. Label names that begin with two underscores are left out of the
 * label lines and serve in notes only when an address has no other name.
 */
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "compiler/compiler.h"
#include "compiler/source_map.h"
#include "compiler/source_outline.h"
#include "files/input_file.h"
#include "machine/disassembler.h"

namespace wyrmeld::cli {
namespace {

constexpr const char* kDisasmUsage = "usage: wyrmeld disasm [--fields] [--map MAP] PROGRAM\n"
                                     "\n"
                                     "Lists the robot program PROGRAM (.kvo) one instruction a line: its byte\n"
                                     "offset, its name and its operands. With a source map (from 'wyrmeld compile\n"
                                     "--map'), each source line is shown above the instructions it wrote, labels\n"
                                     "where they point, and variables and jump targets by name.\n"
                                     "\n"
                                     "options:\n"
                                     "  --fields     every field as stored, after the offset (\"16: Store 3\");\n"
                                     "               with a map, variables by name (\"16: Store SPEED\")\n"
                                     "  --map MAP    the program's source map (PROGRAM.map is not looked for\n"
                                     "               unless given)\n"
                                     "  -h, --help   show this help\n"
                                     "\n"
                                     "exit status: 0 listed, 2 bad usage, an unreadable program or a map that\n"
                                     "does not describe it\n";

// Column of the names added after an instruction.
constexpr std::size_t kNoteColumn = 44;

// Picks the name to show for a jump target. The first label at the address without a leading "__"
// wins, else the first one with it: "__L1" and "loop" both at 16 give "loop", and "__L1" alone
// gives "__L1". An address without a label gives an empty view, which the caller takes as no note.
// The view points into the map, so it must not outlive it.
std::string_view VisibleName(const SourceMap& map, std::int32_t address)
{
    std::string_view own;
    std::string_view compilers;
    for (const LabelEntry& label : map.labels) {
        if (label.address != address)
            continue;
        if (!label.name.starts_with("__") && own.empty())
            own = label.name;
        if (label.name.starts_with("__") && compilers.empty())
            compilers = label.name;
    }
    return own.empty() ? compilers : own;
}

// The source's lines as the compiler counts them; empty when it cannot be read.
std::vector<std::string> SourceLines(const std::string& path)
{
    std::variant<std::string, ReadProblem> text = ReadInputFile(path);
    if (std::holds_alternative<ReadProblem>(text))
        return {};
    // Only the text of each line is wanted from the outline, so no command needs to be known and
    // an empty dictionary will do.
    const Compiler noDictionary(Compiler::DictionaryText{});
    std::vector<std::string> lines;
    // The loop keeps the temporary outline alive until it ends, and nobody else uses it, so the
    // texts can be moved out instead of copied.
    for (OutlineLine& line : OutlineSource(std::get<std::string>(text), noDictionary).lines)
        lines.push_back(std::move(line.text));
    return lines;
}

// The variables by their first names in the map; targets keep their
// offsets, which the label lines above the instructions name.
ListingOptions NamesOfMap(const SourceMap& map, ListingStyle style)
{
    ListingOptions options{.style = style};
    // try_emplace keeps the entry that is already there: if number 3 is listed as SPEED and later
    // as PACE, it stays SPEED.
    for (const VariableEntry& variable : map.variables)
        options.variables.try_emplace(variable.number, variable.name);
    return options;
}

// Source lines and labels above the instructions. The columns keep their
// numbers and name them in a note; the fields show variables by name.
void PrintWithMap(std::span<const std::uint8_t> image, ListingStyle style, const SourceMap& map,
                  const std::string& mapPath)
{
    const bool notes = style == ListingStyle::Columns;
    // In the column style the options hold no names, so operands stay numbers and the name goes
    // into the note. In the field style the names replace the numbers and no note is added.
    const std::vector<ListedInstruction> instructions =
        ListInstructions(image, notes ? ListingOptions{} : NamesOfMap(map, style));
    const std::string source = SourceFileOf(map, mapPath);
    const std::vector<std::string> lines = SourceLines(source);
    std::printf("; %s%s\n", source.c_str(), lines.empty() ? " (not readable: line numbers only)" : "");
    // LineAt gives 0 where there is no source line to show, so starting from 0 lets the first real
    // line always count as new.
    std::int32_t shownLine = 0;
    for (const ListedInstruction& instruction : instructions) {
        const auto address = static_cast<std::int32_t>(instruction.offset);
        // All visible labels at this offset are printed, one a line, in the map's order. A label
        // whose address is not the start of a listed instruction gets no line here.
        for (const LabelEntry& label : map.labels) {
            if (label.address == address && !label.name.starts_with("__"))
                std::printf("; *%s\n", label.name.c_str());
        }
        const std::int32_t line = map.LineAt(instruction.offset);
        if (line != 0 && line != shownLine) {
            const bool known = line > 0 && static_cast<std::size_t>(line) <= lines.size();
            std::printf("; %d%s%s\n", static_cast<int>(line), known ? "  " : "",
                        known ? lines[static_cast<std::size_t>(line) - 1].c_str() : "");
            shownLine = line;
        }
        std::string text = instruction.text;
        std::string_view note;
        // At most one note is added: a variable goes first, and a jump target is looked up only
        // when there is no variable.
        if (notes && instruction.variable)
            note = map.NameOfVariable(*instruction.variable);
        else if (notes && instruction.target)
            note = VisibleName(map, *instruction.target);
        if (!note.empty()) {
            // Pads to the note column but leaves at least two blanks: a text of 20 characters
            // grows to 44, one of 43 to 45 and one of 50 to 52. The new size is always larger than
            // the old, so the text is never cut.
            text.resize(std::max(text.size() + 2, kNoteColumn), ' ');
            text += "; ";
            text += note;
        }
        std::printf("%s\n", text.c_str());
    }
}

}  // namespace

int RunDisasm(std::span<const std::string_view> args)
{
    // Stays empty unless --map is given, and then the listing is plain, even if a map lies beside
    // the program.
    std::optional<std::string> mapPath;
    std::optional<std::string> program;
    ListingStyle style = ListingStyle::Columns;
    Arguments arguments("disasm", args);
    while (arguments.Next()) {
        const std::string_view arg = arguments.Word();
        if (arguments.IsOperand()) {
            if (program)
                return arguments.UsageError("more than one PROGRAM given ('" + *program + "', '" + std::string(arg) +
                                            "')");
            program = std::string(arg);
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            std::fputs(kDisasmUsage, stdout);
            return kDone;
        }
        if (arg == "--fields") {
            style = ListingStyle::Fields;
            continue;
        }
        if (arg == "--map") {
            mapPath = arguments.Value();
            if (!mapPath)
                return arguments.UsageError("--map needs a file name");
            continue;
        }
        return arguments.UsageError("unknown option '" + std::string(arg) + "'");
    }
    if (!program)
        return arguments.UsageError("no PROGRAM given");

    std::variant<std::string, ReadProblem> bytes = ReadInputFile(*program);
    if (const ReadProblem* problem = std::get_if<ReadProblem>(&bytes)) {
        std::fprintf(stderr, "wyrmeld disasm: cannot read program '%s': %s\n", program->c_str(),
                     problem->reason.c_str());
        return kBadUsage;
    }
    const std::string& text = std::get<std::string>(bytes);
    // A view of the bytes held in the variant above, not a copy, so that variant has to live until
    // the listing is printed. The bytes are taken as unsigned because plain char may be signed.
    const std::span<const std::uint8_t> image(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (!mapPath) {
        std::fputs(Disassemble(image, {.style = style}).c_str(), stdout);
        return kDone;
    }
    std::string reason;
    const std::optional<SourceMap> map = ReadSourceMap(*mapPath, reason);
    if (!map) {
        std::fprintf(stderr, "wyrmeld disasm: cannot read source map '%s': %s\n", mapPath->c_str(), reason.c_str());
        return kBadUsage;
    }
    // A map from another compile would put names and source lines at offsets where they do not
    // belong, so a mismatch ends the run before anything is listed.
    if (!map->Describes(image)) {
        std::fprintf(stderr, "wyrmeld disasm: the source map '%s' does not describe '%s' (compiled again since?)\n",
                     mapPath->c_str(), program->c_str());
        return kBadUsage;
    }
    PrintWithMap(image, style, *map, *mapPath);
    return kDone;
}

}  // namespace wyrmeld::cli
