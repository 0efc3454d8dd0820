#pragma once

#include <string>
#include <variant>

namespace wyrmeld {

// Why an input could not be read: the strerror text, or what kind of file
// it is when it is neither a regular file nor a pipe.
struct ReadProblem {
    std::string reason;
};

// Reads the whole file into memory with one open, checking every read: a
// read error is an error, never the end of the file. Regular files and
// pipes (a FIFO, /dev/stdin from a pipe) are read; folders, devices and
// sockets are refused, since a device like /dev/zero never ends.
std::variant<std::string, ReadProblem> ReadInputFile(const std::string& path);

}  // namespace wyrmeld
