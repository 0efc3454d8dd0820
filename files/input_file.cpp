#include "files/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace wyrmeld {
namespace {

constexpr std::size_t kBlock = 64 * 1024;

// Closes the descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    int Get() const { return descriptor_; }

private:
    int descriptor_;
};

std::optional<ReadProblem> KindProblem(const struct stat& status)
{
    if (S_ISDIR(status.st_mode))
        return ReadProblem{"it is a folder"};
    if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode))
        return ReadProblem{"it is not a regular file"};
    return std::nullopt;
}

}  // namespace

std::variant<std::string, ReadProblem> ReadInputFile(const std::string& path)
{
    // What the path leads to is checked before the open, so that a device
    // is never opened; a FIFO's open then waits for its writer, as cat's does.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return ReadProblem{std::strerror(errno)};
    if (const std::optional<ReadProblem> problem = KindProblem(status))
        return *problem;
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        return ReadProblem{std::strerror(errno)};
    if (::fstat(file.Get(), &status) != 0)
        return ReadProblem{std::strerror(errno)};
    if (const std::optional<ReadProblem> problem = KindProblem(status))
        return *problem;

    // One byte more than the size, so that the read that finds the end needs
    // no larger block: a large source is held once, not twice.
    std::string text;
    if (S_ISREG(status.st_mode))
        text.reserve(static_cast<std::size_t>(status.st_size) + 1);
    for (;;) {
        const std::size_t used = text.size();
        const std::size_t room = text.capacity() > used ? text.capacity() - used : kBlock;
        text.resize(used + room);
        const ssize_t read = ::read(file.Get(), text.data() + used, room);
        if (read < 0 && errno == EINTR) {
            text.resize(used);
            continue;
        }
        if (read < 0) {
            const int error = errno;
            return ReadProblem{std::strerror(error)};
        }
        text.resize(used + static_cast<std::size_t>(read));
        if (read == 0)
            return text;
    }
}

}  // namespace wyrmeld
