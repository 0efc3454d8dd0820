/*
 * Connects a language server to an editor through the process's standard input and output. The
 * command settles on a dictionary, loads a compiler from it, and wraps both descriptors in one
 * stream buffer that an input and an output stream share. Written bytes collect in that buffer
 * until it is full, is flushed, needs more input or is destroyed. The server's return value
 * becomes the exit status.
 */
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/data_files.h"
#include "compiler/compiler.h"
#include "lsp/language_server.h"

namespace wyrmeld::cli {
namespace {

constexpr const char* kLspUsage = "usage: wyrmeld lsp [--dictionary FILE]\n"
                                  "\n"
                                  "Serves an editor as a language server for robot sources (.dna), over\n"
                                  "standard input and output: diagnostics and warnings, hover documentation,\n"
                                  "go to a label's definition, completion, the labels as symbols and semantic\n"
                                  "highlighting. The editor starts it; it ends when the editor says exit.\n"
                                  "\n"
                                  "options:\n"
                                  "  --dictionary FILE   command dictionary (default: Tavrin10.GOD in the working\n"
                                  "                      directory, else the installed copy)\n"
                                  "  -h, --help          show this help\n"
                                  "\n"
                                  "exit status: 0 after the editor's shutdown and exit, 1 when its input ended\n"
                                  "or it exited without shutdown, 2 bad usage or no dictionary\n";

// The standard input and output as one stream buffer over their file
// descriptors. Only this command talks through streams; the standard stream
// objects of <iostream> would be set up at the start of every command.
// Whatever was written goes out before the buffer waits for input, as with
// the standard input tied to the standard output.
class DescriptorBuffer final : public std::streambuf {
public:
    // The descriptors are borrowed: nothing here closes them. The read area is left empty, so the
    // first read goes to underflow.
    DescriptorBuffer(int input, int output) : input_(input), output_(output)
    {
        setp(outgoing_.data(), outgoing_.data() + outgoing_.size());
    }
    // A copy would hold pointers into the other object's arrays and would send the same pending
    // output a second time.
    DescriptorBuffer(const DescriptorBuffer&) = delete;
    DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;
    // Sends what is still pending at the end; a failure here can no longer be reported.
    ~DescriptorBuffer() override { sync(); }

protected:
    // Called when all bytes read so far have been used up, so the whole incoming array may be
    // overwritten. The flush comes first because the editor may be waiting for an answer before it
    // sends more; without it both sides could wait forever. If the flush fails, the input is
    // treated as ended.
    int_type underflow() override
    {
        if (sync() != 0)
            return traits_type::eof();
        ssize_t got = 0;
        // read returns as soon as some bytes are there, so a short message is passed on without
        // waiting for a full array. A call interrupted by a signal is repeated and not taken for
        // an error.
        do {
            got = ::read(input_, incoming_.data(), incoming_.size());
        } while (got < 0 && errno == EINTR);
        if (got <= 0)
            return traits_type::eof();
        setg(incoming_.data(), incoming_.data(), incoming_.data() + got);
        // The conversion goes through unsigned char, so a byte of 0xFF comes back as 255 and is
        // not mistaken for the end of input.
        return traits_type::to_int_type(*gptr());
    }

    // Called when the write area is full. Emptying it makes room, and the character that did not
    // fit becomes the first of the new area. An eof argument carries no character and asks for the
    // flush alone; not_eof then turns it into another value, since returning eof would mean
    // failure.
    int_type overflow(int_type character) override
    {
        if (sync() != 0)
            return traits_type::eof();
        if (!traits_type::eq_int_type(character, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(character);
            pbump(1);
        }
        return traits_type::not_eof(character);
    }

    int sync() override
    {
        const char* at = pbase();
        while (at < pptr()) {
            // write may take less than it was given: with 100 bytes pending and 60 taken, the next
            // turn sends the remaining 40.
            const ssize_t wrote = ::write(output_, at, static_cast<std::size_t>(pptr() - at));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                return -1;
            at += wrote;
        }
        // All pending bytes are out, so the area starts again from the front with its full size.
        setp(outgoing_.data(), outgoing_.data() + outgoing_.size());
        return 0;
    }

private:
    int input_;
    int output_;
    std::array<char, 64 * 1024> incoming_{};
    std::array<char, 64 * 1024> outgoing_{};
};

}  // namespace

int RunLsp(std::span<const std::string_view> args)
{
    std::optional<std::string> dictionaryOption;
    Arguments arguments("lsp", args);
    while (arguments.Next()) {
        const std::string_view arg = arguments.Word();
        if (arg == "-h" || arg == "--help") {
            std::fputs(kLspUsage, stdout);
            return kDone;
        }
        if (arg == "--dictionary") {
            dictionaryOption = arguments.Value();
            if (!dictionaryOption)
                return arguments.UsageError("--dictionary needs a file name");
            continue;
        }
        // This command takes no operands, so a stray file name is refused and not silently
        // ignored.
        if (arguments.IsOperand())
            return arguments.UsageError("unexpected operand '" + std::string(arg) + "'");
        return arguments.UsageError("unknown option '" + std::string(arg) + "'");
    }
    const std::optional<std::string> dictionary = FindDataFile(kDictionaryFileName, dictionaryOption);
    if (!dictionary) {
        if (dictionaryOption)
            std::fprintf(stderr, "wyrmeld lsp: cannot read dictionary '%s'\n", dictionaryOption->c_str());
        else
            std::fprintf(stderr, "wyrmeld lsp: dictionary '%.*s' not found\n",
                         static_cast<int>(kDictionaryFileName.size()), kDictionaryFileName.data());
        return kBadUsage;
    }
    const Compiler compiler(*dictionary);
    // Two buffers of 64 KiB: too large for the stack of every command.
    const auto buffer = std::make_unique<DescriptorBuffer>(STDIN_FILENO, STDOUT_FILENO);
    // Sharing one buffer is what makes a read on one stream flush what was written to the other.
    // The streams are declared after the buffer, so they are destroyed before it, and the buffer's
    // destructor then sends any output left when the server returns.
    std::istream in(buffer.get());
    std::ostream out(buffer.get());
    return lsp::RunLanguageServer(in, out, compiler);
}

}  // namespace wyrmeld::cli
