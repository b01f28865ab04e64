#pragma once
// The output buffer of qelmdump: everything a command prints to standard
// output goes through one buffer that is written out in large pieces, each
// write checked. A write error ends the run with one line ("writing the
// output: REASON") and exit status 1; a broken pipe under the default SIGPIPE
// ends it quietly, as the signal does.
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace qelm::cli {

class Output {
public:
    // Written out once this much is gathered.
    static constexpr std::size_t FlushAt = std::size_t{1} << 20;

    explicit Output(int fd);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void Put(std::string_view s) {
        if (s.size() > capacity_ - used_) return PutLarge(s);
        std::memcpy(buf_.get() + used_, s.data(), s.size());
        Advance(s.size());
    }
    void Put(char c) {
        if (used_ == capacity_) Flush();
        buf_[used_] = c;
        Advance(1);
    }
    // Room for `bytes` bytes at the end of the buffer: write into it, then
    // Commit the end of what was written.
    char* Room(std::size_t bytes) {
        if (bytes > capacity_ - used_) MakeRoom(bytes);
        return buf_.get() + used_;
    }
    void Commit(char* end) { Advance(static_cast<std::size_t>(end - (buf_.get() + used_))); }

    // Writes out everything gathered; throws on a write error.
    void Flush();

private:
    void Advance(std::size_t bytes) {
        used_ += bytes;
        if (used_ >= FlushAt) Flush();
    }
    void PutLarge(std::string_view s);
    void MakeRoom(std::size_t bytes);

    int fd_;
    std::unique_ptr<char[]> buf_;
    std::size_t capacity_;
    std::size_t used_ = 0;
};

// The buffer of standard output, shared by every command.
Output& StandardOutput();

}  // namespace qelm::cli
