// The tool as a file. Release builds may link it statically, but it must
// stay placeable at a random address, and a program that no loader starts
// must not name shared libraries: nothing would load them, and it would
// crash before main.

#include <elf.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

template <typename T>
bool ReadAt(const std::vector<char>& bytes, std::size_t offset, T& value)
{
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T))
        return false;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return true;
}

TEST(ToolExecutable, IsPositionIndependentAndNamesNoLibraryWithoutALoader)
{
    std::ifstream file(WYRMELD_BINARY, std::ios::binary | std::ios::ate);
    ASSERT_TRUE(file) << "cannot open " << WYRMELD_BINARY;
    std::vector<char> bytes(static_cast<std::size_t>(file.tellg()));
    file.seekg(0);
    ASSERT_TRUE(file.read(bytes.data(), static_cast<std::streamsize>(bytes.size())));
    Elf64_Ehdr header{};
    ASSERT_TRUE(ReadAt(bytes, 0, header));
    ASSERT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
    if (header.e_ident[EI_CLASS] != ELFCLASS64)
        GTEST_SKIP() << "not a 64-bit program";

    // A fixed-address executable (ET_EXEC) would lose address randomisation.
    EXPECT_EQ(header.e_type, ET_DYN) << "the tool is not position-independent";

    bool hasLoader = false;
    const Elf64_Phdr* dynamic = nullptr;
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        ASSERT_TRUE(ReadAt(bytes, header.e_phoff + i * header.e_phentsize, segments[i]));
        hasLoader = hasLoader || segments[i].p_type == PT_INTERP;
        if (segments[i].p_type == PT_DYNAMIC)
            dynamic = &segments[i];
    }
    if (hasLoader || dynamic == nullptr)
        return;
    std::size_t needed = 0;
    for (std::size_t at = dynamic->p_offset; at + sizeof(Elf64_Dyn) <= dynamic->p_offset + dynamic->p_filesz;
         at += sizeof(Elf64_Dyn)) {
        Elf64_Dyn entry{};
        ASSERT_TRUE(ReadAt(bytes, at, entry));
        if (entry.d_tag == DT_NULL)
            break;
        if (entry.d_tag == DT_NEEDED)
            ++needed;
    }
    EXPECT_EQ(needed, 0U) << "a tool without a loader names shared libraries";
}

}  // namespace
