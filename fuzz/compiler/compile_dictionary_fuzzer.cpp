// Compiles an arbitrary source with an arbitrary dictionary: the input is
// the dictionary, a line "%%", then the source. Without that line the whole
// input is read both as dictionary and as source.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/compiler/compile_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string_view> pieces = wyrmeld::fuzz::SplitInput(data, size, "\n%%\n", 2);
    const std::string_view dictionary = pieces.front();
    const std::string_view source = pieces.back();
    wyrmeld::Compiler compiler(wyrmeld::Compiler::DictionaryText{dictionary});
    wyrmeld::fuzz::CompileTwiceAndRun(compiler, source);
    return 0;
}
