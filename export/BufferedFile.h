#pragma once
// An output file filled through a buffer: the text exports append small
// pieces (a number, a separator) straight into it, and it goes to the
// temporary file in large writes.
#include <string>
#include <string_view>

#include "AtomicFile.h"

namespace qelm {

class BufferedFile {
public:
    BufferedFile(std::string path, const OutputOptions& options) : file_(std::move(path), options) {
        buffer_.reserve(FlushAt + FlushAt / 4);
    }

    // The buffer; append to it, then call Written().
    std::string& Buffer() { return buffer_; }
    void Written() {
        if (buffer_.size() >= FlushAt) Flush();
    }
    void Append(std::string_view text) {
        buffer_ += text;
        Written();
    }
    void Flush() {
        file_.Write(buffer_);
        buffer_.clear();
    }
    // Writes what is left and renames the file into place.
    void Commit() {
        Flush();
        file_.Commit();
    }
    const std::string& Path() const { return file_.Path(); }

private:
    static constexpr std::size_t FlushAt = std::size_t(1) << 20;
    AtomicFile file_;
    std::string buffer_;
};

}  // namespace qelm
