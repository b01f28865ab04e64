#pragma once
// A zip archive written front to back in one pass, the container of an xlsx
// workbook. Each entry is a local header (sizes and checksum left zero, bit 3
// set), its deflated bytes, then a data descriptor with the checksum and the
// sizes, known only once the bytes are written. The central directory at the
// end repeats every entry with its sizes and offset. When an entry's sizes
// or offset, the directory's size or offset, or the number of entries pass
// what the classic 32-bit (16-bit for the count) fields hold, the ZIP64
// forms take their place: 64-bit sizes in that entry's data descriptor, a
// ZIP64 extra field in its central directory header, and the ZIP64 end of
// central directory record with its locator before the classic one.
//
// Memory: per entry its name and three numbers, never its bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "AtomicFile.h"

namespace qelm {

class ZipArchive {
public:
    // Sizes and offsets from this on take the ZIP64 forms.
    static constexpr std::uint64_t Zip64Limit = 0xFFFFFFFF;

    // The archive goes into `file` (a fresh temporary). `zip64From` is lower
    // only in tests, to check the ZIP64 forms without writing 4 GiB.
    explicit ZipArchive(AtomicFile& file, std::uint64_t zip64From = Zip64Limit);
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // An entry (UTF-8 name) whose deflated bytes follow through Write().
    void BeginEntry(std::string name);
    void Write(std::string_view deflated);
    // The entry ends: `crc` (CRC-32 of the uncompressed bytes) and
    // `uncompressed` go into its data descriptor.
    void EndEntry(std::uint32_t crc, std::uint64_t uncompressed);
    // Writes the central directory and the end records, then every byte
    // still buffered. The file is left for the caller to commit.
    void Finish();

private:
    struct Entry {
        std::string Name;
        std::uint64_t Offset = 0;  // of its local header
        std::uint64_t Compressed = 0, Uncompressed = 0;
        std::uint32_t Crc = 0;
    };
    bool NeedsZip64(const Entry& e) const;
    void Flush();

    AtomicFile& file_;
    std::uint64_t zip64From_;
    std::string buffer_;
    std::uint64_t offset_ = 0;  // bytes written so far, the buffer's included
    std::vector<Entry> entries_;
    bool open_ = false;
};

}  // namespace qelm
