#include "ZipArchive.h"

#include <algorithm>
#include <stdexcept>

namespace qelm {

namespace {

// Record signatures and the fields the writer sets.
constexpr std::uint32_t LocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t DataDescriptorSignature = 0x08074b50;
constexpr std::uint32_t CentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t Zip64EndSignature = 0x06064b50;
constexpr std::uint32_t Zip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t EndSignature = 0x06054b50;
constexpr std::uint16_t Zip64ExtraTag = 0x0001;
// Bit 3: sizes and checksum in the data descriptor; bit 11: UTF-8 names.
constexpr std::uint16_t Flags = (1u << 3) | (1u << 11);
constexpr std::uint16_t MethodDeflate = 8;
constexpr std::uint16_t VersionDeflate = 20;  // 2.0: deflate, folders
constexpr std::uint16_t VersionZip64 = 45;    // 4.5: ZIP64
constexpr std::uint16_t MadeByUnix = 3 << 8;
// 1980-01-01 00:00 in MS-DOS form: the parts carry no time of their own (the
// workbook file has the file system's), so equal exports give equal bytes.
constexpr std::uint16_t DosTime = 0;
constexpr std::uint16_t DosDate = (0 << 9) | (1 << 5) | 1;
// Regular file, rw-r--r--, in the high half of the external attributes.
constexpr std::uint32_t UnixFileAttributes = 0100644u << 16;
constexpr std::uint32_t Max32 = 0xFFFFFFFFu;
constexpr std::uint16_t Max16 = 0xFFFFu;
constexpr std::size_t FlushAt = std::size_t(1) << 20;

void Put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
std::uint32_t Clamp32(std::uint64_t v, bool zip64) { return zip64 ? Max32 : static_cast<std::uint32_t>(v); }

}  // namespace

ZipArchive::ZipArchive(AtomicFile& file, std::uint64_t zip64From) : file_(file), zip64From_(zip64From) {
    buffer_.reserve(FlushAt + FlushAt / 4);
}

bool ZipArchive::NeedsZip64(const Entry& e) const {
    return e.Compressed >= zip64From_ || e.Uncompressed >= zip64From_ || e.Offset >= zip64From_;
}

void ZipArchive::BeginEntry(std::string name) {
    if (open_) throw std::logic_error("a zip entry begins before the last one ended");
    if (name.size() > Max16) throw std::length_error("a zip entry's name is too long");
    open_ = true;
    Entry& e = entries_.emplace_back();
    e.Offset = offset_;
    e.Name = std::move(name);
    const std::size_t at = buffer_.size();
    Put32(buffer_, LocalHeaderSignature);
    Put16(buffer_, VersionDeflate);
    Put16(buffer_, Flags);
    Put16(buffer_, MethodDeflate);
    Put16(buffer_, DosTime);
    Put16(buffer_, DosDate);
    Put32(buffer_, 0);  // checksum and sizes: in the data descriptor
    Put32(buffer_, 0);
    Put32(buffer_, 0);
    Put16(buffer_, static_cast<std::uint16_t>(e.Name.size()));
    Put16(buffer_, 0);  // no extra field
    buffer_ += e.Name;
    offset_ += buffer_.size() - at;
}

void ZipArchive::Write(std::string_view deflated) {
    entries_.back().Compressed += deflated.size();
    offset_ += deflated.size();
    if (buffer_.size() + deflated.size() > FlushAt) Flush();
    if (deflated.size() >= FlushAt) file_.Write(deflated);
    else buffer_ += deflated;
}

void ZipArchive::EndEntry(std::uint32_t crc, std::uint64_t uncompressed) {
    Entry& e = entries_.back();
    e.Crc = crc;
    e.Uncompressed = uncompressed;
    const std::size_t at = buffer_.size();
    Put32(buffer_, DataDescriptorSignature);
    Put32(buffer_, crc);
    // 64-bit sizes exactly when the central directory gives the entry a
    // ZIP64 extra field, as readers that check the descriptor expect.
    if (NeedsZip64(e)) {
        Put64(buffer_, e.Compressed);
        Put64(buffer_, e.Uncompressed);
    } else {
        Put32(buffer_, static_cast<std::uint32_t>(e.Compressed));
        Put32(buffer_, static_cast<std::uint32_t>(e.Uncompressed));
    }
    offset_ += buffer_.size() - at;
    open_ = false;
    if (buffer_.size() >= FlushAt) Flush();
}

void ZipArchive::Finish() {
    if (open_) throw std::logic_error("the zip archive ends inside an entry");
    const std::uint64_t directoryOffset = offset_;
    std::uint64_t directorySize = 0;
    for (const Entry& e : entries_) {
        const std::size_t at = buffer_.size();
        const bool zip64 = NeedsZip64(e);
        Put32(buffer_, CentralHeaderSignature);
        Put16(buffer_, MadeByUnix | VersionZip64);
        Put16(buffer_, zip64 ? VersionZip64 : VersionDeflate);
        Put16(buffer_, Flags);
        Put16(buffer_, MethodDeflate);
        Put16(buffer_, DosTime);
        Put16(buffer_, DosDate);
        Put32(buffer_, e.Crc);
        Put32(buffer_, Clamp32(e.Compressed, zip64));
        Put32(buffer_, Clamp32(e.Uncompressed, zip64));
        Put16(buffer_, static_cast<std::uint16_t>(e.Name.size()));
        Put16(buffer_, zip64 ? 4 + 24 : 0);  // extra field: tag, size, three 64-bit values
        Put16(buffer_, 0);                   // no comment
        Put16(buffer_, 0);                   // disk 0
        Put16(buffer_, 0);                   // internal attributes
        Put32(buffer_, UnixFileAttributes);
        Put32(buffer_, Clamp32(e.Offset, zip64));
        buffer_ += e.Name;
        if (zip64) {
            // All three in the order the format fixes, since all three
            // classic fields say 0xFFFFFFFF.
            Put16(buffer_, Zip64ExtraTag);
            Put16(buffer_, 24);
            Put64(buffer_, e.Uncompressed);
            Put64(buffer_, e.Compressed);
            Put64(buffer_, e.Offset);
        }
        directorySize += buffer_.size() - at;
        offset_ += buffer_.size() - at;
        if (buffer_.size() >= FlushAt) Flush();
    }
    const std::uint64_t count = entries_.size();
    const bool zip64End =
        count >= std::min<std::uint64_t>(Max16, zip64From_) || directorySize >= zip64From_ || directoryOffset >= zip64From_;
    if (zip64End) {
        const std::uint64_t endOffset = offset_;
        Put32(buffer_, Zip64EndSignature);
        Put64(buffer_, 44);  // the record's size after this field
        Put16(buffer_, MadeByUnix | VersionZip64);
        Put16(buffer_, VersionZip64);
        Put32(buffer_, 0);  // this disk
        Put32(buffer_, 0);  // the directory's disk
        Put64(buffer_, count);
        Put64(buffer_, count);
        Put64(buffer_, directorySize);
        Put64(buffer_, directoryOffset);
        Put32(buffer_, Zip64LocatorSignature);
        Put32(buffer_, 0);  // the disk of the ZIP64 end record
        Put64(buffer_, endOffset);
        Put32(buffer_, 1);  // disks in all
    }
    Put32(buffer_, EndSignature);
    Put16(buffer_, 0);
    Put16(buffer_, 0);
    Put16(buffer_, zip64End ? Max16 : static_cast<std::uint16_t>(count));
    Put16(buffer_, zip64End ? Max16 : static_cast<std::uint16_t>(count));
    Put32(buffer_, Clamp32(directorySize, zip64End));
    Put32(buffer_, Clamp32(directoryOffset, zip64End));
    Put16(buffer_, 0);  // no comment
    Flush();
}

void ZipArchive::Flush() {
    if (buffer_.empty()) return;
    file_.Write(std::string_view(buffer_));
    buffer_.clear();
}

}  // namespace qelm
