/*
 * Measures the live heap and gives a test files of its own on disk. A macro set from the
 * compiler's sanitizer marks picks the source of the heap figure, since AddressSanitizer replaces
 * the allocator that mallinfo2 reports on. The directory object owns its files, so paths taken
 * from it go stale once it is destroyed.
 */
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__)
#define WYRMELD_LIMITS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WYRMELD_LIMITS_ASAN 1
#endif
#endif

#if defined(WYRMELD_LIMITS_ASAN)
// Part of the sanitizer runtime's allocator interface.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace wyrmeld::test_support {

// Bytes of heap in use right now, freed blocks not counted (the sanitizer's
// quarantine included).
inline std::size_t LiveHeapBytes()
{
#if defined(WYRMELD_LIMITS_ASAN)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = ::mallinfo2();
    // uordblks leaves out blocks that malloc maps on their own; hblkhd counts those, so large
    // allocations are not missed.
    return info.uordblks + info.hblkhd;
#endif
}

// A fresh directory for the running test, removed with the object.
class ScratchDirectory {
public:
    ScratchDirectory()
    {
        // Null when no test is running, so the object must be made during a test.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name =
            "wyrmeld-limits-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name();
        for (char& character : name) {
            if (character == '/')
                character = '_';
        }
        path_ = std::filesystem::temp_directory_path() / name;
        // Leftovers of an earlier process with the same id would mix with this test's files.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDirectory()
    {
        // Without the error code a failed removal would throw out of the destructor and end the
        // program.
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(std::string_view name) const { return (path_ / name).string(); }

    std::string Write(std::string_view name, std::string_view text) const
    {
        const std::string path = File(name);
        std::ofstream file(path, std::ios::binary);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        return path;
    }

private:
    std::filesystem::path path_;
};

}  // namespace wyrmeld::test_support
