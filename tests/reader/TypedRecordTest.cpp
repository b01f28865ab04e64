// The typed view of records: a value per field decoded by the same rules as
// the grid's texts, ISO 8601 date-times, Unicode beyond Windows-1251, and the
// damage the decoder reports where it meets it.
#include <climits>
#include <limits>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "AnsiText.h"
#include "Fixtures.h"
#include "SampleDatabase.h"
#include "TypedRecord.h"

namespace qelm {
namespace {

using testdb::FieldDef;
using testdb::FileImage;
using testdb::Page;

// Object number given to every table built here; record and long-text pages added with the same
// number belong to that table.
constexpr std::int32_t kObject = 50;

// A value copied out of the decoder's buffers, in one printable form:
// "null", "int:N", "text:T", "date:N", "bytes:HEX".
std::string Show(const FieldValue& v) {
    // Upper-case hex digits. Each raw byte becomes two digits, high nibble first, so 0x0A shows as
    // "0A".
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // A date-time shows its stored count, not ISO text, so the cases below compare the raw number.
    // The "?" after the switch is reached only for a Type outside the five listed.
    switch (v.Type) {
        case ValueType::Null: return "null";
        case ValueType::Integer: return "int:" + std::to_string(v.Integer);
        case ValueType::Text: return "text:" + std::string(v.Text);
        case ValueType::DateTime: return "date:" + std::to_string(v.Integer);
        case ValueType::Bytes: {
            std::string hex = "bytes:";
            for (std::uint8_t b : v.Raw) {
                hex.push_back(kDigits[b >> 4]);
                hex.push_back(kDigits[b & 15]);
            }
            return hex;
        }
    }
    return "?";
}

// Everything one decode produced: records[i] and numbers[i] describe the same record, and
// anomalies keep the order the decoder reported them in.
struct Decoded {
    std::vector<std::vector<std::string>> records;  // per record: the fields, then the trailer
    std::vector<std::uint64_t> numbers;
    std::vector<DecodeAnomaly> anomalies;
};

// Show runs inside the callback, so each value becomes an owned string while its record is being
// delivered.
Decoded Typed(const Database& db, std::string_view name) {
    Decoded d;
    const Table* table = FindTable(db, name);
    // A missing table is a non-fatal failure that returns an empty result, so the caller's size
    // checks fail instead of dereferencing null.
    if (!table) {
        ADD_FAILURE() << "no table " << name;
        return d;
    }
    DecodeTypedRecords(
        db, *table,
        [&](const TypedRecord& r) {
            std::vector<std::string> values;
            for (const FieldValue& v : r.Fields) values.push_back(Show(v));
            values.push_back(Show(r.Trailer));
            d.records.push_back(values);
            d.numbers.push_back(r.Number);
        },
        [&](const DecodeAnomaly& a) { d.anomalies.push_back(a); });
    return d;
}

// Directory and catalog of one table with `fields` and a stored DataSize.
FileImage TableImage(std::vector<FieldDef> fields, std::int32_t dataSize, const std::string& name = "t") {
    // Only the directory and catalog are built; callers append record and long-text pages with
    // image.Add(kObject, ...).
    testdb::DatabaseBuilder b;
    b.AddTable(name, kObject, std::move(fields), dataSize);
    return b.Build();
}

// Each int is narrowed to one char, so values 0 to 255 give one byte each in order. For example,
// {0x34, 0x12} is the little-endian word 0x1234.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

std::string Utf16(std::u16string_view text) { return testdb::Utf16Bytes(text); }

// ---------------------------------------------------------------------------
// One field at a time.

struct ValueCase {
    // Label printed by SCOPED_TRACE when a case fails.
    const char* what;
    FieldDef field;
    std::string bytes;  // the field's bytes; a marker trailer follows
    // The expected value in Show's form.
    std::string value;
};

// Each case builds a one-field table whose DataSize is the case's byte count, with one record
// followed by a 12-byte trailer. Numbers read little-endian: the three bytes 1, 2, 3 give 1 +
// 2*256 + 3*65536 = 197121, and an int with top byte 0x80 stays unsigned at 2147483648.
TEST(TypedValues, EveryFieldKind) {
    const std::string zero8(8, '\0');
    const ValueCase cases[] = {
        {"byte", {"flag", testdb::Byte, 1}, Bytes({0xFF}), "int:255"},
        {"3-byte number", {"has_variabletype", testdb::Byte, 1}, Bytes({1, 2, 3}), "int:197121"},
        {"word", {"w", testdb::Word, 2}, Bytes({0x34, 0x12}), "int:4660"},
        {"int is unsigned", {"i", testdb::Int, 4}, Bytes({0, 0, 0, 0x80}), "int:2147483648"},
        {"int FE FF FF FF", {"i", testdb::Int, 4}, Bytes({0xFE, 0xFF, 0xFF, 0xFF}), "int:4294967294"},
        {"int NULL", {"i", testdb::Int, 4}, Bytes({0xFF, 0xFF, 0xFF, 0xFF}), "null"},
        {"char skips zeros", {"c", testdb::Char, 4}, Bytes({0x41, 0, 0x42, 0}), "text:AB"},
        {"char from Windows-1251", {"c", testdb::Char, 4}, Bytes({0xCA, 0xEE, 0x98, 0xB9}), "text:Ко\u0098№"},
        {"char of negative length", {"c", testdb::Char, -1}, "", "text:"},
        {"nchar Cyrillic", {"n", testdb::NChar, 2}, Utf16(std::u16string(u"Ж\0", 2)), "text:Ж"},
        {"nchar beyond Windows-1251", {"n", testdb::NChar, 4}, Utf16(u"日\U0001F600a"), "text:日\U0001F600a"},
        {"nchar unpaired surrogates", {"n", testdb::NChar, 3}, Utf16(u"\xDC00" u"a\xD83D"), "text:\uFFFDa\uFFFD"},
        {"nchar pair across a zero unit", {"n", testdb::NChar, 3}, Utf16(std::u16string(u"\xD83D\0\xDE00", 3)), "text:\U0001F600"},
        {"varchar keeps UTF-8", {"v", testdb::VarChar, 11}, "日本\xF0\x9F\x98\x80" + Bytes({1, 11}), "text:日本\U0001F600\x01"},
        {"varchar skips zeros", {"v", testdb::VarChar, 4}, Bytes({0x61, 0, 0x62, 0, 3}), "text:ab"},
        {"varchar ill-formed sequences", {"v", testdb::VarChar, 6}, Bytes({0x61, 0xC3, 0x62, 0xE6, 0x97, 0xFF, 6}), "text:a\uFFFDb\uFFFD\uFFFD"},
        {"varchar overlong and surrogate", {"v", testdb::VarChar, 5}, Bytes({0xC0, 0x80, 0xED, 0xA0, 0x80, 5}), "text:\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"varchar length byte 0", {"v", testdb::VarChar, 3}, Bytes({0x61, 0x62, 0x63, 0}), "text:"},
        {"nvarchar all units", {"n", testdb::NVarChar, 8}, Utf16(std::u16string(u"AB\0C", 4)) + Bytes({2}), "text:ABC"},
        {"ext reads one byte in", {"ext", testdb::NVarChar, 4}, Bytes({0}) + Utf16(u"Я") + Bytes({0x42, 4}), "text:Ят"},
        {"date-time", {"d", testdb::DateTime, 8}, Bytes({0x00, 0x80, 0x10, 0x0E, 0, 0, 0, 0}), "date:235962368"},
        {"date-time before 1970", {"d", testdb::DateTime, 8}, std::string(8, '\xFF'), "date:-1"},
        {"date-time past 9999", {"d", testdb::DateTime, 8}, Bytes({0, 0, 0, 0, 0, 0, 0, 0x7F}), "null"},
        {"raw", {"r", 5, 3}, Bytes({0x0A, 0xFF, 0x00}), "bytes:0AFF00"},
        {"raw of length 0", {"r", 5, 0}, "", "bytes:"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The trailer's hex, 41 to 4C, is checked after the field, so any field that reads too few
        // or too many bytes shifts it.
        const std::string trailer = "ABCDEFGHIJKL";
        FileImage image = TableImage({c.field}, static_cast<std::int32_t>(c.bytes.size()));
        // A record page claiming one record; the record's bytes start at offset 32, as on every
        // record page built in these tests.
        image.Add(kObject, -1, 1).PutText(32, c.bytes + trailer);
        const Database db = test::DatabaseOf(image);
        const Decoded d = Typed(db, "t");
        // Records are numbered from 1.
        ASSERT_EQ(d.records.size(), 1u);
        EXPECT_EQ(d.records[0], (std::vector<std::string>{c.value, "bytes:4142434445464748494A4B4C"}));
        EXPECT_EQ(d.numbers, std::vector<std::uint64_t>{1});
    }
}

TEST(TypedValues, LongTextsJoinHeadAndTextInFullUnicode) {
    // The varchar's "日" is split between head and long text and decodes
    // whole; the nvarchar's surrogate pair too. A missing long text keeps the
    // head and shows the grid's marker.
    FileImage image = TableImage({{"v", testdb::VarChar, 8}, {"n", testdb::NVarChar, 8}}, 18);
    // Address of the long-text page; the records refer to offsets 100 and 200 inside it.
    constexpr std::int32_t base = 0x20000;
    Page& lt = image.Add(kObject, 0, 0, base);
    // A 16-bit length, then that many bytes of text.
    lt.PutU16(100, 4).PutText(102, "\x97\xA5\xF0\x9F");  // the rest of "日", then a cut 4-byte sequence
    const std::string pairTail = Utf16(u"\xDE00" u"z");
    // The length is in bytes: two UTF-16 units take 4.
    lt.PutU16(200, static_cast<std::uint16_t>(pairTail.size())).PutText(202, pairTail);
    // Two long-text fields of 8 bytes each, plus a 12-byte trailer.
    const auto record = [](std::uint32_t ref1, std::string_view head1, std::uint32_t ref2, std::string_view head2) {
        return testdb::Record().LongVar(ref1, head1, 8).LongVar(ref2, head2, 8).Raw(std::string(12, '\x77'));
    };
    const testdb::Record records[] = {
        record(base + 100, "Hi\xE6", base + 200, Utf16(u"A\xD83D")),
        record(0x70000, "Hi", 0x70000, Utf16(u"Я")),
    };
    // Record page claiming two records.
    Page& page = image.Add(kObject, -1, 2);
    // Records lie 30 bytes apart: DataSize 18 plus the 12-byte trailer.
    for (std::size_t k = 0; k < std::size(records); ++k)
        page.PutText(32 + 30 * k, std::string(records[k].Bytes().begin(), records[k].Bytes().end()));
    const Database db = test::DatabaseOf(image);
    const Decoded d = Typed(db, "t");
    ASSERT_EQ(d.records.size(), 2u);
    EXPECT_EQ(d.records[0][0], "text:Hi日\uFFFD");
    // The high surrogate ending the head pairs with the low surrogate that opens the long text.
    EXPECT_EQ(d.records[0][1], "text:A\U0001F600z");
    EXPECT_EQ(d.records[1][0], "text:Hi<not found>");
    EXPECT_EQ(d.records[1][1], "text:Я<not found>");
    EXPECT_EQ(d.numbers, (std::vector<std::uint64_t>{1, 2}));
}

TEST(TypedValues, ManyLongTextsInOneRecordStayValidTogether) {
    // Sixteen long texts of 4,000 bytes make one record's texts outgrow the
    // first text buffer: every text must still read back whole.
    std::vector<FieldDef> fields;
    // Sixteen varchar fields, each holding a long-text reference.
    for (int k = 0; k < 16; ++k) fields.push_back({"v" + std::to_string(k), testdb::VarChar, 8});
    testdb::DatabaseBuilder b;
    auto& t = b.AddTable("t", kObject, fields);
    testdb::Record r;
    for (int k = 0; k < 16; ++k) {
        // Text k is 4000 copies of one lower-case letter; its head is the matching upper-case
        // letter, so the expected value is head + text.
        const std::string text(4000, static_cast<char>('a' + k));
        r.LongVar(b.AddLongText(t, text), std::string(1, static_cast<char>('A' + k)), 8);
    }
    b.AddRecord(t, r.Raw(std::string(12, '\0')));
    const Database db = test::DatabaseOf(b.Build());
    std::vector<std::string> texts;
    // Each text is copied while its record is delivered, so all sixteen are checked after decoding
    // ends.
    DecodeTypedRecords(db, *FindTable(db, "t"), [&](const TypedRecord& rec) {
        for (const FieldValue& v : rec.Fields) texts.emplace_back(v.Text);
    });
    ASSERT_EQ(texts.size(), 16u);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(texts[k], std::string(1, static_cast<char>('A' + k)) + std::string(4000, static_cast<char>('a' + k))) << k;
}

// ---------------------------------------------------------------------------
// ISO 8601 date-times.

TEST(AppendIsoDateTime, MomentsToTheMicrosecond) {
    // Stored moments count 1/65536 seconds from 1970-01-01. 32768 units are half a second and show
    // as .500000. One unit is about 15.26 µs and shows as .000015, truncated. -1 is 65535/65536 s
    // into the previous second, which shows as .999984.
    constexpr std::int64_t hour = std::int64_t{3600} << 16;
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "1970-01-01T00:00:00"},
        {hour, "1970-01-01T01:00:00"},
        {hour + 32768, "1970-01-01T01:00:00.500000"},
        {1, "1970-01-01T00:00:00.000015"},
        {-1, "1969-12-31T23:59:59.999984"},  // rounded down: the moment just before 1970
        {-65536, "1969-12-31T23:59:59"},
        {std::int64_t{951782400} << 16, "2000-02-29T00:00:00"},
        {(std::int64_t{-62135596800} << 16), "0001-01-01T00:00:00"},
        {(std::int64_t{253402300799} << 16) + 65535, "9999-12-31T23:59:59.999984"},
    };
    for (const auto& [stored, iso] : cases) {
        // The "x" prefix shows the text is appended to what the string already holds.
        std::string out = "x";
        EXPECT_TRUE(AppendIsoDateTime(out, stored)) << iso;
        EXPECT_EQ(out, std::string("x") + iso);
    }
    // One unit before year 1 and the first second after 9999, plus both int64 extremes: each
    // returns false.
    for (const std::int64_t stored : {(std::int64_t{-62135596800} << 16) - 1, std::int64_t{253402300800} << 16,
                                      std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
        std::string out = "kept";
        // A refused moment must leave the string untouched.
        EXPECT_FALSE(AppendIsoDateTime(out, stored)) << stored;
        EXPECT_EQ(out, "kept");
    }
}

// ---------------------------------------------------------------------------
// Damage, reported where the decoder meets it, the same through the grid's
// decoder and the typed one.

using Where = std::tuple<AnomalyKind, std::size_t, std::size_t, std::uint64_t, std::size_t>;  // kind, page, offset, record, field

// Flattens anomalies to tuples, so EXPECT_EQ compares and prints whole lists.
std::vector<Where> Positions(const std::vector<DecodeAnomaly>& anomalies) {
    std::vector<Where> out;
    for (const DecodeAnomaly& a : anomalies) out.emplace_back(a.Kind, a.PageIndex, a.Offset, a.Record, a.Field);
    return out;
}

struct DamageCase {
    const char* what;
    std::vector<FieldDef> fields;
    std::int32_t dataSize;
    // The record count the record page claims.
    std::uint32_t recordCount;
    std::size_t at;      // where the planted bytes go in the record page
    std::string bytes;
    std::vector<std::pair<AnomalyKind, std::tuple<std::size_t, std::uint64_t, std::size_t>>> expected;  // offset, record, field
    std::string value;  // the last record's typed value at index 1 (the trailer when there is one field)
};

TEST(DecodeAnomalies, EachKindAtItsPlace) {
    // missingRef points where no page lies. cutRef points 8186 bytes into the long-text page at
    // 0x40000, whose length 500 runs past the page's end.
    constexpr std::uint32_t missingRef = 0x70000, cutRef = 0x40000 + 8186;
    // The reference's 4 bytes as they lie in memory, to be planted among a record's bytes.
    const std::string ref = [](std::uint32_t r) { return std::string(reinterpret_cast<const char*>(&r), 4); }(missingRef);
    const std::string cut = [](std::uint32_t r) { return std::string(reinterpret_cast<const char*>(&r), 4); }(cutRef);
    // First case: an 8158-byte lead from 32 ends at 8190, so the 4-byte int there crosses the
    // page's end (FieldCut at 8190, field 1), and the record itself is then cut (RecordCut at 32,
    // field 3). Last case: stride 4068 + 12 = 4080, so only two records fit between 32 and 8192,
    // and claiming five is reported at the header offset 20 with record and field 0.
    const DamageCase cases[] = {
        {"a field cut by the page's end, then the record",
         {{"lead", 5, 8158}, {"f", testdb::Int, 4}, {"after", testdb::Word, 2}}, 8148, 1, 32 + 8158, Bytes({1, 0}),
         {{AnomalyKind::FieldCut, {8190, 1, 1}}, {AnomalyKind::RecordCut, {32, 1, 3}}}, "null"},
        {"a trailer cut by the page's end", {{"lead", 5, 8154}}, 8148, 1, 32 + 8154, Bytes({1, 2, 3, 4, 5, 6}),
         {{AnomalyKind::RecordCut, {32, 1, 1}}}, "bytes:010203040506"},
        {"a long text no page holds", {{"w", testdb::Word, 2}, {"v", testdb::VarChar, 8}}, 11, 1, 32,
         Bytes({7, 0}) + ref + "ab" + std::string(2, '\0') + Bytes({255}), {{AnomalyKind::LongTextNotFound, {34, 1, 1}}},
         "text:ab<not found>"},
        {"a long text cut by its page's end", {{"w", testdb::Word, 2}, {"v", testdb::VarChar, 4}}, 7, 1, 32,
         Bytes({7, 0}) + cut + Bytes({255}), {{AnomalyKind::LongTextCut, {34, 1, 1}}}, "text:AB"},
        {"a varchar length beyond its area", {{"w", testdb::Word, 2}, {"v", testdb::VarChar, 2}}, 5, 1, 32,
         Bytes({7, 0, 0x61, 0x62, 4}), {{AnomalyKind::VarTextTooLong, {34, 1, 1}}}, "text:ab\x04"},
        {"a date-time past 9999", {{"w", testdb::Word, 2}, {"d", testdb::DateTime, 8}}, 10, 1, 32,
         Bytes({7, 0, 0, 0, 0, 0, 0, 0, 0, 0x7F}), {{AnomalyKind::DateOutOfRange, {34, 1, 1}}}, "null"},
        {"a text field of negative length", {{"w", testdb::Word, 2}, {"c", testdb::Char, -3}}, 2, 1, 32, Bytes({7, 0}),
         {{AnomalyKind::NegativeLength, {34, 1, 1}}}, "text:"},
        {"a record count beyond the page", {{"w", testdb::Word, 2}}, 4068, 5, 32, Bytes({7, 0}),
         {{AnomalyKind::RecordCountBeyondPage, {20, 0, 0}}}, "bytes:000000000000000000000000"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        FileImage image = TableImage(c.fields, c.dataSize);
        // Added before the record page so the record page is the last one, which recordPage relies
        // on.
        Page& lt = image.Add(kObject, 0, 0, 0x40000);  // a long-text page, before the record page
        // Length 500 at 8186 but only "AB" and a zero byte before the page's end, so the text
        // reads back cut as AB.
        lt.PutU16(8186, 500).PutText(8188, "AB\0");
        image.Add(kObject, -1, c.recordCount).PutText(c.at, c.bytes);
        const std::size_t recordPage = image.Pages().size() - 1;
        const Database db = test::DatabaseOf(image);
        std::vector<Where> expected;
        for (const auto& [kind, where] : c.expected) {
            const auto& [offset, record, field] = where;
            // The page index comes from the built image, and the rest from the case.
            expected.emplace_back(kind, recordPage, offset, record, field);
        }
        const Decoded typed = Typed(db, "t");
        // The typed decoder must report each anomaly at the same place as the grid's decoder
        // checked below.
        EXPECT_EQ(Positions(typed.anomalies), expected);
        ASSERT_FALSE(typed.records.empty());
        // Damage must not stop delivery: the last record still arrives, with the listed value at
        // index 1.
        EXPECT_EQ(typed.records.back()[1], c.value);

        std::vector<DecodeAnomaly> fromGrid;
        // The sink ignores cells; only the anomalies are gathered.
        DecodeRecords(db, *FindTable(db, "t"), [](RecordCells&) {}, [&](const DecodeAnomaly& a) { fromGrid.push_back(a); });
        EXPECT_EQ(Positions(fromGrid), expected);
    }
    // Every kind has a name of its own rather than the fallback "unknown".
    for (const AnomalyKind kind : {AnomalyKind::FieldCut, AnomalyKind::RecordCut, AnomalyKind::LongTextNotFound,
                                   AnomalyKind::LongTextCut, AnomalyKind::VarTextTooLong, AnomalyKind::DateOutOfRange,
                                   AnomalyKind::NegativeLength, AnomalyKind::RecordCountBeyondPage})
        EXPECT_NE(AnomalyName(kind), "unknown");
}

TEST(DecodeAnomalies, ASoundTableReportsNothingAndMatchesTheGrid) {
    // The sample database: every table decodes without an anomaly, and the
    // typed texts are the grid's texts wherever Windows-1251 holds them.
    const Database db = test::DatabaseOf(testdb::SampleDatabase());
    std::size_t compared = 0;
    for (const Table& table : db.Tables) {
        // Cells per record from the grid's decoder; grid[k][i] is field i of the k-th record, and
        // the check relies on both decoders delivering records in the same order.
        std::vector<RecordCells> grid;
        DecodeRecords(db, table, [&](RecordCells& cells) { grid.push_back(cells); },
                      [&](const DecodeAnomaly& a) { ADD_FAILURE() << table.Name() << ": " << AnomalyName(a.Kind); });
        std::size_t k = 0;
        DecodeTypedRecords(db, table, [&](const TypedRecord& r) {
            ASSERT_LT(k, grid.size());
            for (std::size_t i = 0; i < r.Fields.size(); ++i) {
                const FieldValue& v = r.Fields[i];
                if (v.Type == ValueType::Text) {
                    // Empty when the text holds a character Windows-1251 lacks; then no comparison
                    // is made, though the field is still counted.
                    const auto ansi = Utf8ToAnsiExact(v.Text);
                    if (ansi) {
                        EXPECT_EQ(*ansi, grid[k][i]) << table.Name() << " record " << r.Number << " field " << i;
                    }
                    ++compared;
                } else if (v.Type == ValueType::Integer) {
                    // Integers must match the grid's decimal text.
                    EXPECT_EQ(std::to_string(v.Integer), grid[k][i]);
                } else if (v.Type == ValueType::Null && table.Fields[i].TypeCode() == testdb::Int) {
                    EXPECT_EQ(grid[k][i], "<NULL>");
                }
            }
            ++k;
        });
        // Both decoders must deliver the same number of records.
        EXPECT_EQ(k, grid.size()) << table.Name();
    }
    // Guards against the loop meeting too few text fields to prove anything.
    EXPECT_GT(compared, 20u);
}

}  // namespace
}  // namespace qelm
