#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace wyrmeld::test_support {

// A fresh, empty directory of its own, removed with all it holds when the
// object goes.
class TemporaryDirectory {
public:
    TemporaryDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "wyrmeld-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary directory from " + pattern);
        path_ = pattern;
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    ~TemporaryDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A fresh directory that is the working directory while the object lives;
// the previous one comes back at the end.
class WorkingDirectory {
public:
    WorkingDirectory() : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(directory_.Path());
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
    ~WorkingDirectory()
    {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }

    const std::filesystem::path& Path() const { return directory_.Path(); }

private:
    TemporaryDirectory directory_;
    std::filesystem::path previous_;
};

}  // namespace wyrmeld::test_support
