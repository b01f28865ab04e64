#pragma once
// The record decoder: turns the stored records of one table into rows of
// display text, one text per field and the 12-byte trailer in hexadecimal.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "LittleEndian.h"
#include "Catalog.h"
#include "TextMode.h"
#include "TypedRecord.h"

namespace qelm {

struct Database;
struct PageRec;
class PageList;

// Field type codes of "sysfields".
namespace TypeCode {
inline constexpr std::uint8_t Byte = 2;
inline constexpr std::uint8_t Word = 3;
inline constexpr std::uint8_t Int = 4;
inline constexpr std::uint8_t Char = 10;
inline constexpr std::uint8_t NChar = 11;
inline constexpr std::uint8_t VarChar = 12;
inline constexpr std::uint8_t NVarChar = 13;
inline constexpr std::uint8_t DateTime = 18;
// Raw bytes, shown in hexadecimal: the one code of the raw kind the files
// are known to use; every other code the decoder does not know is read the
// same way, but the health check reports it.
inline constexpr std::uint8_t Binary = 5;
}  // namespace TypeCode

inline constexpr std::size_t RecordTrailerSize = 12;
// A varchar or nvarchar whose length byte holds this keeps its text on a
// long-text page.
inline constexpr std::uint8_t LongTextMarker = 255;

// Byte fields that are wider than one byte. An empty table name applies in
// every table except the ones that have their own entry.
struct ByteFieldWidth {
    std::string_view Field;
    std::string_view Table;  // empty: any table without an entry of its own
    int Bytes;
};
extern const std::span<const ByteFieldWidth> ByteFieldWidths;
int ByteFieldWidthOf(std::string_view field, std::string_view table);

// Date-time fields that have bytes in front of their value in one table.
struct DateTimeFieldSkip {
    std::string_view Field;
    std::string_view Table;
    int Skip;
};
extern const std::span<const DateTimeFieldSkip> DateTimeFieldSkips;
int DateTimeFieldSkipOf(std::string_view field, std::string_view table);

// The display texts of one record: one per field, then the trailer.
using RecordCells = std::vector<std::string>;
// Receives each record's cells. It may move the texts out; the decoder
// refills the list for the next record.
using RecordSink = std::function<void(RecordCells&)>;

// Calls `sink` once per stored record of `table`: record pages in file order,
// records in storage order within a page; `anomaly` (when given) at each
// damage met on the way, just as DecodeTypedRecords reports it.
// Once `stop` is requested (the sink may request it) no further record is
// decoded. The texts are made as `mode` says (TextMode.h).
void DecodeRecords(const Database& db, const Table& table, const RecordSink& sink, const AnomalySink& anomaly = {},
                   const std::stop_token& stop = {}, TextMode mode = TextMode::Ansi);
// The number of records DecodeRecords hands over, without decoding them.
std::uint64_t CountRecords(const Database& db, const Table& table);

// Decodes chosen records of one table again and again, each exactly as
// DecodeRecords hands it over: the field plans and the long-text index are
// made once, when the decoder is made. One decoder serves one thread.
class RecordRangeDecoder {
public:
    RecordRangeDecoder(const Database& db, const Table& table, TextMode mode = TextMode::Ansi);
    ~RecordRangeDecoder();
    RecordRangeDecoder(const RecordRangeDecoder&) = delete;
    RecordRangeDecoder& operator=(const RecordRangeDecoder&) = delete;

    // Records `from` to `to` (0-based, `to` not included) of the record page
    // at `pageIndex` in the page list: slots that start within the page (the
    // records the page yields, or a recovered record's slot past them).
    void DecodePage(std::size_t pageIndex, std::int64_t from, std::int64_t to, const RecordSink& sink);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Where a long text stands: its page, the position of its first byte (after
// the 16-bit count) in the page's data and the count of its bytes.
struct LongTextLocation {
    const PageRec* Page = nullptr;
    std::size_t Position = 0;
    std::uint16_t Count = 0;

    // The page's bytes from the text's first byte to the page's end.
    Bytes Rest() const;
    // The text's bytes that lie within the page.
    Bytes Text() const;
};

// The long-text pages of one object, indexed by address, for repeated lookups.
class LongTextIndex {
public:
    LongTextIndex(const PageList& pages, std::int32_t objectId);
    std::optional<LongTextLocation> Find(std::uint32_t reference) const;

private:
    const PageList& pages_;
    std::unordered_map<std::int32_t, std::size_t> firstPageAt_;  // address -> first page index
};

std::optional<LongTextLocation> FindLongText(const Database& db, std::uint32_t reference, std::int32_t objectId);
std::string LongTextToStr(const Database& db, std::uint32_t reference, std::int32_t objectId);
std::string LongWideTextToStr(const Database& db, std::uint32_t reference, std::int32_t objectId);

inline constexpr std::string_view NotFoundText = "<not found>";
inline constexpr std::string_view NullText = "<NULL>";

}  // namespace qelm
