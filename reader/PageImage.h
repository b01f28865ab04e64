#pragma once
// The page image: one database file held in memory as 8192-byte pages.
// The file's bytes live in one buffer owned by `PageList`; each `PageRec`
// is a view of its 8192 bytes in that buffer, so nothing is copied twice.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "LittleEndian.h"
#include "LargeArray.h"
#include "Sha256.h"

namespace qelm {

inline constexpr std::size_t PageSize = 8192;

// Page header, the first 32 bytes of every page.
namespace PageHeader {
inline constexpr std::size_t PageAddress = 0;  // int32: the page's own address
inline constexpr std::size_t RecordCount = 20; // uint32: records in a record page
inline constexpr std::size_t PageKind = 26;    // int16: -1 marks a record page
inline constexpr std::size_t ObjectId = 28;    // int32: object the page belongs to
inline constexpr std::size_t Size = 32;        // the body starts here
}  // namespace PageHeader

inline constexpr std::int16_t RecordPageKind = -1;

struct PageRec {
    std::int32_t Offset = 0;
    std::int32_t ObjectId = 0;
    std::span<const std::uint8_t, PageSize> Data;

    std::int32_t PageAddress() const { return LoadI32(Data, PageHeader::PageAddress); }
    std::uint32_t RecordCount() const { return LoadU32(Data, PageHeader::RecordCount); }
    std::int16_t PageKind() const { return LoadI16(Data, PageHeader::PageKind); }
};

// The memory that holds a whole file: one mapping advised for huge pages,
// which makes the first touch of a large buffer many times cheaper.
using FileBuffer = LargeArray<std::uint8_t>;

// Which file the pages came from (device and inode), so that no output can
// ever be written over the database being read, whatever path leads there.
struct FileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    bool Known = false;

    bool Same(std::uint64_t device, std::uint64_t inode) const { return Known && device == Device && inode == Inode; }
};

// What proves which bytes were read: the file's modification time as the
// system gave it when it was opened, and the SHA-256 of the bytes read,
// computed block by block as they were read.
struct SourceFacts {
    bool HasModified = false;       // false for a pipe on standard input
    std::int64_t ModifiedSeconds = 0;  // since 1970-01-01 UTC
    std::int64_t ModifiedNanoseconds = 0;
    Sha256Digest Digest{};
};

// `Pages`: the ordered list of pages; entry i is page i of the file.
class PageList {
public:
    PageList() = default;
    explicit PageList(FileBuffer buffer, FileIdentity source = {}, SourceFacts facts = {});

    const FileIdentity& Source() const { return source_; }
    const SourceFacts& Facts() const { return facts_; }
    // Bytes of the file, the ones after the last whole page included.
    std::uint64_t FileSize() const { return buffer_.size(); }

    std::size_t size() const { return pages_.size(); }
    bool empty() const { return pages_.empty(); }
    const PageRec& operator[](std::size_t i) const { return pages_[i]; }
    auto begin() const { return pages_.begin(); }
    auto end() const { return pages_.end(); }

    // The positions in the list of the pages of object `objectId`, in file
    // order: what a table's records and long texts are looked for in, so
    // that going through every table costs the pages once, not once a table.
    std::span<const std::uint32_t> PagesOf(std::int32_t objectId) const;

private:
    FileBuffer buffer_;
    std::vector<PageRec> pages_;
    std::vector<std::uint32_t> byObject_;  // positions, by object id, then in file order
    FileIdentity source_;
    SourceFacts facts_;
};

// Files must be smaller than this: page offsets are signed 32-bit numbers.
inline constexpr std::uint64_t MaxFileSize = 0x80000000ULL;

// The path that names standard input: its bytes are read until their end.
inline constexpr std::string_view StandardInputPath = "-";

// Reads the file at `path` whole and cuts it into pages. Only a regular file
// is read (a FIFO, socket or device is refused without waiting on it), or
// standard input for "-". Throws std::runtime_error naming the file and the
// reason when it cannot be opened or read, or is too large; `pages` is then
// left as it was.
void LoadPages(PageList& pages, const std::string& path);

}  // namespace qelm
