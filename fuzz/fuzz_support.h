#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace wyrmeld::fuzz {

// Stops the run with a message when a property of the code under test fails;
// libFuzzer then saves the input that caused it.
inline void Check(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// Cuts the input at every occurrence of the separator into at most maxPieces
// pieces; the last piece keeps the rest, separators included.
inline std::vector<std::string_view> SplitInput(const std::uint8_t* data, std::size_t size, std::string_view separator,
                                                std::size_t maxPieces)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> pieces;
    while (pieces.size() + 1 < maxPieces) {
        const std::size_t at = rest.find(separator);
        if (at == std::string_view::npos)
            break;
        pieces.push_back(rest.substr(0, at));
        rest.remove_prefix(at + separator.size());
    }
    pieces.push_back(rest);
    return pieces;
}

inline std::vector<std::uint8_t> Bytes(std::string_view piece) { return {piece.begin(), piece.end()}; }

// The whole file, or an empty text when it cannot be read.
inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// A file of this process's own in the temporary directory, for code that
// reads its input by name.
inline std::string ScratchPath(std::string_view suffix)
{
    const char* directory = std::getenv("TMPDIR");
    return std::string(directory && *directory ? directory : "/tmp") + "/wyrmeld-fuzz-" + std::to_string(::getpid()) +
           std::string(suffix);
}

inline void WriteWholeFile(const std::string& path, std::string_view text)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    Check(file != nullptr, "the scratch file can be written");
    if (!text.empty())
        std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

}  // namespace wyrmeld::fuzz
