#include "PageImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <utility>

#include "FileError.h"

namespace qelm {

namespace {

// Closes a file descriptor on every way out.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

PageList::PageList(FileBuffer buffer, FileIdentity source, SourceFacts facts)
    : buffer_(std::move(buffer)), source_(source), facts_(facts) {
    const std::size_t n = buffer_.size() / PageSize;  // a trailing partial page is ignored
    pages_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::span<const std::uint8_t, PageSize> data(buffer_.data() + i * PageSize, PageSize);
        pages_.push_back(PageRec{static_cast<std::int32_t>(i * PageSize),
                                 LoadI32(data, PageHeader::ObjectId), data});
    }
    byObject_.resize(n);
    for (std::size_t i = 0; i < n; ++i) byObject_[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(byObject_.begin(), byObject_.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return pages_[a].ObjectId < pages_[b].ObjectId; });
}

std::span<const std::uint32_t> PageList::PagesOf(std::int32_t objectId) const {
    const auto first = std::partition_point(byObject_.begin(), byObject_.end(),
                                            [&](std::uint32_t i) { return pages_[i].ObjectId < objectId; });
    const auto last = std::partition_point(first, byObject_.end(),
                                           [&](std::uint32_t i) { return pages_[i].ObjectId == objectId; });
    return {first, last};
}

namespace {

[[noreturn]] void TooLarge(const std::string& path, std::uint64_t size, bool atLeast) {
    throw FileError("Cannot open file", path,
                    "The file is " + std::string(atLeast ? "at least " : "") + std::to_string(size) +
                        " bytes long; files of 2 GiB (2147483648 bytes) or more are not supported.");
}

// Bytes read at a time: each block is hashed right after its read, while it
// is still in the processor's cache.
constexpr std::size_t ReadBlock = std::size_t{1} << 20;

// Reads a regular file of known size whole, hashing it on the way.
FileBuffer ReadKnownSize(int fd, const std::string& path, std::uint64_t size, Sha256& hash) {
    if (size >= MaxFileSize) TooLarge(path, size, false);
    FileBuffer buffer(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, buffer.data() + done, std::min<std::size_t>(size - done, ReadBlock));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw FileError("Cannot read file", path, errno);
        }
        if (got == 0)
            throw FileError("Cannot read file", path,
                            "It ended after " + std::to_string(done) + " of " + std::to_string(size) + " bytes.");
        hash.Update({buffer.data() + done, static_cast<std::size_t>(got)});
        done += static_cast<std::size_t>(got);
    }
    return buffer;
}

// Reads a stream (a pipe on standard input) until its end, within the same
// size limit as a file.
FileBuffer ReadToEnd(int fd, const std::string& path, Sha256& hash) {
    constexpr std::size_t Chunk = std::size_t{1} << 20;
    FileBuffer buffer;
    std::size_t done = 0;
    for (;;) {
        if (done >= MaxFileSize) TooLarge(path, done, true);
        buffer.resize(done + Chunk);
        const ssize_t got = ::read(fd, buffer.data() + done, Chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw FileError("Cannot read file", path, errno);
        }
        if (got == 0) break;
        hash.Update({buffer.data() + done, static_cast<std::size_t>(got)});
        done += static_cast<std::size_t>(got);
    }
    buffer.resize(done);
    return buffer;
}

FileIdentity IdentityOf(const struct stat& st) {
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

SourceFacts FactsOf(const struct stat* st, Sha256& hash) {
    SourceFacts facts;
    if (st) {
        facts.HasModified = true;
        facts.ModifiedSeconds = st->st_mtim.tv_sec;
        facts.ModifiedNanoseconds = st->st_mtim.tv_nsec;
    }
    facts.Digest = hash.Finish();
    return facts;
}

}  // namespace

void LoadPages(PageList& pages, const std::string& path) {
    Sha256 hash;
    if (path == StandardInputPath) {
        struct stat st {};
        if (::fstat(STDIN_FILENO, &st) != 0) throw FileError("Cannot read file", path, errno);
        if (S_ISREG(st.st_mode)) {
            // Redirected from a file: its size is known, and it is the database.
            const off_t at = std::clamp<off_t>(::lseek(STDIN_FILENO, 0, SEEK_CUR), 0, st.st_size);
            FileBuffer bytes = ReadKnownSize(STDIN_FILENO, path, static_cast<std::uint64_t>(st.st_size - at), hash);
            pages = PageList(std::move(bytes), IdentityOf(st), FactsOf(&st, hash));
        } else if (S_ISDIR(st.st_mode)) {
            throw FileError("Cannot read file", path, EISDIR);
        } else {
            FileBuffer bytes = ReadToEnd(STDIN_FILENO, path, hash);
            pages = PageList(std::move(bytes), {}, FactsOf(nullptr, hash));
        }
        return;
    }
    // Opened without blocking, so that a FIFO with no writer cannot hang the
    // open; anything but a regular file is then refused.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) throw FileError("Cannot open file", path, errno);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) throw FileError("Cannot read file", path, errno);
    if (S_ISDIR(st.st_mode)) throw FileError("Cannot read file", path, EISDIR);
    if (!S_ISREG(st.st_mode)) throw FileError("Cannot open file", path, "It is not a regular file.");
    // Back to blocking reads: a file on a slow share may return EAGAIN otherwise.
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    FileBuffer bytes = ReadKnownSize(file.get(), path, static_cast<std::uint64_t>(st.st_size), hash);
    pages = PageList(std::move(bytes), IdentityOf(st), FactsOf(&st, hash));
}

}  // namespace qelm
