/*
 * Opens, writes and commits one OutputFile; reason gets the text of a failed open or commit, and
 * this function leaves it untouched on success.
 */
#include "files/safe_write.h"

#include <optional>

#include "files/output_file.h"

namespace wyrmeld {

bool WriteFileSafely(const std::string& path, std::string_view bytes, std::string& reason)
{
    OutputFile file;
    if (const std::optional<OutputFile::Problem> problem = file.Open(path)) {
        reason = problem->reason;
        return false;
    }
    file.Write(bytes);
    if (const std::optional<std::string> failure = file.Commit()) {
        reason = *failure;
        return false;
    }
    return true;
}

}  // namespace wyrmeld
