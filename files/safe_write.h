#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace wyrmeld {

// Writes bytes to path the way a lock file is written: into a temporary file
// in the same folder, checked, flushed and closed, then renamed over the
// target (an OutputFile in one call). A failure removes the temporary file,
// leaves an old file at path as it was, and gives a reason for a message
// ("No such file or directory", "it is not a regular file").
bool WriteFileSafely(const std::string& path, std::string_view bytes, std::string& reason);
inline bool WriteFileSafely(const std::string& path, std::span<const std::uint8_t> bytes, std::string& reason)
{
    return WriteFileSafely(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), reason);
}

}  // namespace wyrmeld
