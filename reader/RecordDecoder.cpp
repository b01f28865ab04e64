#include "RecordDecoder.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "AnsiText.h"
#include "Database.h"
#include "DateTimeText.h"

namespace qelm {

namespace {

constexpr ByteFieldWidth kByteFieldWidths[] = {
    {"has_variabletype", "", 3},
    {"v_alarmbeforeunit", "", 2},
    {"v_clspbpath", "", 2},
    {"v_clpbnumtype", "", 2},
    {"v_clmptyid", "", 2},
    {"v_clpbdualid", "", 2},
    {"v_clexceptflag", "", 2},
    {"numfields", "", 2},
    {"sortstartfield", "", 2},
    {"v_indexid", "", 2},
    {"v_clrecordtype", "", 2},
    {"v_grouptype", "", 2},
    {"v_phoneprefnumtype", "", 2},
    {"v_phoneprefemailtype", "", 2},
    {"v_phonerecordtype", "pbphoneline", 1},
    {"v_phonerecordtype", "", 2},
    {"v_simrecordtype", "", 2},
};

constexpr DateTimeFieldSkip kDateTimeFieldSkips[] = {
    {"s_startdatetime", "task", 2},
    {"s_alarmdatetime", "task", 2},
    {"s_expirydatetime", "calendar", 3},
};

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHex(std::string& out, Bytes bytes) {
    const std::size_t at = out.size();
    out.resize(at + bytes.size() * 2);
    char* p = out.data() + at;
    for (std::uint8_t b : bytes) {
        *p++ = kHexDigits[b >> 4];
        *p++ = kHexDigits[b & 0x0F];
    }
}

void SetDecimal(std::string& out, std::uint64_t value) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.assign(buf, res.ptr);
}

// The bytes of a page from `off` (>= 0) to its end; empty past the end.
Bytes Tail(Bytes page, std::int64_t off) {
    return static_cast<std::uint64_t>(off) < page.size() ? page.subspan(static_cast<std::size_t>(off)) : Bytes{};
}

// The text of a long text (single-byte or UTF-16LE), or "<not found>".
std::string LongTextText(const std::optional<LongTextLocation>& loc, bool wide) {
    if (!loc) return std::string(NotFoundText);
    return wide ? WideBytesToStrSkipZeros(loc->Rest(), loc->Count) : BytesToStrSkipZeros(loc->Text());
}

// How one field is read, worked out once per table from its row.
struct FieldPlan {
    enum class Kind { Number, Int, Char, NChar, VarChar, NVarChar, DateTime, Raw } kind;
    std::int64_t n = 0;  // the field length, or the byte width of a number
    int skip = 0;        // date-time: bytes in front of the value
    bool ext = false;    // nvarchar "ext": the data area starts one byte later
};

std::vector<FieldPlan> PlanFields(const Table& table) {
    const std::string tableName = table.Name();
    std::vector<FieldPlan> plans;
    plans.reserve(table.Fields.size());
    for (const FieldRow& f : table.Fields) {
        const std::string name = f.Name();
        FieldPlan p{FieldPlan::Kind::Raw, f.EffectiveLength()};
        switch (f.TypeCode()) {
            case TypeCode::Byte: p = {FieldPlan::Kind::Number, ByteFieldWidthOf(name, tableName)}; break;
            case TypeCode::Word: p = {FieldPlan::Kind::Number, 2}; break;
            case TypeCode::Int: p = {FieldPlan::Kind::Int, 4}; break;
            case TypeCode::Char: p.kind = FieldPlan::Kind::Char; break;
            case TypeCode::NChar: p.kind = FieldPlan::Kind::NChar; break;
            case TypeCode::VarChar: p.kind = FieldPlan::Kind::VarChar; break;
            case TypeCode::NVarChar:
                p.kind = FieldPlan::Kind::NVarChar;
                p.ext = name == "ext";
                break;
            case TypeCode::DateTime:
                p = {FieldPlan::Kind::DateTime, 8, DateTimeFieldSkipOf(name, tableName)};
                break;
            default: break;
        }
        plans.push_back(p);
    }
    return plans;
}

// Decodes the records of one table's record pages. Nothing outside a page is
// ever read: the cursor is a signed offset into the page and every read goes
// through the page's bounds.
class RecordReader {
public:
    RecordReader(const Database& db, const Table& table, std::int32_t objectId)
        : plans_(PlanFields(table)), longTexts_(db.Pages, objectId) {}

