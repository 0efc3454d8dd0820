#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compiler.h"
#include "tests/compiler/disassembly.h"

namespace wyrmeld::test {

// A dictionary with a word for each construct, a few requests and two
// functions (F: 200 and G: 201).
inline constexpr std::string_view kTestDictionary =
    "GOTO 1\n"
    "IF 2\n"
    "SHELLSCAN 3\n"
    "ENDSHELLSCAN 5\n"
    "SCAN 6\n"
    "ENDSCAN 8\n"
    "LET 20\n"
    "ELSE 60\n"
    "ENDIF 61\n"
    "PRINT 400\n"
    "FIRE 50\n"
    "PASS 51\n"
    "DRIVE 303\n"
    "@F: 200\n"
    "@G: 201\n"
    "#AREAWIDTH 10200\n";

inline Compiler TestCompiler()
{
    return Compiler(Compiler::DictionaryText{kTestDictionary});
}

// Both passes over the text, as the window runs them; the second pass's result.
inline int CompileTwice(Compiler& compiler, std::string_view source)
{
    compiler.CompileText(source);
    return compiler.CompileText(source);
}

inline std::vector<std::string> Lines(Compiler& compiler)
{
    return compiler.Diagnostics().Lines();
}

// The four lines of one diagnostic.
inline std::vector<std::string> DiagnosticLines(std::int32_t line, std::string_view message, std::string_view note)
{
    return {"LINE:   " + std::to_string(line), "MESSAGE:" + std::string(message), "NOTE:   " + std::string(note), ""};
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void WriteText(const std::filesystem::path& path, std::string_view text)
{
    std::ofstream file(path, std::ios::binary);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A fresh directory that is the working directory while the object lives.
class WorkingDirectory {
public:
    WorkingDirectory()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "wyrmeld-compiler-" + std::string(info->test_suite_name()) + "-" + info->name();
        for (char& character : name) {
            if (character == '/')
                character = '_';
        }
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
    ~WorkingDirectory()
    {
        std::filesystem::current_path(previous_);
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

}  // namespace wyrmeld::test
