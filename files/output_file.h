#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wyrmeld {

// Why an output path may not be written at all: it is one of the run's
// inputs (under any spelling, through a symbolic link or a hard link: the
// device and inode decide), or it exists and is not a regular file (a
// folder, a device, a FIFO that would wait for a reader for ever). nullopt
// when it may be written. The reason names the input it would destroy.
std::optional<std::string> RefusedOutput(const std::string& path, std::span<const std::string> inputs);

// Writes one output file so that it is either complete or not there: the
// bytes go to a temporary file in the target's folder, every write, the
// flush and the close are checked, and only Commit renames the finished file
// over the target. On any failure, and when the object goes without a
// Commit, the temporary file is removed and a previous file at the target is
// left as it was. A symbolic link as the target is followed, so the file it
// leads to is replaced and the link stays.
//
//   OutputFile out;
//   if (auto problem = out.Open(path, inputs)) ...          // refused or cannot create
//   out.Write(bytes);                                        // false once anything failed
//   if (auto reason = out.Commit()) ...                      // "No space left on device"
class OutputFile {
public:
    // The problem of Open: refused (status 2 for the commands) or the
    // temporary file could not be made (an I/O failure).
    struct Problem {
        bool refused = false;
        std::string reason;
    };

    // The size of the blocks written out.
    static constexpr std::size_t kBlock = 64 * 1024;

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Checks the target with RefusedOutput, then creates the temporary file.
    // With sync, Commit also forces the bytes to the disk before the rename.
    std::optional<Problem> Open(const std::string& path, std::span<const std::string> inputs = {}, bool sync = false);

    // Buffers the bytes and writes them out in blocks (a block or more handed
    // over with nothing buffered is written at once). False once a write has
    // failed; the reason is kept for Commit.
    bool Write(std::string_view bytes);
    bool Write(std::span<const std::uint8_t> bytes);
    // Writes out what is buffered, then bytes from where they lie: for the
    // last bytes of a file, which buffering would only copy once more.
    bool WriteNow(std::string_view bytes);

    // Bytes handed to Write so far.
    std::uint64_t Written() const { return written_; }

    // Writes what is buffered, closes and renames into place. nullopt on
    // success, else the reason (strerror text) of the first failure; the
    // target is then untouched.
    std::optional<std::string> Commit();

    // Drops the temporary file; the target stays as it was.
    void Abandon();

private:
    bool Flush();
    // Writes size bytes at bytes to the file unless a write failed before.
    void WriteOut(const char* bytes, std::size_t size);
    void Fail(int error);

    int descriptor_ = -1;
    std::string target_;
    std::string temporary_;
    std::vector<char> buffer_;
    std::uint64_t written_ = 0;
    bool sync_ = false;
    int error_ = 0;
};

}  // namespace wyrmeld