    // Fills `cells` with the record that starts at `start` (< PageSize).
    void Decode(Bytes page, std::int64_t start, RecordCells& cells) const {
        cells.resize(plans_.size() + 1);
        std::int64_t cur = start;
        bool overrun = false;  // an earlier field ran past the page's end
        for (std::size_t i = 0; i < plans_.size(); ++i) {
            std::string& text = cells[i];
            text.clear();
            if (overrun) continue;
            cur += DecodeField(plans_[i], page, cur, text);
            overrun = cur > static_cast<std::int64_t>(page.size());
        }
        std::string& trailer = cells.back();
        trailer.clear();
        if (!overrun) AppendHex(trailer, ClampedSubspan(page, cur, RecordTrailerSize));
    }

private:
    // Decodes one field at `cur` into `text`; returns the bytes it consumes.
    std::int64_t DecodeField(const FieldPlan& p, Bytes page, std::int64_t cur, std::string& text) const {
        const auto at = static_cast<std::size_t>(cur);  // 0 <= cur <= page size here
        using Kind = FieldPlan::Kind;
        switch (p.kind) {
            case Kind::Number:
                if (auto v = ReadUnsignedLE(page, at, static_cast<std::size_t>(p.n))) SetDecimal(text, *v);
                return p.n;
            case Kind::Int:
                if (auto v = ReadUnsignedLE(page, at, 4)) {
                    if (*v == 0xFFFFFFFFu) text.assign(NullText);
                    else SetDecimal(text, *v);
                }
                return 4;
            case Kind::DateTime:
                if (auto v = ReadUnsignedLE(page, at + static_cast<std::size_t>(p.skip), 8))
                    text = DateTimeFieldToStr(static_cast<std::int64_t>(*v));
                return p.skip + 8;
            case Kind::Char:
                if (p.n < 0) return 0;
                text = BytesToStrSkipZeros(ClampedSubspan(page, cur, p.n));
                return p.n;
            case Kind::NChar:
                if (p.n < 0) return 0;
                text = WideCharsToStrSkipZeros(Tail(page, cur), p.n);
                return 2 * p.n;
            case Kind::VarChar:
            case Kind::NVarChar:
                if (p.n < 0) return 0;
                DecodeVarText(p, page, cur, text);
                return p.n + 1;
            case Kind::Raw:
                if (p.n <= 0) return 0;
                AppendHex(text, ClampedSubspan(page, cur, p.n));
                return p.n;
        }
        return 0;
    }

    // Varchar and nvarchar: a data area of n bytes, then the length byte L.
    void DecodeVarText(const FieldPlan& p, Bytes page, std::int64_t cur, std::string& text) const {
        const bool wide = p.kind == FieldPlan::Kind::NVarChar;
        const auto lengthByte = ReadUnsignedLE(page, static_cast<std::size_t>(cur + p.n), 1);
        if (!lengthByte) return;  // the length byte lies past the page: nothing to go by
        if (*lengthByte == LongTextMarker) {
            // The head (the data area after the reference), then the long text.
            const auto ref = ReadUnsignedLE(page, static_cast<std::size_t>(cur), 4);
            const std::string longText = LongTextText(ref ? longTexts_.Find(static_cast<std::uint32_t>(*ref)) : std::nullopt, wide);
            if (wide) {
                text = WideBytesToStrSkipZeros(Tail(page, cur + 4), p.n - 4) + longText;
            } else {
                text = Utf8ToAnsi(BytesToStrSkipZeros(ClampedSubspan(page, cur + 4, p.n - 4)) + longText);
            }
        } else if (wide) {
            const std::int64_t from = cur + (p.ext ? 1 : 0);
            text = WideBytesToStrSkipZeros(Tail(page, from), p.n);
        } else {
            text = Utf8ToAnsi(BytesToStrSkipZeros(ClampedSubspan(page, cur, *lengthByte)));
        }
    }

    std::vector<FieldPlan> plans_;
    LongTextIndex longTexts_;
};

}  // namespace

const std::span<const ByteFieldWidth> ByteFieldWidths(kByteFieldWidths);
const std::span<const DateTimeFieldSkip> DateTimeFieldSkips(kDateTimeFieldSkips);

int ByteFieldWidthOf(std::string_view field, std::string_view table) {
    for (const ByteFieldWidth& w : ByteFieldWidths)
        if (w.Field == field && (w.Table.empty() || w.Table == table)) return w.Bytes;
    return 1;
}

