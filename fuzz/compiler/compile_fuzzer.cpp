// Compiles an arbitrary source with the shipped dictionary, both passes, and
// runs the result for a few steps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/compiler/compile_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string dictionary = wyrmeld::fuzz::ReadWholeFile(std::string(WYRMELD_DATA_DIR) + "/Tavrin10.GOD");
    wyrmeld::Compiler compiler(wyrmeld::Compiler::DictionaryText{dictionary});
    wyrmeld::fuzz::CompileTwiceAndRun(compiler, std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
