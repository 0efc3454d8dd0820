/*
 * Writes a file under a temporary name and renames it over the target once everything has
 * succeeded. Open picks the names and creates the temporary file, the write methods pass bytes
 * through one buffer to WriteOut, and Commit or Abandon ends the run. The first error is kept in
 * error_ and turns later writes into no-ops, so a caller may check only Commit.
 */
#include "files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace wyrmeld {
namespace {

namespace fs = std::filesystem;

std::string Reason(int error) { return std::strerror(error); }

// A link is followed to the file it leads to, so that the rename replaces
// that file and leaves the link in place.
std::string ResolvedTarget(const std::string& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return path;
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path : resolved.string();
}

// The temporary name: hidden, beside the target, unique among the threads
// and processes writing there.
std::string TemporaryName(const std::string& target, unsigned attempt)
{
    // Shared by all objects of the process, so two outputs for one target get different names; the
    // process id separates processes.
    static std::atomic<unsigned> counter{0};
    const fs::path path(target);
    const std::string name = "." + path.filename().string() + ".tmp" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter.fetch_add(1)) + "-" + std::to_string(attempt);
    // Staying in the target's folder keeps the rename within one directory. For "out.bin" the
    // parent is empty and the name is relative too, such as ".out.bin.tmp123-0-0".
    return (path.parent_path() / name).string();
}

}  // namespace

std::optional<std::string> RefusedOutput(const std::string& path, std::span<const std::string> inputs)
{
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0)
        return std::nullopt;  // not there yet (or unreachable, which the open will say)
    // Inputs are compared before the kind of file is checked, so a clash is reported by the
    // input's name. An input that can't be examined is passed over.
    for (const std::string& input : inputs) {
        struct stat status {};
        if (::stat(input.c_str(), &status) == 0 && status.st_dev == target.st_dev && status.st_ino == target.st_ino)
            return "it is the same file as '" + input + "'";
    }
    if (S_ISDIR(target.st_mode))
        return Reason(EISDIR);
    if (!S_ISREG(target.st_mode))
        return "it is not a regular file";
    return std::nullopt;
}

OutputFile::~OutputFile() { Abandon(); }

std::optional<OutputFile::Problem> OutputFile::Open(const std::string& path, std::span<const std::string> inputs,
                                                    bool sync)
{
    // Reusing the object drops an unfinished earlier output first, even if the new path is then
    // refused.
    Abandon();
    if (const std::optional<std::string> refused = RefusedOutput(path, inputs))
        return Problem{true, *refused};
    target_ = ResolvedTarget(path);
    sync_ = sync;
    error_ = 0;
    written_ = 0;
    buffer_.clear();
    buffer_.reserve(kBlock);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temporary_ = TemporaryName(target_, attempt);
        // The mode 0666 under the umask, as for any new file.
        descriptor_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor_ >= 0 || errno != EEXIST)
            break;
    }
    if (descriptor_ < 0) {
        const int error = errno;
        // The name was not created here, so it is forgotten before Abandon could unlink it.
        temporary_.clear();
        return Problem{false, Reason(error)};
    }
    // A file that is replaced keeps its permissions.
    struct stat previous {};
    if (::stat(target_.c_str(), &previous) == 0 && S_ISREG(previous.st_mode))
        ::fchmod(descriptor_, previous.st_mode & 07777);
    return std::nullopt;
}

void OutputFile::Fail(int error)
{
    // Only the first failure is kept, as later ones often just follow from it. A zero becomes EIO,
    // since error_ == 0 means no failure.
    if (error_ == 0)
        error_ = error != 0 ? error : EIO;
}

bool OutputFile::Flush()
{
    WriteOut(buffer_.data(), buffer_.size());
    buffer_.clear();
    return error_ == 0;
}

void OutputFile::WriteOut(const char* bytes, std::size_t size)
{
    std::size_t done = 0;
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is repeated.
    while (error_ == 0 && done < size) {
        const ssize_t wrote = ::write(descriptor_, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            // A write that returns 0 sets no errno, so it is reported as a full disk rather than
            // tried for ever.
            Fail(wrote < 0 ? errno : ENOSPC);
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
}

bool OutputFile::Write(std::string_view bytes)
{
    if (descriptor_ < 0) {
        Fail(EBADF);
        return false;
    }
    written_ += bytes.size();
    // A whole block or more with nothing buffered goes out from where it
    // lies: copying it first would only cost time.
    if (buffer_.empty() && bytes.size() >= kBlock) {
        WriteOut(bytes.data(), bytes.size());
        return error_ == 0;
    }
    // Fills the buffer and flushes at each full block. With 65,000 bytes buffered and 70,000
    // arriving, 536 fill the first block, 65,536 make a second, and 3,928 stay buffered.
    while (error_ == 0 && !bytes.empty()) {
        const std::size_t room = kBlock - buffer_.size();
        const std::size_t take = bytes.size() < room ? bytes.size() : room;
        buffer_.insert(buffer_.end(), bytes.data(), bytes.data() + take);
        bytes.remove_prefix(take);
        if (buffer_.size() == kBlock)
            Flush();
    }
    return error_ == 0;
}

bool OutputFile::Write(std::span<const std::uint8_t> bytes)
{
    return Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool OutputFile::WriteNow(std::string_view bytes)
{
    if (descriptor_ < 0) {
        Fail(EBADF);
        return false;
    }
    written_ += bytes.size();
    // Buffered bytes came earlier, so they must reach the file first.
    if (!buffer_.empty())
        Flush();
    WriteOut(bytes.data(), bytes.size());
    return error_ == 0;
}

std::optional<std::string> OutputFile::Commit()
{
    if (descriptor_ < 0)
        return Reason(error_ != 0 ? error_ : EBADF);
    Flush();
    // The sync comes before the rename, so the target's name isn't given to bytes not yet forced
    // out.
    if (error_ == 0 && sync_ && ::fsync(descriptor_) != 0)
        Fail(errno);
    // A failed close can be the first word of a failed write (NFS, quotas).
    const int closed = ::close(descriptor_);
    // Cleared even when close failed, so the destructor can't close a number that may since belong
    // to another file.
    descriptor_ = -1;
    if (closed != 0)
        Fail(errno);
    if (error_ == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0)
        Fail(errno);
    if (error_ != 0) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return Reason(error_);
    }
    // After the rename this name is no longer ours, and Abandon must find nothing to unlink.
    temporary_.clear();
    return std::nullopt;
}

void OutputFile::Abandon()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
    buffer_.clear();
}

}  // namespace wyrmeld
