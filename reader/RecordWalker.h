#pragma once
// The byte rules of a record in one place: where each field's bytes lie (the
// encodings, the fixed name rules, long texts) and what to do where stored
// values would carry a read past the page's end. The grid's display texts and
// the typed values are two visitors of this walk, so they cannot disagree on
// which bytes make a value, and damage is reported at the one spot where the
// walk meets it.
//
// A visitor has these members, called once per field in catalog order, then
// once for the trailer:
//   Number(i, std::optional<std::uint64_t>)   byte, word: nothing when cut
//   Int(i, std::optional<std::uint64_t>)      int (FF FF FF FF is the visitor's NULL)
//   DateTime(i, std::optional<std::int64_t>, bool inRange)
//   Char(i, Bytes)                            the bytes, zeros still in
//   Wide(i, Bytes head, LongText, Bytes longUnits)   nchar, nvarchar: whole
//                                             UTF-16LE units, zeros still in
//   Var(i, Bytes head, LongText, Bytes longBytes)    varchar
//   Raw(i, Bytes)
//   Missing(i)                                nothing to go by (see below)
//   Trailer(std::optional<Bytes>)             nothing after a field ran past the page
#include <algorithm>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "Catalog.h"
#include "Database.h"
#include "LittleEndian.h"
#include "PageImage.h"
#include "RecordDecoder.h"
#include "TypedRecord.h"

