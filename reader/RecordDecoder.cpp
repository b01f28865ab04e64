/*
 * Turns the records of one table into display text, one string per field plus a last cell holding
 * the hex of the record's trailing bytes. PlanFields picks, from each field's type code, how many
 * bytes to read and how to show them, using the width and skip tables for named exceptions.
 * RecordWalker walks the records and calls a GridCells visitor per field, which overwrites the
 * reused cells before the sink sees them. Long texts are found by reference through a
 * LongTextIndex built from the object's non-record pages. DecodeRecords handles a whole table, and
 * RecordRangeDecoder keeps one walker and cell set alive across calls for a page at a time.
 */
#include "RecordDecoder.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "AnsiText.h"
#include "Database.h"
#include "DateTimeText.h"
#include "RecordWalker.h"
#include "TypedValues.h"

namespace qelm {

namespace {

// Looked up by ByteFieldWidthOf, where the first match wins, so the pbphoneline entry for
// v_phonerecordtype must stay above the entry that matches every table.
constexpr ByteFieldWidth ByteFieldWidthTable[] = {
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

// Unlike the width table, an entry here matches only its exact table name.
constexpr DateTimeFieldSkip DateTimeFieldSkipTable[] = {
    {"s_startdatetime", "task", 2},
    {"s_alarmdatetime", "task", 2},
    {"s_expirydatetime", "calendar", 3},
};

constexpr char HexDigits[] = "0123456789ABCDEF";

// Grows the string once, then writes two uppercase digits per byte, high half first, so the byte
// 0x3A becomes "3A".
void AppendHex(std::string& out, Bytes bytes) {
    const std::size_t at = out.size();
    out.resize(at + bytes.size() * 2);
    char* p = out.data() + at;
    for (std::uint8_t b : bytes) {
        *p++ = HexDigits[b >> 4];
        *p++ = HexDigits[b & 0x0F];
    }
}

void AppendDecimal(std::string& out, std::uint64_t value) {
    // 24 bytes hold the 20 digits of the largest 64-bit value.
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

// The bytes of a page from `off` (>= 0) to its end; empty past the end.
Bytes Tail(Bytes page, std::int64_t off) {
    // A negative `off` converts to a huge unsigned value and so also gives an empty span.
    return static_cast<std::uint64_t>(off) < page.size() ? page.subspan(static_cast<std::size_t>(off)) : Bytes{};
}

// The text of a long text (single-byte or UTF-16LE), or "<not found>".
std::string LongTextText(const std::optional<LongTextLocation>& loc, bool wide) {
    // Wide text is read from the whole rest of the page with Count passed along; single-byte text
    // is clamped to Count bytes first.
    if (!loc) return std::string(NotFoundText);
    return wide ? WideBytesToStrSkipZeros(loc->Rest(), loc->Count) : BytesToStrSkipZeros(loc->Text());
}

// The grid's view: each field's display text in Windows-1251 (in UTF-8, as
// the typed view makes it, in Unicode mode), written over the record's cells
// (their memory is reused from record to record).
class GridCells {
public:
    GridCells(RecordCells& cells, TextMode mode) : cells_(cells), unicode_(mode == TextMode::Unicode) {}

    // A value that could not be read leaves the cell empty.
    void Number(std::size_t i, std::optional<std::uint64_t> v) {
        std::string& t = Clear(i);
        if (v) AppendDecimal(t, *v);
    }
    void Int(std::size_t i, std::optional<std::uint64_t> v) {
        std::string& t = Clear(i);
        if (!v) return;
        // The all-ones 32-bit value is shown as NullText, not as 4294967295.
        if (*v == 0xFFFFFFFFu) t.assign(NullText);
        else AppendDecimal(t, *v);
    }
    // Only Unicode mode converts the date text from Windows-1251 to UTF-8.
    void DateTime(std::size_t i, std::optional<std::int64_t> v, bool) {
        if (!v) Clear(i);
        else if (unicode_) cells_[i] = AnsiToUtf8(DateTimeFieldToStr(*v));
        else cells_[i] = DateTimeFieldToStr(*v);
    }
    void Char(std::size_t i, Bytes bytes) {
        if (unicode_)
            detail::AssignText(cells_[i], detail::CharTextRoom(bytes), [&](char* out) { return detail::WriteCharText(bytes, out); });
        else
            detail::AppendSkipZeros(Clear(i), bytes);
    }
    // Nchar, nvarchar: each unit taken to Windows-1251 alone; the head, then
    // the long text.
    void Wide(std::size_t i, Bytes head, detail::LongText state, Bytes longUnits) {
        if (unicode_) {
            detail::AssignText(cells_[i], detail::WideTextRoom(head, longUnits),
                               [&](char* out) { return detail::WriteWideText(head, state, longUnits, out); });
            return;
        }
        std::string& t = Clear(i);
        // The head is always written; a long text is added only when found, and NotFoundText is
        // written when its lookup failed.
        AppendWideUnitsAsAnsi(t, head);
        if (state == detail::LongText::Found) AppendWideUnitsAsAnsi(t, longUnits);
        else if (state == detail::LongText::NotFound) t += NotFoundText;
    }
    // Varchar: the stored bytes (zeros left out) joined with the long text,
    // then decoded from UTF-8 as a whole.
    void Var(std::size_t i, Bytes head, detail::LongText state, Bytes longBytes) {
        if (unicode_) {
            detail::AssignText(cells_[i], detail::VarTextRoom(head, longBytes),
                               [&](char* out) { return detail::WriteVarText(head, state, longBytes, out); });
            return;
        }
        std::string& t = Clear(i);
        unsigned any = detail::AppendSkipZeros(t, head);
        if (state == detail::LongText::Found) any |= detail::AppendSkipZeros(t, longBytes);
        else if (state == detail::LongText::NotFound) t += NotFoundText;
        // `any` gathers the appended bytes, so its high bit is clear only when every byte was
        // ASCII and the decode can be skipped.
        if (any < 0x80) return;  // plain ASCII decodes to itself
        // Swapping leaves the undecoded bytes in scratch_ and lets the decode write back into `t`,
        // reusing both buffers' memory from record to record.
        scratch_.swap(t);
        Utf8ToAnsiInto(scratch_, t);
    }
    void Raw(std::size_t i, Bytes bytes) { AppendHex(Clear(i), bytes); }
    void Missing(std::size_t i) { Clear(i); }
    void Trailer(std::optional<Bytes> bytes) {
        // The last cell is the trailer's; it stays empty when there are no trailing bytes.
        std::string& t = cells_.back();
        t.clear();
        if (bytes) AppendHex(t, *bytes);
    }

private:
    std::string& Clear(std::size_t i) {
        std::string& t = cells_[i];
        t.clear();
        return t;
    }

    RecordCells& cells_;
    bool unicode_;
    std::string scratch_;
};

}  // namespace

namespace detail {

std::vector<FieldPlan> PlanFields(const Table& table) {
    const std::string_view tableName = table.Row.NameView();
    std::vector<FieldPlan> plans;
    plans.reserve(table.Fields.size());
    for (const FieldRow& f : table.Fields) {
        const std::string_view name = f.NameView();
        // Any type not handled below is shown as hex of its effective length.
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
                // Only an nvarchar field named exactly "ext" is flagged.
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

}  // namespace detail

const std::span<const ByteFieldWidth> ByteFieldWidths(ByteFieldWidthTable);
const std::span<const DateTimeFieldSkip> DateTimeFieldSkips(DateTimeFieldSkipTable);

// A table-specific entry or one with an empty table name matches, and unlisted fields are one
// byte: v_phonerecordtype gives 1 in pbphoneline and 2 in any other table.
int ByteFieldWidthOf(std::string_view field, std::string_view table) {
    for (const ByteFieldWidth& w : ByteFieldWidths)
        if (w.Field == field && (w.Table.empty() || w.Table == table)) return w.Bytes;
    return 1;
}

// Needs both names to match exactly; any other field gets 0.
int DateTimeFieldSkipOf(std::string_view field, std::string_view table) {
    for (const DateTimeFieldSkip& s : DateTimeFieldSkips)
        if (s.Field == field && s.Table == table) return s.Skip;
    return 0;
}

Bytes LongTextLocation::Rest() const { return Tail(Page->Data, static_cast<std::int64_t>(Position)); }

Bytes LongTextLocation::Text() const { return ClampedSubspan(Rest(), 0, Count); }

// Only non-record pages of the object are kept, keyed by the address stored in their header;
// try_emplace keeps the earliest page in file order when two share an address.
LongTextIndex::LongTextIndex(const PageList& pages, std::int32_t objectId) : pages_(pages) {
    for (const std::uint32_t i : pages.PagesOf(objectId)) {
        const PageRec& page = pages[i];
        if (page.PageKind() != RecordPageKind)
            firstPageAt_.try_emplace(page.PageAddress(), i);
    }
}

std::optional<LongTextLocation> LongTextIndex::Find(std::uint32_t reference) const {
    // A reference lies in the first half of the page at B (R rounded down to
    // 4096) or in the second half of the page at A = B - 4096.
    const std::uint32_t b = reference & ~0xFFFu;
    // Keeping `a` at 0 when `b` is 0 avoids wrapping below zero; both lookups then find the same
    // page.
    const std::uint32_t a = b == 0 ? 0 : b - 4096;
    const auto atB = firstPageAt_.find(static_cast<std::int32_t>(b));
    const auto atA = firstPageAt_.find(static_cast<std::int32_t>(a));
    std::size_t index;
    std::uint32_t base;
    // When both candidate pages exist, the one earlier in the file wins.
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
    // Example: reference 0x1234 gives b 0x1000 and a 0; if the page at 0 is chosen, the count sits
    // at byte 4660 and the text starts at 4662.
    const std::size_t countAt = reference - base;  // 0 to 8191
    loc.Position = countAt + 2;
    // A count that would run past the page end, as at byte 8191, reads as zero.
    loc.Count = static_cast<std::uint16_t>(ReadUnsignedLE(loc.Page->Data, countAt, 2).value_or(0));
    return loc;
}

std::optional<LongTextLocation> FindLongText(const Database& db, std::uint32_t reference, std::int32_t objectId) {
    // Builds a fresh index on each call, scanning the object's pages every time.
    return LongTextIndex(db.Pages, objectId).Find(reference);
}

std::string LongTextToStr(const Database& db, std::uint32_t reference, std::int32_t objectId) {
    return LongTextText(FindLongText(db, reference, objectId), false);
}

std::string LongWideTextToStr(const Database& db, std::uint32_t reference, std::int32_t objectId) {
    return LongTextText(FindLongText(db, reference, objectId), true);
}

std::uint64_t CountRecords(const Database& db, const Table& table) {
    const detail::RecordPages pages(table);
    std::uint64_t n = 0;
    // Sums the per-page counts of the table's own pages only, found through PagesOf.
    for (const std::uint32_t i : db.Pages.PagesOf(pages.ObjectId()))
        n += static_cast<std::uint64_t>(pages.Count(pages.Claimed(db.Pages[i])));
    return n;
}

void DecodeRecords(const Database& db, const Table& table, const RecordSink& sink, const AnomalySink& anomaly,
                   const std::stop_token& stop, TextMode mode) {
    detail::RecordWalker walker(db, table, anomaly);
    // One cell per field plus the trailer's; the same cells are reused for every record.
    RecordCells cells(walker.FieldCount() + 1);
    GridCells visitor(cells, mode);
    walker.WalkTable(visitor, [&](std::uint64_t) {
        sink(cells);
        // The sink may have moved texts out or resized the list.
        if (cells.size() != walker.FieldCount() + 1) cells.resize(walker.FieldCount() + 1);
    }, stop);
}

struct RecordRangeDecoder::State {
    State(const Database& db, const Table& table, TextMode mode)
        : walker(db, table, noAnomaly), cells(walker.FieldCount() + 1), visitor(cells, mode) {}
    // Declared before `walker` and `cells` before `visitor`, so that each is built before the
    // member that is handed it.
    AnomalySink noAnomaly;
    detail::RecordWalker walker;
    RecordCells cells;
    GridCells visitor;
};

RecordRangeDecoder::RecordRangeDecoder(const Database& db, const Table& table, TextMode mode)
    : state_(std::make_unique<State>(db, table, mode)) {}

// Defined here, where State is a complete type, as unique_ptr needs for its deletion.
RecordRangeDecoder::~RecordRangeDecoder() = default;

void RecordRangeDecoder::DecodePage(std::size_t pageIndex, std::int64_t from, std::int64_t to, const RecordSink& sink) {
    State& s = *state_;
    const std::size_t cellCount = s.walker.FieldCount() + 1;
    s.walker.WalkPage(pageIndex, from, to, 1, s.visitor, [&](std::uint64_t) {
        sink(s.cells);
        // Restores the cell count if the sink changed it, as DecodeRecords does.
        if (s.cells.size() != cellCount) s.cells.resize(cellCount);
    });
}

}  // namespace qelm
