#include "cli/data_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace wyrmeld::cli {
namespace {

namespace fs = std::filesystem;

bool IsRegularFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The same test on a name as given, without taking it apart into a path's
// components first.
bool IsRegularFile(const std::string& name)
{
    struct stat status {};
    return ::stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The installed copy lives in ../share/wyrmeld next to the program's bin folder.
std::optional<fs::path> InstalledCopy(std::string_view bareName)
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    return self.parent_path().parent_path() / WYRMELD_DATA_INSTALL_DIR / bareName;
}

}  // namespace

std::optional<std::string> FindDataFile(std::string_view bareName, const std::optional<std::string>& given)
{
    if (given) {
        if (IsRegularFile(*given))
            return *given;
        return std::nullopt;
    }
    std::string bare(bareName);
    if (IsRegularFile(bare))
        return bare;
    if (auto installed = InstalledCopy(bareName); installed && IsRegularFile(*installed))
        return installed->string();
    const fs::path source = fs::path(WYRMELD_DATA_SOURCE_DIR) / bareName;
    if (IsRegularFile(source))
        return source.string();
    return std::nullopt;
}

}  // namespace wyrmeld::cli
