#pragma once
// The typed view of a decoded record: per field one value (an integer, a
// Unicode text, a moment, bytes, or NULL), made by the same field rules that
// make the grid's display texts. The exports take these instead of display
// texts, so nothing is squeezed through Windows-1251 or the locale's date
// format on its way out.
//
// Damage the decoder meets on the way (a long text not found, a field or a
// record cut by the page's end, ...) is reported through a hook at the spot
// where the decoder meets it, so every consumer (the grid, the exports, the
// health report) agrees on what is damaged.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "LittleEndian.h"

namespace qelm {

struct Database;
struct Table;
struct RecoveredInfo;

enum class ValueType : std::uint8_t {
    Null,      // int FF FF FF FF; a date-time outside 0001-9999; a number cut by the page's end
    Integer,   // byte, word, int
    Text,      // char, nchar, varchar, nvarchar (long texts joined): UTF-8
    DateTime,  // Integer holds the stored value: 1/65536 s since 1970-01-01 00:00:00
    Bytes,     // raw fields and the record trailer
};

// One value. `Text` and `Raw` point into the decoder's buffers or the page
// and stay valid only until the record sink returns.
//
// Per field kind: byte, word: Integer (Null when cut by the page's end). int:
// Integer, the stored value taken as unsigned 32-bit (Null for FF FF FF FF or
// when cut). char: Text, Windows-1251 to UTF-8, zero bytes left out. nchar,
// nvarchar: Text, UTF-16LE to UTF-8, zero units left out, an unpaired
// surrogate as U+FFFD. varchar: Text, the stored UTF-8 with zero bytes left
// out and each ill-formed sequence as U+FFFD. A long text follows its head
// within the one text, "<not found>" standing in for a long text no page
// holds, as in the grid. A text field of negative length: an empty Text. A
// varchar or nvarchar whose length byte lies past the page: Null. date-time:
// DateTime (Null when cut or outside the years 0001-9999). raw: Bytes (empty
// for a length of 0 or less). Fields after one that ran past the page's end:
// Null.
struct FieldValue {
    ValueType Type = ValueType::Null;
    std::int64_t Integer = 0;
    std::string_view Text;
    Bytes Raw;
};

// One decoded record: its 1-based number in the table (the grid's row
// number), where it lies, a value per field in catalog order, and the 12-byte trailer
// (Bytes, possibly shorter when cut by the page's end, Null after an overrun).
struct TypedRecord {
    std::uint64_t Number = 0;
    std::span<const FieldValue> Fields;
    FieldValue Trailer;
    std::uint64_t Offset = 0;   // the byte offset of the record's first byte in the file (its locator)
    std::size_t PageIndex = 0;  // its page's index in the page list
    const RecoveredInfo* Recovered = nullptr;  // a deleted record found again (RecordRecovery.h); null for a live one
};
using TypedRecordSink = std::function<void(const TypedRecord&)>;

// What the decoder can find damaged while it reads a record.
enum class AnomalyKind : std::uint8_t {
    FieldCut,           // a field's bytes run past its page's end (the bytes within are kept)
    RecordCut,          // the trailer runs past the page's end, or is lost after a cut field
    LongTextNotFound,   // a long-text reference whose page is not there ("<not found>")
    LongTextCut,        // a long text's count or bytes run past its page's end
    VarTextTooLong,     // a varchar/nvarchar length byte beyond its data area
    DateOutOfRange,     // a date-time outside the years 0001-9999
    NegativeLength,     // a char/nchar/varchar/nvarchar field of negative length
    RecordCountBeyondPage,  // a record page's count claims records that would start past its end (not read)
    TextNotUtf8,        // a varchar whose stored bytes (its long text joined) are not well-formed UTF-8
};
// The number of kinds (TextNotUtf8 stays the last).
inline constexpr std::size_t AnomalyKindCount = static_cast<std::size_t>(AnomalyKind::TextNotUtf8) + 1;
std::string_view AnomalyName(AnomalyKind kind);  // "field cut", "long text not found", ...

// Where: the record page (its index in the page list) and the offset in it
// of the field where the damage was met (for the long-text kinds, the field
// that holds the reference); for RecordCut the record's first byte, for
// RecordCountBeyondPage the count in the page header.
struct DecodeAnomaly {
    AnomalyKind Kind;
    std::size_t PageIndex = 0;    // the page of the record (index in the page list)
    std::size_t Offset = 0;       // the field's (or record's) offset within that page
    std::uint64_t Record = 0;     // 1-based record number in the table; 0 for the page's count
    std::size_t Field = 0;        // field index; the field count stands for the trailer
};
using AnomalySink = std::function<void(const DecodeAnomaly&)>;

// Calls `sink` once per stored record of `table`, in the order and with the
// bounds rules of DecodeRecords, and `anomaly` (when given) at each damage.
void DecodeTypedRecords(const Database& db, const Table& table, const TypedRecordSink& sink,
                        const AnomalySink& anomaly = {});

// The stored date-time as ISO 8601 "YYYY-MM-DDTHH:MM:SS[.ffffff]" (the
// fraction to the microsecond, left out when zero; no time zone, as stored).
// The moment is the stored value / 65536 seconds since 1970-01-01 00:00:00,
// rounded down to the microsecond. False, and `out` untouched, for a moment
// outside the years 0001-9999.
bool AppendIsoDateTime(std::string& out, std::int64_t stored);

}  // namespace qelm
