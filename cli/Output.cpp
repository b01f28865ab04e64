#include "Output.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "FileError.h"

namespace qelm::cli {

namespace {

// Some room past the threshold, so that a cell seldom needs a flush first.
constexpr std::size_t Capacity = Output::FlushAt + (std::size_t{64} << 10);

void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("writing the output: " + SystemReason(errno));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

Output::Output(int fd) : fd_(fd), buf_(std::make_unique_for_overwrite<char[]>(Capacity)), capacity_(Capacity) {}

void Output::Flush() {
    const std::size_t size = used_;
    used_ = 0;  // after an error nothing more is written
    WriteAll(fd_, buf_.get(), size);
}

void Output::PutLarge(std::string_view s) {
    Flush();
    if (s.size() >= FlushAt) {
        WriteAll(fd_, s.data(), s.size());
        return;
    }
    std::memcpy(buf_.get(), s.data(), s.size());
    Advance(s.size());
}

void Output::MakeRoom(std::size_t bytes) {
    Flush();
    if (bytes <= capacity_) return;
    // A cell larger than the buffer: the buffer grows to hold it.
    buf_ = std::make_unique_for_overwrite<char[]>(bytes);
    capacity_ = bytes;
}

Output& StandardOutput() {
    static Output out(STDOUT_FILENO);
    return out;
}

}  // namespace qelm::cli
