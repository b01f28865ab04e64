#pragma once
// A BIFF8 record stream: records of a 2-byte identifier, a 2-byte length
// and at most 8224 bytes of data, all little-endian. The stream either
// keeps its bytes (handing them on in large pieces) or only counts them, so
// that the same code can measure a worksheet before writing it.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace qelm {

inline constexpr std::size_t MaxRecordData = 8224;

// The data of one record, built field by field.
class RecordData {
public:
    RecordData& U8(std::uint8_t v) { bytes_.push_back(v); return *this; }
    RecordData& U16(std::uint16_t v) { return U8(std::uint8_t(v)).U8(std::uint8_t(v >> 8)); }
    RecordData& U32(std::uint32_t v) { return U16(std::uint16_t(v)).U16(std::uint16_t(v >> 16)); }
    RecordData& Raw(std::span<const std::uint8_t> bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    RecordData& Zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); return *this; }
    // A short Unicode string: 1-byte character count, flags, characters.
    RecordData& ShortString(std::u16string_view text);
    // A Unicode string with a 2-byte character count.
    RecordData& String(std::u16string_view text);
    std::span<const std::uint8_t> Bytes() const { return bytes_; }
    std::vector<std::uint8_t>& Vector() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

class BiffStream {
public:
    using Sink = std::function<void(std::span<const std::uint8_t>)>;

    // Keeps the bytes; `Bytes()` gives them.
    BiffStream() = default;
    // Hands the bytes to `sink` in pieces of about a megabyte.
    explicit BiffStream(Sink sink) : sink_(std::move(sink)) {}
    // Counts the bytes without keeping them.
    static BiffStream Counter() {
        BiffStream s;
        s.counting_ = true;
        return s;
    }

    std::uint64_t Position() const { return counting_ ? counted_ : flushed_ + buf_.size(); }

    void Record(std::uint16_t id, std::span<const std::uint8_t> data);
    void Record(std::uint16_t id, const RecordData& data) { Record(id, data.Bytes()); }

    // LABELSST: a cell showing shared string `isst`.
    void LabelSst(std::uint16_t row, std::uint16_t col, std::uint16_t xf, std::uint32_t isst);
    // BLANK or MULBLANK: `count` empty cells with format `xf` from `col` on.
    void Blanks(std::uint16_t row, std::uint16_t col, std::uint16_t count, std::uint16_t xf);

    // Hands on what is left; the stream's bytes, for a stream that keeps them.
    void Flush();
    const std::vector<std::uint8_t>& Bytes() const { return buf_; }

private:
    // A record of 16-bit fields, written straight into the buffer: the cell
    // records come by the million and skip RecordData.
    void Words(std::uint16_t id, std::initializer_list<std::uint16_t> words);
    void Put16(std::uint16_t v) {
        buf_.push_back(std::uint8_t(v));
        buf_.push_back(std::uint8_t(v >> 8));
    }
    void MaybeFlush() {
        if (sink_ && buf_.size() >= (1u << 20)) Flush();
    }

    Sink sink_;
    bool counting_ = false;
    std::uint64_t counted_ = 0;
    std::uint64_t flushed_ = 0;
    std::vector<std::uint8_t> buf_;
};

// Writes an SST record holding `strings` (each stored as count, flags,
// characters), continued in CONTINUE records as needed: a string's count
// and flags never split, characters split only between whole characters,
// and a continued string repeats its flags byte at the start of the
// CONTINUE record. Returns, for every `bucket`-th string, its stream
// position and its offset in the record holding it (header included), as
// EXTSST wants them.
struct SstBucket {
    std::uint32_t streamPos;
    std::uint16_t recordOffset;
};
// `stored` holds the `count` strings one after another.
std::vector<SstBucket> WriteSst(BiffStream& out, std::size_t count, std::span<const std::uint8_t> stored,
                                std::uint32_t totalRefs, std::size_t bucket);

}  // namespace qelm