int DateTimeFieldSkipOf(std::string_view field, std::string_view table) {
    for (const DateTimeFieldSkip& s : DateTimeFieldSkips)
        if (s.Field == field && s.Table == table) return s.Skip;
    return 0;
}

Bytes LongTextLocation::Rest() const { return Tail(Page->Data, static_cast<std::int64_t>(Position)); }

Bytes LongTextLocation::Text() const { return ClampedSubspan(Rest(), 0, Count); }

LongTextIndex::LongTextIndex(const PageList& pages, std::int32_t objectId) : pages_(pages) {
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PageRec& page = pages[i];
        if (page.ObjectId == objectId && page.PageKind() != RecordPageKind)
            firstPageAt_.try_emplace(page.PageAddress(), i);
    }
}

std::optional<LongTextLocation> LongTextIndex::Find(std::uint32_t reference) const {
    // A reference lies in the first half of the page at B (R rounded down to
    // 4096) or in the second half of the page at A = B - 4096.
    const std::uint32_t b = reference & ~0xFFFu;
    const std::uint32_t a = b == 0 ? 0 : b - 4096;
    const auto atB = firstPageAt_.find(static_cast<std::int32_t>(b));
    const auto atA = firstPageAt_.find(static_cast<std::int32_t>(a));
    std::size_t index;
    std::uint32_t base;
    if (atA != firstPageAt_.end() && (atB == firstPageAt_.end() || atA->second < atB->second)) {
        index = atA->second;
        base = a;
    } else if (atB != firstPageAt_.end()) {
        index = atB->second;
        base = b;
    } else {
        return std::nullopt;
    }
    LongTextLocation loc;
    loc.Page = &pages_[index];
    const std::size_t countAt = reference - base;  // 0 to 8191
    loc.Position = countAt + 2;
    loc.Count = static_cast<std::uint16_t>(ReadUnsignedLE(loc.Page->Data, countAt, 2).value_or(0));
    return loc;
}

std::optional<LongTextLocation> FindLongText(const Database& db, std::uint32_t reference, std::int32_t objectId) {
    return LongTextIndex(db.Pages, objectId).Find(reference);
}

std::string LongTextToStr(const Database& db, std::uint32_t reference, std::int32_t objectId) {
    return LongTextText(FindLongText(db, reference, objectId), false);
}

std::string LongWideTextToStr(const Database& db, std::uint32_t reference, std::int32_t objectId) {
    return LongTextText(FindLongText(db, reference, objectId), true);
}

namespace {

// The record pages of a table and how many records each yields.
class RecordPages {
public:
    RecordPages(const Database& db, const Table& table)
        : id_(FindObjectId(db, table.Name())),
          stride_(static_cast<std::int64_t>(table.DataSize()) + static_cast<std::int64_t>(RecordTrailerSize)) {
        // No page yields more records than can start within its bytes; a
        // stride of 0 or less yields at most one.
        const auto room = static_cast<std::int64_t>(PageSize - PageHeader::Size);
        maxPerPage_ = stride_ > 0 ? (room + stride_ - 1) / stride_ : 1;
    }
    std::int32_t ObjectId() const { return id_; }
    std::int64_t Stride() const { return stride_; }
    // Records on `page`: 0 unless it is a record page of the table.
    std::int64_t Count(const PageRec& page) const {
        if (page.ObjectId != id_ || page.PageKind() != RecordPageKind) return 0;
        return std::min<std::int64_t>(page.RecordCount(), maxPerPage_);
    }

private:
    std::int32_t id_;
    std::int64_t stride_;
    std::int64_t maxPerPage_;
};

}  // namespace

std::uint64_t CountRecords(const Database& db, const Table& table) {
    const RecordPages pages(db, table);
    std::uint64_t n = 0;
    for (const PageRec& page : db.Pages) n += static_cast<std::uint64_t>(pages.Count(page));
    return n;
}

void DecodeRecords(const Database& db, const Table& table, const RecordSink& sink) {
    const RecordPages pages(db, table);
    const RecordReader reader(db, table, pages.ObjectId());
    RecordCells cells;
    for (const PageRec& page : db.Pages) {
        const std::int64_t count = pages.Count(page);
        std::int64_t start = PageHeader::Size;
        for (std::int64_t k = 0; k < count; ++k, start += pages.Stride()) {
            reader.Decode(page.Data, start, cells);
            sink(cells);
        }
    }
}

}  // namespace qelm
