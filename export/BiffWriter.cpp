/*
 * Builds BIFF8 record bytes. RecordData assembles one record's fields; a string is stored one byte
 * per character when every unit fits in a byte, and two bytes per character otherwise. BiffStream
 * either appends each record's 4-byte header and data to a buffer, handing the buffer to its sink
 * once a megabyte collects, or, as a counter, only adds up sizes. WriteSst spreads packed shared
 * strings over an SST record and its CONTINUE records, returning the positions EXTSST needs.
 */
#include "BiffWriter.h"

#include <algorithm>
#include <stdexcept>

namespace qelm {

namespace {

constexpr std::uint16_t SstId = 0x00FC;
constexpr std::uint16_t ContinueId = 0x003C;

// One unit above 0xFF, such as U+0416, puts the whole string in the two-byte form.
bool IsWide(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
}

void PutChars(std::vector<std::uint8_t>& out, std::u16string_view text, bool wide) {
    for (char16_t c : text) {
        out.push_back(std::uint8_t(c));
        if (wide) out.push_back(std::uint8_t(c >> 8));
    }
}

}  // namespace

RecordData& RecordData::ShortString(std::u16string_view text) {
    if (text.size() > 255) throw std::length_error("short string longer than 255 characters");
    const bool wide = IsWide(text);
    U8(std::uint8_t(text.size())).U8(wide ? 1 : 0);
    PutChars(bytes_, text, wide);
    return *this;
}

RecordData& RecordData::String(std::u16string_view text) {
    if (text.size() > 0xFFFF) throw std::length_error("string longer than 65535 characters");
    const bool wide = IsWide(text);
    U16(std::uint16_t(text.size())).U8(wide ? 1 : 0);
    PutChars(bytes_, text, wide);
    return *this;
}

void BiffStream::Record(std::uint16_t id, std::span<const std::uint8_t> data) {
    // The size check comes before the counting branch, so a measuring pass fails wherever a
    // writing pass would.
    if (data.size() > MaxRecordData) throw std::length_error("BIFF record longer than 8224 bytes");
    if (counting_) {
        counted_ += 4 + data.size();
        return;
    }
    Put16(id);
    Put16(std::uint16_t(data.size()));
    buf_.insert(buf_.end(), data.begin(), data.end());
    MaybeFlush();
}

void BiffStream::Words(std::uint16_t id, std::initializer_list<std::uint16_t> words) {
    const auto size = static_cast<std::uint16_t>(2 * words.size());
    if (counting_) {
        counted_ += 4 + size;
        return;
    }
    Put16(id);
    Put16(size);
    for (std::uint16_t w : words) Put16(w);
    MaybeFlush();
}

void BiffStream::LabelSst(std::uint16_t row, std::uint16_t col, std::uint16_t xf, std::uint32_t isst) {
    // The 32-bit string index goes out as two 16-bit words, low half first.
    Words(0x00FD, {row, col, xf, std::uint16_t(isst), std::uint16_t(isst >> 16)});
}

void BiffStream::Blanks(std::uint16_t row, std::uint16_t col, std::uint16_t count, std::uint16_t xf) {
    if (count == 0) return;
    if (count == 1) {
        Words(0x0201, {row, col, xf});  // BLANK
        return;
    }
    // MULBLANK: row, first column, one format per cell, last column.
    const std::size_t size = 6 + 2 * std::size_t(count);
    // Example: 4 cells need 6 + 8 = 14 bytes; 4109 cells reach exactly 8224, and one more is
    // refused.
    if (size > MaxRecordData) throw std::length_error("MULBLANK longer than 8224 bytes");
    if (counting_) {
        counted_ += 4 + size;
        return;
    }
    Put16(0x00BE);
    Put16(std::uint16_t(size));
    Put16(row);
    Put16(col);
    for (std::uint16_t i = 0; i < count; ++i) Put16(xf);
    // The last column is inclusive: column 3 with count 4 ends at column 6.
    Put16(std::uint16_t(col + count - 1));
    MaybeFlush();
}

void BiffStream::Flush() {
    if (!sink_ || buf_.empty()) return;
    sink_(buf_);
    flushed_ += buf_.size();
    buf_.clear();
}

std::vector<SstBucket> WriteSst(BiffStream& out, std::size_t count, std::span<const std::uint8_t> stored,
                                std::uint32_t totalRefs, std::size_t bucket) {
    std::vector<SstBucket> buckets;
    RecordData rec;
    std::uint16_t id = SstId;
    std::uint64_t recordStart = out.Position();  // of the current record's header
    auto& bytes = rec.Vector();
    rec.U32(totalRefs).U32(std::uint32_t(count));
    // Writes what is built so far (the SST first, CONTINUEs after) and notes where the next
    // record's header lies before any CONTINUE data follows.
    const auto startContinue = [&] {
        out.Record(id, rec);
        recordStart = out.Position();
        id = ContinueId;
        bytes.clear();
    };

    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // A stored string is a little-endian 2-byte character count, then a flags byte whose bit 0
        // selects two-byte characters, then the characters; input cut short throws.
        if (stored.size() - at < 3) throw std::logic_error("shared strings cut short");
        const std::size_t chars = std::size_t(stored[at]) | (std::size_t(stored[at + 1]) << 8);
        const std::size_t charSize = (stored[at + 2] & 1) ? 2 : 1;
        if ((stored.size() - at - 3) / charSize < chars) throw std::logic_error("shared strings cut short");
        const auto s = stored.subspan(at, 3 + chars * charSize);
        at += s.size();
        // The count and flags go together with at least one character.
        const std::size_t head = 3 + (chars > 0 ? charSize : 0);
        // Example: with 8222 bytes used, a one-byte string needs 4, so it starts a new CONTINUE.
        if (MaxRecordData - bytes.size() < head) startContinue();
        if (i % bucket == 0) {
            // The offset counts the 4-byte record header, and recordStart is the stream position
            // of that header.
            const std::uint64_t offset = 4 + bytes.size();
            buckets.push_back({std::uint32_t(recordStart + offset), std::uint16_t(offset)});
        }
        bytes.insert(bytes.end(), s.begin(), s.begin() + 3);
        std::size_t done = 3;
        while (done < s.size()) {
            // Room is rounded down to whole characters: with 8221 bytes used and two-byte
            // characters, 2 bytes are taken, never 3.
            const std::size_t room = (MaxRecordData - bytes.size()) / charSize * charSize;
            const std::size_t take = std::min(room, s.size() - done);
            bytes.insert(bytes.end(), s.begin() + std::ptrdiff_t(done), s.begin() + std::ptrdiff_t(done + take));
            done += take;
            if (done < s.size()) {
                startContinue();
                bytes.push_back(s[2]);  // the rest keeps the string's form
            }
        }
    }
    // The last record is written even when short; with count 0 it is an SST of just its 8 bytes of
    // counts.
    out.Record(id, rec);
    return buckets;
}

}  // namespace qelm