namespace qelm::detail {

// The bytes of a run with every zero byte left out, appended to `out`;
// returns the OR of the bytes, which tells whether any lies above 0x7F.
inline unsigned AppendSkipZeros(std::string& out, Bytes bytes) {
    const std::size_t at = out.size();
    out.resize(at + bytes.size());
    char* p = out.data() + at;
    unsigned any = 0;
    for (const std::uint8_t b : bytes) {
        *p = static_cast<char>(b);
        p += b != 0;
        any |= b;
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
    return any;
}

// How one field is read, worked out once per table from its row.
struct FieldPlan {
    enum class Kind { Number, Int, Char, NChar, VarChar, NVarChar, DateTime, Raw } kind;
    std::int64_t n = 0;  // the field length, or the byte width of a number
    int skip = 0;        // date-time: bytes in front of the value
    bool ext = false;    // nvarchar "ext": the data area starts one byte later
};
std::vector<FieldPlan> PlanFields(const Table& table);

// Whether a varchar or nvarchar keeps its text on a long-text page.
enum class LongText : std::uint8_t { None, Found, NotFound };

// The stored date-time values that lie within the years 0001 to 9999: the
// moment (value / 65536 seconds since 1970, rounded down) from
// 0001-01-01 00:00:00 to 9999-12-31 23:59:59.
inline constexpr std::int64_t MinDateTimeSeconds = -62135596800;
inline constexpr std::int64_t MaxDateTimeSeconds = 253402300799;
inline constexpr bool DateTimeInRange(std::int64_t stored) {
    const std::int64_t seconds = stored >> 16;  // arithmetic: rounds down
    return seconds >= MinDateTimeSeconds && seconds <= MaxDateTimeSeconds;
}

// The record pages of a table and how many records each yields.
class RecordPages {
public:
    explicit RecordPages(const Table& table)
        : id_(table.ObjectId),
          stride_(static_cast<std::int64_t>(table.DataSize()) + static_cast<std::int64_t>(RecordTrailerSize)) {
        // No page yields more records than can start within its bytes; a
        // stride of 0 or less yields at most one.
        const auto room = static_cast<std::int64_t>(PageSize - PageHeader::Size);
        maxPerPage_ = stride_ > 0 ? (room + stride_ - 1) / stride_ : 1;
    }
    std::int32_t ObjectId() const { return id_; }
    std::int64_t Stride() const { return stride_; }
    // The records `page` claims: 0 unless it is a record page of the table.
    std::int64_t Claimed(const PageRec& page) const {
        if (page.ObjectId != id_ || page.PageKind() != RecordPageKind) return 0;
        return page.RecordCount();
    }
    // The records read from a page that claims `claimed`.
    std::int64_t Count(std::int64_t claimed) const { return std::min(claimed, maxPerPage_); }

private:
    std::int32_t id_;
    std::int64_t stride_;
    std::int64_t maxPerPage_;
};

// Walks the records of one table. Nothing outside a page is ever read: the
// cursor is a signed offset into the page and every read goes through the
// page's bounds.
class RecordWalker {
public:
    RecordWalker(const Database& db, const Table& table, const AnomalySink& anomaly)
        : db_(db), pages_(table), plans_(PlanFields(table)), longTexts_(db.Pages, pages_.ObjectId()),
          anomaly_(anomaly) {}

    std::size_t FieldCount() const { return plans_.size(); }

    // Every record in order: record pages in file order, records in storage
    // order. `visitor` sees each field and the trailer; `done(number)` ends
    // each record (numbered from 1). Once `stop` is requested no further
    // record is walked.
    template <typename Visitor, typename Done>
    void WalkTable(Visitor& visitor, Done&& done, const std::stop_token& stop = {}) {
        std::uint64_t number = 0;
        const PageList& pages = db_.Pages;
        for (const std::uint32_t pi : pages.PagesOf(pages_.ObjectId())) {
            const PageRec& page = pages[pi];
            const std::int64_t claimed = pages_.Claimed(page);
            if (claimed == 0) continue;
            const std::int64_t count = pages_.Count(claimed);
            pageIndex_ = pi;
            std::int64_t start = PageHeader::Size;
            for (std::int64_t k = 0; k < count; ++k, start += pages_.Stride()) {
                if (stop.stop_requested()) return;
                record_ = ++number;
                recordOffset_ = static_cast<std::uint64_t>(page.Offset) + static_cast<std::uint64_t>(start);
                Walk(page.Data, start, visitor);
                done(number);
            }
            if (claimed > count) {
                record_ = 0;
                Report(AnomalyKind::RecordCountBeyondPage, PageHeader::RecordCount, 0);
            }
        }
    }

    // Records `from` to `to` (0-based, `to` not included, both within what
    // the page yields) of the record page at `pageIndex` in the page list,
    // numbered from `firstNumber` on; nothing else of the table is read.
    template <typename Visitor, typename Done>
    void WalkPage(std::size_t pageIndex, std::int64_t from, std::int64_t to, std::uint64_t firstNumber, Visitor& visitor,
                  Done&& done) {
        const PageRec& page = db_.Pages[pageIndex];
        pageIndex_ = pageIndex;
        std::int64_t start = PageHeader::Size + from * pages_.Stride();
        for (std::int64_t k = from; k < to; ++k, start += pages_.Stride()) {
            record_ = firstNumber + static_cast<std::uint64_t>(k - from);
            recordOffset_ = static_cast<std::uint64_t>(page.Offset) + static_cast<std::uint64_t>(start);
            Walk(page.Data, start, visitor);
            done(record_);
        }
    }

    const RecordPages& Pages() const { return pages_; }
    // The record being walked (valid in `done`): the byte offset of its first
    // byte in the file, and its page's index in the page list.
    std::uint64_t RecordOffset() const { return recordOffset_; }
    std::size_t PageIndex() const { return pageIndex_; }

private:
    // One record starting at `start` (< the page's size).
    template <typename Visitor>
    void Walk(Bytes page, std::int64_t start, Visitor& v) {
        const auto size = static_cast<std::int64_t>(page.size());
        std::int64_t cur = start;
        std::size_t i = 0;
        // A field that would start at or past the page's end has no byte in
        // the page: it and every field after it are missing, and the damage
        // is reported at the record's start, a place inside the page.
        for (; i < plans_.size() && cur < size; ++i) cur += Field(plans_[i], i, page, cur, v);
        if (i < plans_.size()) {
            for (; i < plans_.size(); ++i) v.Missing(i);
            Report(AnomalyKind::RecordCut, static_cast<std::size_t>(start), plans_.size());
            v.Trailer(std::nullopt);
            return;
        }
        if (cur + static_cast<std::int64_t>(RecordTrailerSize) > size)
            Report(AnomalyKind::RecordCut, static_cast<std::size_t>(start), plans_.size());
        v.Trailer(ClampedSubspan(page, cur, RecordTrailerSize));
    }

    // Decodes field `i` at `cur` (0 <= cur < page size); returns the bytes
    // it consumes.
    template <typename Visitor>
    std::int64_t Field(const FieldPlan& p, std::size_t i, Bytes page, std::int64_t cur, Visitor& v) {
        const auto at = static_cast<std::size_t>(cur);
        const auto size = static_cast<std::int64_t>(page.size());
        using Kind = FieldPlan::Kind;
        switch (p.kind) {
            case Kind::Number: {
                const auto value = ReadUnsignedLE(page, at, static_cast<std::size_t>(p.n));
                if (!value) Report(AnomalyKind::FieldCut, at, i);
                v.Number(i, value);
                return p.n;
            }
            case Kind::Int: {
                const auto value = ReadUnsignedLE(page, at, 4);
                if (!value) Report(AnomalyKind::FieldCut, at, i);
                v.Int(i, value);
                return 4;
            }
            case Kind::DateTime: {
                const auto value = ReadUnsignedLE(page, at + static_cast<std::size_t>(p.skip), 8);
                if (!value) {
                    Report(AnomalyKind::FieldCut, at, i);
                    v.DateTime(i, std::nullopt, false);
                } else {
                    const auto stored = static_cast<std::int64_t>(*value);
                    const bool inRange = DateTimeInRange(stored);
                    if (!inRange) Report(AnomalyKind::DateOutOfRange, at, i);
                    v.DateTime(i, stored, inRange);
                }
                return p.skip + 8;
            }
            case Kind::Char:
                if (p.n < 0) return NegativeLength(i, at, v, p);
                if (cur + p.n > size) Report(AnomalyKind::FieldCut, at, i);
                v.Char(i, ClampedSubspan(page, cur, p.n));
                return p.n;
            case Kind::NChar:
                if (p.n < 0) return NegativeLength(i, at, v, p);
                if (cur + 2 * p.n > size) Report(AnomalyKind::FieldCut, at, i);
                v.Wide(i, WideUnits(page, cur, 2 * p.n), LongText::None, Bytes{});
                return 2 * p.n;
            case Kind::VarChar:
            case Kind::NVarChar:
                if (p.n < 0) return NegativeLength(i, at, v, p);
                VarText(p, i, page, cur, v);
                return p.n + 1;
            case Kind::Raw:
                if (p.n <= 0) {
                    v.Raw(i, Bytes{});
                    return 0;
                }
                if (cur + p.n > size) Report(AnomalyKind::FieldCut, at, i);
                v.Raw(i, ClampedSubspan(page, cur, p.n));
                return p.n;
        }
        return 0;
    }

    // A text field of negative length: an empty text, no byte consumed.
    template <typename Visitor>
    std::int64_t NegativeLength(std::size_t i, std::size_t at, Visitor& v, const FieldPlan& p) {
        Report(AnomalyKind::NegativeLength, at, i);
        if (p.kind == FieldPlan::Kind::Char) v.Char(i, Bytes{});
        else if (p.kind == FieldPlan::Kind::VarChar) v.Var(i, Bytes{}, LongText::None, Bytes{});
        else v.Wide(i, Bytes{}, LongText::None, Bytes{});
        return 0;
    }

    // Varchar and nvarchar: a data area of n bytes, then the length byte L.
    // L = 255: the data area holds a long-text reference, then the head.
    template <typename Visitor>
    void VarText(const FieldPlan& p, std::size_t i, Bytes page, std::int64_t cur, Visitor& v) {
        const bool wide = p.kind == FieldPlan::Kind::NVarChar;
        const auto at = static_cast<std::size_t>(cur);
        const auto lengthByte = ReadUnsignedLE(page, static_cast<std::size_t>(cur + p.n), 1);
        if (!lengthByte) {  // the length byte lies past the page: nothing to go by
            Report(AnomalyKind::FieldCut, at, i);
            v.Missing(i);
            return;
        }
        if (*lengthByte == LongTextMarker) {
            const auto ref = ReadUnsignedLE(page, at, 4);
            if (!ref) Report(AnomalyKind::FieldCut, at, i);
            const auto loc = ref ? longTexts_.Find(static_cast<std::uint32_t>(*ref)) : std::nullopt;
            if (ref && !loc) Report(AnomalyKind::LongTextNotFound, at, i);
            if (loc && loc->Position + loc->Count > loc->Page->Data.size()) Report(AnomalyKind::LongTextCut, at, i);
            const LongText state = loc ? LongText::Found : LongText::NotFound;
            if (wide) {
                const Bytes longUnits = loc ? WideUnits(loc->Page->Data, static_cast<std::int64_t>(loc->Position), loc->Count) : Bytes{};
                v.Wide(i, WideUnits(page, cur + 4, p.n - 4), state, longUnits);
            } else {
                const Bytes head = ClampedSubspan(page, cur + 4, p.n - 4);
                const Bytes longBytes = loc ? loc->Text() : Bytes{};
                if (anomaly_ && !IsWellFormedUtf8SkipZeros({head, longBytes})) Report(AnomalyKind::TextNotUtf8, at, i);
                v.Var(i, head, state, longBytes);
            }
        } else if (wide) {
            // The length byte is not used; "ext" reads one byte later, the
            // length byte included.
            v.Wide(i, WideUnits(page, cur + (p.ext ? 1 : 0), p.n), LongText::None, Bytes{});
        } else {
            if (static_cast<std::int64_t>(*lengthByte) > p.n) Report(AnomalyKind::VarTextTooLong, at, i);
            const Bytes text = ClampedSubspan(page, cur, static_cast<std::int64_t>(*lengthByte));
            // Checked only for a report: what the texts show does not depend on it.
            if (anomaly_ && !IsWellFormedUtf8SkipZeros({text})) Report(AnomalyKind::TextNotUtf8, at, i);
            v.Var(i, text, LongText::None, Bytes{});
        }
    }

    // The UTF-16LE units of an extent of `byteCount` bytes at `from`: a unit
    // starts at every even byte before the extent's end (with an odd count
    // the last unit takes the byte after it); units not wholly within the
    // page are dropped.
    static Bytes WideUnits(Bytes bytes, std::int64_t from, std::int64_t byteCount) {
        if (byteCount <= 0) return {};
        const Bytes extent = ClampedSubspan(bytes, from, 2 * ((byteCount + 1) / 2));
        return extent.first(extent.size() & ~std::size_t{1});
    }

    void Report(AnomalyKind kind, std::size_t offset, std::size_t field) const {
        if (anomaly_) anomaly_(DecodeAnomaly{kind, pageIndex_, offset, record_, field});
    }

    const Database& db_;
    RecordPages pages_;
    std::vector<FieldPlan> plans_;
    LongTextIndex longTexts_;
    const AnomalySink& anomaly_;
    std::size_t pageIndex_ = 0;
    std::uint64_t record_ = 0;
    std::uint64_t recordOffset_ = 0;
};

}  // namespace qelm::detail
