#include "files/safe_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace wyrmeld {

bool WriteFileSafely(const std::string& path, std::string_view bytes, std::string& reason)
{
    const std::filesystem::path target(path);
    if (target.filename().empty()) {
        reason = std::strerror(EISDIR);
        return false;
    }
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = ::mkstemp(name.data());
    if (descriptor < 0) {
        reason = std::strerror(errno);
        return false;
    }
    auto fail = [&](int error) {
        ::unlink(name.data());
        reason = std::strerror(error);
        return false;
    };
    std::FILE* file = ::fdopen(descriptor, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(descriptor);
        return fail(error);
    }
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int error = errno;
    const bool flushed = written && std::fflush(file) == 0;
    if (written && !flushed)
        error = errno;
    const bool closed = std::fclose(file) == 0;
    if (flushed && !closed)
        error = errno;
    if (!written || !flushed || !closed)
        return fail(error == 0 ? EIO : error);
    // mkstemp creates the file for its owner only; a saved file gets the
    // permissions any new file of the user would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(name.data(), 0666 & ~mask);
    if (std::rename(name.data(), path.c_str()) != 0)
        return fail(errno);
    return true;
}

}  // namespace wyrmeld
