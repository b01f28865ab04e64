// Decoding the records of one table: field encodings, the fixed name rules,
// long texts and the page's bounds.
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AnsiText.h"
#include "Fixtures.h"
#include "RecordDecoder.h"

namespace qelm {
namespace {

using testdb::FieldDef;
using testdb::FileImage;
using testdb::Page;

// The object id of the table under test in every image here. Pages of kObject + 1 stand in for
// another table's.
constexpr std::int32_t kObject = 50;

// "41 00 42" -> the three bytes.
std::string Hex(std::string_view spaced) {
    std::string out;
    for (std::size_t i = 0; i < spaced.size();) {
        if (spaced[i] == ' ') {
            ++i;
            continue;
        }
        // Each two-character pair is parsed with stoi in base 16. A pair that is not hex makes
        // stoi throw.
        out.push_back(static_cast<char>(std::stoi(std::string(spaced.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Uppercase, two digits per byte with the high nibble first, so 0x0A gives "0A". Trailer cells are
// compared in this form.
std::string HexText(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

// Directory and catalog of one table `name` (object 50) with `fields`; the
// caller adds its pages. The stored DataSize is written as given, negative
// values included.
FileImage TableImage(std::vector<FieldDef> fields, std::int32_t dataSize, const std::string& name = "t") {
    testdb::DatabaseBuilder b;
    // The builder is given 0 for a negative size. The value actually stored is set on the catalog
    // pages below.
    b.AddTable(name, kObject, std::move(fields), dataSize < 0 ? 0 : dataSize);
    FileImage image = b.Build();
    // A catalog page is recognised only by the low byte of its object id, at offset 28.
    for (Page& p : image.Pages()) {
        if (p.bytes[28] != testdb::DatabaseBuilder::kSysTablesObject) continue;
        // The offset assumes catalog rows of 112 bytes starting at page offset 32, with DataSize
        // at byte 44 of a row: row 2 gives 32 + 224 + 44 = 300. A negative size is stored as its
        // two's-complement bits, so -12 becomes 0xFFFFFFF4.
        p.PutU32(32 + 112 * 2 + 44, static_cast<std::uint32_t>(dataSize));  // row 2, after the two catalog tables
    }
    return image;
}

// Builds the database from the image and returns the named table's records as text cells.
std::vector<RecordCells> Rows(const FileImage& image, std::string_view name = "t") {
    const Database db = test::DatabaseOf(image);
    return test::RowsOf(db, name);
}

// ---------------------------------------------------------------------------
// One field at a time: its text, and the bytes it consumes, seen through the
// trailer, which is the 12 bytes right after the last field's bytes.

struct FieldCase {
    const char* what;
    FieldDef field;
    std::string table;
    std::string bytes;
    std::string text;
    // The number of bytes the field takes, which sets where the trailer begins.
    std::size_t consumed;
};

void ExpectField(const FieldCase& c) {
    SCOPED_TRACE(c.what);
    // Twelve distinct bytes, so a trailer that starts at the wrong place shows as a shifted run of
    // them.
    const std::string marker = Hex("A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB");
    const std::string record = c.bytes + marker + marker;
    // A stride of DataSize + 12 covers the field bytes and both markers. The second marker keeps a
    // trailer that starts late within written bytes.
    FileImage image = TableImage({c.field}, static_cast<std::int32_t>(c.bytes.size() + 12), c.table);
    // A record page (kind -1) holding one record, placed at offset 32 just past the page header.
    image.Add(kObject, -1, 1).PutText(32, record);
    const auto rows = Rows(image, c.table);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 2u);
    EXPECT_EQ(rows[0][0], c.text);
    // The second cell is the hex of the 12 bytes starting where the field stopped. For "byte
    // ignores its length" that gives 010203 followed by A0 to A8.
    EXPECT_EQ(rows[0][1], HexText(record.substr(c.consumed, 12)));
}

TEST(DecodeField, Numbers) {
    // Byte fields take one byte whatever their length, unless the name rule says otherwise:
    // has_variabletype takes three, so 01 02 03 is 0x030201 = 197121. A Word takes two bytes and
    // an Int four. An Int of all FF bytes reads as <NULL>; any other Int value prints as unsigned
    // decimal. v_phonerecordtype takes one byte only in the table named exactly pbphoneline.
    const FieldCase cases[] = {
        {"byte", {"flag", testdb::Byte, 1}, "t", Hex("FF 01"), "255", 1},
        {"byte ignores its length", {"flag", testdb::Byte, 4}, "t", Hex("07 01 02 03"), "7", 1},
        {"has_variabletype", {"has_variabletype", testdb::Byte, 1}, "t", Hex("01 02 03"), "197121", 3},
        {"numfields", {"numfields", testdb::Byte, 1}, "t", Hex("34 12"), "4660", 2},
        {"names are case-sensitive", {"Numfields", testdb::Byte, 1}, "t", Hex("34 12"), "52", 1},
        {"v_phonerecordtype in pbphoneline", {"v_phonerecordtype", testdb::Byte, 2}, "pbphoneline", Hex("34 12"), "52", 1},
        {"v_phonerecordtype elsewhere", {"v_phonerecordtype", testdb::Byte, 1}, "pbphonelines", Hex("34 12"), "4660", 2},
        {"word", {"w", testdb::Word, 7}, "t", Hex("34 12 56"), "4660", 2},
        {"word max", {"w", testdb::Word, 2}, "t", Hex("FF FF"), "65535", 2},
        {"int NULL", {"i", testdb::Int, 4}, "t", Hex("FF FF FF FF"), "<NULL>", 4},
        {"int FE", {"i", testdb::Int, 4}, "t", Hex("FE FF FF FF"), "4294967294", 4},
        {"int unsigned", {"i", testdb::Int, 4}, "t", Hex("00 00 00 80"), "2147483648", 4},
        {"int zero", {"i", testdb::Int, 1}, "t", Hex("00 00 00 00"), "0", 4},
    };
    for (const FieldCase& c : cases) ExpectField(c);
}

TEST(DecodeField, EveryWideByteFieldName) {
    // The byte fields that take two bytes, as the file format lists them.
    const char* twoBytes[] = {"v_alarmbeforeunit", "v_clspbpath",     "v_clpbnumtype",        "v_clmptyid",
                              "v_clpbdualid",      "v_clexceptflag",  "numfields",            "sortstartfield",
                              "v_indexid",         "v_clrecordtype",  "v_grouptype",          "v_phoneprefnumtype",
                              "v_phoneprefemailtype", "v_phonerecordtype", "v_simrecordtype"};
    // In the table "task" each listed name reads 34 12 as 0x1234 = 4660 and takes two bytes.
    for (const char* name : twoBytes) ExpectField({name, {name, testdb::Byte, 1}, "task", Hex("34 12 56"), "4660", 2});
    // The width comes from the name and the table name together. Here "calendar" gives 2 for every
    // listed name.
    for (const char* name : twoBytes) EXPECT_EQ(ByteFieldWidthOf(name, "calendar"), 2) << name;
    EXPECT_EQ(ByteFieldWidthOf("has_variabletype", "x"), 3);
    EXPECT_EQ(ByteFieldWidthOf("v_phonerecordtype", "pbphoneline"), 1);
    EXPECT_EQ(ByteFieldWidthOf("v_simrecordtype", "pbphoneline"), 2);
    // Names are matched whole: a trailing "s" falls back to the one-byte default, as does an empty
    // name.
    EXPECT_EQ(ByteFieldWidthOf("v_grouptypes", "t"), 1);
    EXPECT_EQ(ByteFieldWidthOf("", ""), 1);
}

TEST(DecodeField, Texts) {
    // Char skips zero bytes and passes other bytes through unconverted. NChar counts 16-bit units,
    // converted to Windows-1251 with '?' for anything outside it, each surrogate half on its own.
    // VarChar has a data area followed by one length byte L; the text takes L bytes from the
    // field's start, even past that length byte, and is decoded as UTF-8, with malformed input
    // emptying it. NVarChar shows every nonzero unit and ignores L. With an odd length, the last
    // unit takes the length byte as its high byte: 42 04 is U+0442, 0xF2. Any negative length
    // consumes nothing.
    const FieldCase cases[] = {
        {"char skips zeros", {"c", testdb::Char, 4}, "t", Hex("41 00 42 00"), "AB", 4},
        {"char keeps Windows-1251 bytes", {"c", testdb::Char, 2}, "t", Hex("CA EE"), "\xCA\xEE", 2},
        {"char of length 0", {"c", testdb::Char, 0}, "t", "", "", 0},
        {"char negative length", {"c", testdb::Char, -1}, "t", Hex("41"), "", 0},
        {"storage length wins", {"c", testdb::Char, 10, 2}, "t", Hex("41 42 43"), "AB", 2},
        {"nchar", {"n", testdb::NChar, 3}, "t", Hex("41 00 00 00 42 00"), "AB", 6},
        {"nchar Cyrillic", {"n", testdb::NChar, 1}, "t", Hex("16 04"), "\xC6", 2},
        {"nchar outside the code page", {"n", testdb::NChar, 1}, "t", Hex("E5 65"), "?", 2},
        {"nchar surrogate halves", {"n", testdb::NChar, 2}, "t", Hex("3D D8 00 DE"), "??", 4},
        {"nchar negative length", {"n", testdb::NChar, -2}, "t", Hex("41 00"), "", 0},
        {"varchar", {"v", testdb::VarChar, 10}, "t", Hex("61 62 63 00 00 00 00 00 00 00 03"), "abc", 11},
        {"varchar empty", {"v", testdb::VarChar, 10}, "t", Hex("61 62 63 00 00 00 00 00 00 00 00"), "", 11},
        {"varchar skips zeros", {"v", testdb::VarChar, 3}, "t", Hex("61 00 62 03"), "ab", 4},
        {"varchar UTF-8 Cyrillic", {"v", testdb::VarChar, 2}, "t", Hex("D0 96 02"), "\xC6", 3},
        {"varchar UTF-8 outside the code page", {"v", testdb::VarChar, 2}, "t", Hex("C3 A9 02"), "?", 3},
        {"varchar lone lead byte", {"v", testdb::VarChar, 2}, "t", Hex("61 C3 02"), "", 3},
        {"varchar L beyond the data area", {"v", testdb::VarChar, 2}, "t", Hex("61 62 04 63 64"), "ab\x04" "c", 3},
        {"varchar of length 0", {"v", testdb::VarChar, 0}, "t", Hex("00"), "", 1},
        {"varchar negative length", {"v", testdb::VarChar, -1}, "t", Hex("41 01"), "", 0},
        {"nvarchar shows all units", {"n", testdb::NVarChar, 8}, "t", Hex("41 00 42 00 00 00 43 00 02"), "ABC", 9},
        {"nvarchar odd length takes the length byte", {"n", testdb::NVarChar, 3}, "t", Hex("41 00 42 04"), "A\xF2", 4},
        {"ext starts one byte in", {"ext", testdb::NVarChar, 4}, "t", Hex("00 41 00 42 04"), "A\xF2", 5},
        {"not ext", {"Ext", testdb::NVarChar, 4}, "t", Hex("00 41 00 42 04"), "??", 5},
        {"nvarchar negative length", {"n", testdb::NVarChar, -1}, "t", Hex("41 00"), "", 0},
    };
    for (const FieldCase& c : cases) ExpectField(c);
}

TEST(DecodeField, DateTimesAndRaw) {
    const std::string zero(8, '\0');
    // EE bytes stand out from the zero value, so skipped bytes that were read as part of the value
    // would show.
    const std::string skip3 = Hex("EE EE EE"), skip2 = Hex("EE EE");
    // An all-zero value prints the date alone. s_expirydatetime in calendar skips 3 bytes before
    // the value, taking 11 in all. s_startdatetime and s_alarmdatetime skip 2 only in task. Names
    // and tables match case-sensitively. Types 0, 5 and 255 print their bytes as hex, and a
    // storage length takes precedence over the length.
    const FieldCase cases[] = {
        {"date-time", {"d", testdb::DateTime, 8}, "t", Hex("00 00 10 0E 00 00 00 00"), "01/01/70 01:00:00", 8},
        {"date-time ignores its length", {"d", testdb::DateTime, 2}, "t", zero, "01/01/70", 8},
        {"s_expirydatetime in calendar", {"s_expirydatetime", testdb::DateTime, 8}, "calendar", skip3 + zero, "01/01/70", 11},
        {"s_expirydatetime in task", {"s_expirydatetime", testdb::DateTime, 8}, "task", zero + skip3, "01/01/70", 8},
        {"s_startdatetime in task", {"s_startdatetime", testdb::DateTime, 8}, "task", skip2 + zero, "01/01/70", 10},
        {"s_alarmdatetime in task", {"s_alarmdatetime", testdb::DateTime, 8}, "task", skip2 + zero, "01/01/70", 10},
        {"s_startdatetime in calendar", {"s_startdatetime", testdb::DateTime, 8}, "calendar", zero + skip2, "01/01/70", 8},
        {"s_alarmdatetime in calendar", {"s_alarmdatetime", testdb::DateTime, 8}, "calendar", zero + skip2, "01/01/70", 8},
        {"names are case-sensitive", {"s_Startdatetime", testdb::DateTime, 8}, "task", zero + skip2, "01/01/70", 8},
        {"tables are case-sensitive", {"s_startdatetime", testdb::DateTime, 8}, "Task", zero + skip2, "01/01/70", 8},
        {"raw", {"r", 5, 3}, "t", Hex("0A FF 00"), "0AFF00", 3},
        {"raw of length 0", {"r", 5, 0}, "t", "", "", 0},
        {"raw negative length", {"r", 0, -1}, "t", Hex("0A"), "", 0},
        {"raw type 255 with storage length", {"r", 255, 7, 1}, "t", Hex("0A 0B"), "0A", 1},
    };
    for (const FieldCase& c : cases) ExpectField(c);
    // The skip is looked up by field name and table name, and is 0 where no rule applies.
    EXPECT_EQ(DateTimeFieldSkipOf("s_expirydatetime", "calendar"), 3);
    EXPECT_EQ(DateTimeFieldSkipOf("s_startdatetime", "task"), 2);
    EXPECT_EQ(DateTimeFieldSkipOf("s_alarmdatetime", "task"), 2);
    EXPECT_EQ(DateTimeFieldSkipOf("s_expirydatetime", "task"), 0);
}

// ---------------------------------------------------------------------------
// Records, pages and their order.

TEST(DecodeRecords, TheNextRecordStartsOneStrideOnWhateverTheFieldsConsume) {
    // Fields consume 6 bytes of a 20-byte data area: the trailer is the 12
    // bytes after them, and the next record starts 32 bytes after this one.
    FileImage image = TableImage({{"i", testdb::Int, 4}, {"c", testdb::Char, 2}}, 20);
    // Each record is a 4-byte int, "AB", then 26 counting bytes: 32 bytes, which is the stride of
    // 20 + 12.
    std::string page;
    for (int r = 0; r < 2; ++r) {
        std::string rec = Hex("01 00 00 00 41 42");
        rec[0] = static_cast<char>(r + 1);
        // The second record's bytes start at 0x40, so a trailer taken from the wrong record shows.
        for (int k = 0; k < 26; ++k) rec.push_back(static_cast<char>(r * 0x40 + k));
        page += rec;
    }
    // Two records, laid out back to back from offset 32.
    image.Add(kObject, -1, 2).PutText(32, page);
    const auto rows = Rows(image);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (RecordCells{"1", "AB", "000102030405060708090A0B"}));
    EXPECT_EQ(rows[1], (RecordCells{"2", "AB", "404142434445464748494A4B"}));

    // Fields that consume more than the data area: the trailer reaches into
    // the next record, which still starts DataSize + 12 bytes on.
    FileImage over = TableImage({{"a", testdb::Int, 4}, {"b", testdb::Int, 4}}, 2);
    // DataSize 2 gives a stride of 14 bytes, while the two ints take 8. The first record's trailer
    // is bytes 8 to 19.
    over.Add(kObject, -1, 2).PutText(32, Hex("01 00 00 00 02 00 00 00 10 11 11 11 12 13 14 15 16 17 18 19 1A 1B 1C"));
    const auto overRows = Rows(over);
    ASSERT_EQ(overRows.size(), 2u);
    EXPECT_EQ(overRows[0], (RecordCells{"1", "2", "101111111213141516171819"}));
    // Record 1 starts at byte 14: 14 15 16 17 read as 0x17161514 = 387323156, and 18 19 1A 1B as
    // 454695192. Its trailer is 1C followed by the page's zero fill.
    EXPECT_EQ(overRows[1], (RecordCells{"387323156", "454695192", "1C0000000000000000000000"}));
}

TEST(DecodeRecords, OnlyRecordPagesOfTheTableAreWalkedInFileOrder) {
    FileImage image = TableImage({{"i", testdb::Int, 4}}, 4);
    // With DataSize 4 the stride is 16, so the value written at 32 + 16k is record k's int.
    const auto addPage = [&](std::int32_t object, std::int16_t kind, std::uint32_t count, std::uint32_t first) {
        Page& p = image.Add(object, kind, count);
        for (std::uint32_t k = 0; k < 4; ++k) p.PutU32(32 + 16 * k, first + k);
    };
    // Only kind -1 pages of object 50 are walked, each up to its own count: 10 and 11 from the
    // first, 20 to 22 from the last. Kinds 0 and -2, the other object and the empty page add
    // nothing.
    addPage(kObject, -1, 2, 10);
    addPage(kObject + 1, -1, 3, 90);  // another table's records
    addPage(kObject, 0, 5, 80);       // a long-text page of the table, whatever its count
    addPage(kObject, -1, 0, 70);      // no records
    addPage(kObject, -1, 3, 20);
    addPage(kObject, -2, 3, 60);
    std::vector<std::string> ids;
    for (const RecordCells& r : Rows(image)) ids.push_back(r[0]);
    EXPECT_EQ(ids, (std::vector<std::string>{"10", "11", "20", "21", "22"}));
}

TEST(DecodeRecords, NoRecordPagesGiveNoRecords) {
    FileImage image = TableImage({{"i", testdb::Int, 4}}, 4);
    EXPECT_TRUE(Rows(image).empty());
    // A long-text page and a record page with count 0: still no rows.
    image.Add(kObject, 0, 5);
    image.Add(kObject, -1, 0);
    EXPECT_TRUE(Rows(image).empty());
}

TEST(DecodeRecords, ATableMissingFromTheDirectoryTakesObjectZero) {
    FileImage image = TableImage({{"i", testdb::Int, 4}}, 4);
    // Selects pages by the two low bytes of the object id at offset 28; 20 04 is how 1056 is
    // stored in the header test.
    for (Page& p : image.Pages())
        if (p.bytes[28] == 0x20 && p.bytes[29] == 0x04) p.PutText(72 + 1016 * 2, "u");  // rename its directory entry
    // A record in the table's own object, and one in object 0.
    image.Add(kObject, -1, 1).PutU32(32, 5);
    image.Add(0, -1, 1).PutU32(32, 6);
    const auto rows = Rows(image);
    ASSERT_EQ(rows.size(), 1u);
    // The table's name no longer resolves, and its records come from object 0, so the row holds 6
    // rather than 5.
    EXPECT_EQ(rows[0][0], "6");
}

TEST(DecodeRecords, TrailerIsTwelveBytesInUppercaseHex) {
    // No fields and DataSize 0 give a 12-byte stride whose whole record is the trailer.
    FileImage image = TableImage({}, 0);
    image.Add(kObject, -1, 1).PutText(32, Hex("00 01 02 03 04 05 06 07 08 09 0A 0B"));
    const auto rows = Rows(image);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (RecordCells{"000102030405060708090A0B"}));
}

// ---------------------------------------------------------------------------
// Long texts.

// A long-text page of object `object` at `address`, with a count and bytes
// at page offset `at`.
Page& AddLongTextPage(FileImage& image, std::int32_t object, std::int32_t address, std::size_t at, std::string_view text,
                      std::int16_t kind = 0) {
    // Kind 0 with a record count of 0, at the given address.
    Page& p = image.Add(object, kind, 0, address);
    p.PutU16(at, static_cast<std::uint16_t>(text.size()));
    // The text is cut at the page's end while the count keeps its full value. At 8186 only 4 bytes
    // fit (8192 - 8186 - 2).
    p.PutText(at + 2, text.substr(0, std::min(text.size(), testdb::kPageSize - at - 2)));
    return p;
}

TEST(FindLongText, AReferenceLiesInOneOfTwoPages) {
    // 10000 lies at 1808 in the page at 8192, or at 5904 in the page at 4096:
    // whichever comes first in the file is used.
    for (const bool lowFirst : {true, false}) {
        FileImage image;
        // A record page at 8192 of the same object is not a candidate for a reference.
        AddLongTextPage(image, kObject, 10000 & ~4095, 1808, "record page", -1);  // never used
        AddLongTextPage(image, kObject + 1, 8192, 1808, "other object");            // never used
        if (lowFirst) AddLongTextPage(image, kObject, 4096, 5904, "low");
        AddLongTextPage(image, kObject, 8192, 1808, "high");
        if (!lowFirst) AddLongTextPage(image, kObject, 4096, 5904, "low");
        const Database db = test::DatabaseOf(image);
        const auto loc = FindLongText(db, 10000, kObject);
        ASSERT_TRUE(loc.has_value());
        // Pages 0 and 1 are the record page and the other object's page. Index 2 is whichever
        // candidate comes first in the file.
        EXPECT_EQ(loc->Page, &db.Pages[2]);  // the first of the two candidates
        // The position is the offset plus 2, just past the 16-bit count.
        EXPECT_EQ(loc->Position, lowFirst ? 5906u : 1810u);
        EXPECT_EQ(loc->Count, lowFirst ? 3u : 4u);
        EXPECT_EQ(LongTextToStr(db, 10000, kObject), lowFirst ? "low" : "high");
        // The other object's reference resolves to its own page at 8192, independently of object
        // 50's pages.
        EXPECT_EQ(LongTextToStr(db, 10000, kObject + 1), "other object");
    }
}

TEST(FindLongText, ReferencesBelow4096UseOnlyThePageAtZero) {
    FileImage image;
    // The page at 4096 holds text at offset 7096, which would be 3000 if measured from the page at
    // 0.
    AddLongTextPage(image, kObject, 4096, 3000 + 4096, "wrong");
    // With only the 4096 page present, the lookup finds nothing.
    EXPECT_FALSE(FindLongText(test::DatabaseOf(image), 3000, kObject).has_value());
    AddLongTextPage(image, kObject, 0, 3000, "right");
    const Database db = test::DatabaseOf(image);
    const auto loc = FindLongText(db, 3000, kObject);
    ASSERT_TRUE(loc.has_value());
    // The page at address 0 is second in the file and is the one used.
    EXPECT_EQ(loc->Page, &db.Pages[1]);
    EXPECT_EQ(loc->Position, 3002u);
    EXPECT_EQ(LongTextToStr(db, 3000, kObject), "right");
}

TEST(FindLongText, ReferencesAreUnsigned) {
    // 0xFFFFFFFF rounds down to 0xFFFFF000 (address -4096) and its lower
    // neighbour -8192, where it stands at the page's last byte: the count's
    // second byte would lie past the page, so the count reads as 0.
    FileImage image;
    // Only the count's first byte is written, at 8191. Reading 0 rather than 5 shows that a count
    // cut by the page's end is not half-read.
    image.Add(kObject, 0, 0, -8192).PutU8(8191, 5);
    const Database db = test::DatabaseOf(image);
    const auto loc = FindLongText(db, 0xFFFFFFFFu, kObject);
    ASSERT_TRUE(loc.has_value());
    EXPECT_EQ(loc->Count, 0u);
    EXPECT_EQ(LongTextToStr(db, 0xFFFFFFFFu, kObject), "");
}

TEST(LongTextToStr, TextsAndTheirFailures) {
    FileImage image;
    // The text "a\0b" sits at offset 100. Narrow long texts skip zero bytes, just as Char fields
    // do.
    Page& p = AddLongTextPage(image, kObject, 0x10000, 100, std::string_view("a\0b", 3));
    p.PutU16(200, 0);                                                // count 0
    p.PutU16(300, 4).PutText(302, Hex("16 04 41 00"));               // UTF-16 "ЖA"
    p.PutU16(400, 3).PutText(402, Hex("42 00 43 00"));               // odd count: the last unit takes one more byte
    p.PutU16(8186, 100).PutText(8188, Hex("44 00 45 00"));        // runs past the page
    const Database db = test::DatabaseOf(image);
    // The address is the page's address plus the offset of the count.
    EXPECT_EQ(LongTextToStr(db, 0x10000 + 100, kObject), "ab");
    EXPECT_EQ(LongTextToStr(db, 0x10000 + 200, kObject), "");
    EXPECT_EQ(LongWideTextToStr(db, 0x10000 + 300, kObject), "\xC6" "A");
    EXPECT_EQ(LongWideTextToStr(db, 0x10000 + 400, kObject), "BC");
    // The count of 100 runs past the page, so only the 4 bytes stored in it are read. Narrow, the
    // zeros are skipped; wide, they form units 0044 and 0045.
    EXPECT_EQ(LongTextToStr(db, 0x10000 + 8186, kObject), "DE");  // only the bytes within the page
    EXPECT_EQ(LongWideTextToStr(db, 0x10000 + 8186, kObject), "DE");
    // No page of the object covers the address, so the text is "<not found>", in both the narrow
    // and the wide form.
    EXPECT_EQ(LongTextToStr(db, 0x30000, kObject), "<not found>");
    EXPECT_EQ(LongWideTextToStr(db, 0x30000, kObject), "<not found>");
    // The address exists, but only under another object.
    EXPECT_EQ(LongTextToStr(db, 0x10000 + 100, kObject + 1), "<not found>");
}

TEST(DecodeRecords, LongTextsJoinHeadAndText) {
    // varchar: UTF-8 decoded once over head and long text, so a character
    // split between them decodes whole. nvarchar: head and long text apart.
    FileImage image = TableImage({{"v", testdb::VarChar, 8}, {"ext", testdb::NVarChar, 8}}, 18);
    // The long texts live on a kind-0 page of the table's own object at this address.
    constexpr std::int32_t base = 0x20000;
    Page& lt = image.Add(kObject, 0, 0, base);
    lt.PutU16(100, 3).PutText(102, Hex("96 21 21"));   // the rest of "Ж", then "!!"
    lt.PutU16(200, 4).PutText(202, Hex("16 04 63 00"));  // "Жc"
    lt.PutU16(300, 0);
    // Two long fields, each with a head of up to 8 bytes and a reference, then a trailer of 0x77
    // bytes.
    const auto record = [](std::uint32_t ref1, std::string_view head1, std::uint32_t ref2, std::string_view head2) {
        return testdb::Record().LongVar(ref1, head1, 8).LongVar(ref2, head2, 8).Raw(std::string(12, '\x77'));
    };
    // Record 0 splits a UTF-8 character between head and long text. Record 1 refers to no page,
    // and record 2 to a count of 0. Record 3 pairs a head that leaves a continuation byte
    // unmatched with an empty wide head.
    const testdb::Record records[] = {
        record(base + 100, Hex("48 69 D0"), base + 200, Hex("41 00 62 00")),
        record(0x70000, "Hi", 0x70000, Hex("41 00")),
        record(base + 300, "Hi", base + 300, Hex("41 00")),
        record(base + 100, Hex("48 69 20 20"), base + 200, ""),
    };
    // DataSize 18 gives a stride of 30 bytes, which is why the records are placed 30 bytes apart.
    Page& page = image.Add(kObject, -1, 4);
    for (std::size_t k = 0; k < std::size(records); ++k) page.PutText(32 + 30 * k, std::string(records[k].Bytes().begin(), records[k].Bytes().end()));
    const auto rows = Rows(image);
    ASSERT_EQ(rows.size(), 4u);
    // D0 from the head and 96 from the long text decode together as U+0416, code-page byte C6,
    // followed by "!!".
    EXPECT_EQ(rows[0][0], "Hi\xC6!!");
    EXPECT_EQ(rows[0][1], "Ab\xC6" "c");
    // A reference that finds no page adds "<not found>" after the head.
    EXPECT_EQ(rows[1][0], "Hi<not found>");
    EXPECT_EQ(rows[1][1], "A<not found>");
    // A long text with count 0 leaves the head alone.
    EXPECT_EQ(rows[2][0], "Hi");
    EXPECT_EQ(rows[2][1], "A");
    EXPECT_EQ(rows[3][0], "");  // "Hi  " then a lone continuation byte: not well-formed
    // An empty wide head still takes the long text "Жc".
    EXPECT_EQ(rows[3][1], "\xC6" "c");
    for (const auto& r : rows) EXPECT_EQ(r[2], "777777777777777777777777");
}

// ---------------------------------------------------------------------------
// Page bounds: nothing outside a page is read.

TEST(PageBounds, APageYieldsOnlyRecordsThatStartWithinIt) {
    // Every record is only the 12-byte trailer, so the stride is dataSize + 12.
    struct Case {
        std::int32_t dataSize;
        std::uint32_t recordCount;
        std::size_t rows;
        std::string lastTrailer;
    };
    const std::string fullTrailer = "A5A5A5A5A5A5A5A5A5A5A5A5";
    // Records are counted only while they start inside the 8160-byte body. With stride 100 the
    // 82nd starts at 32 + 8100 = 8132, and with stride 4079 the third starts at 8190, keeping two
    // trailer bytes. A stride of zero or less yields a single record rather than looping. A count
    // of 0 yields none whatever the stride.
    const Case cases[] = {
        {88, 3, 3, fullTrailer},
        {88, 0xFFFFFFFFu, 82, fullTrailer},  // stride 100: the 82nd record starts at 8132
        {8148, 5, 1, fullTrailer},           // stride 8160: exactly one fits
        {8149, 5, 1, fullTrailer},
        {4068, 5, 2, fullTrailer},           // stride 4080: starts at 32 and 4112
        {4067, 5, 3, "A5A5"},                // stride 4079: the third starts at 8190
        {-11, 0xFFFFFFFFu, 8160, "A5"},      // stride 1: one record per byte of the body
        {-12, 3, 1, fullTrailer},            // stride 0
        {-100, 3, 1, fullTrailer},
        {INT_MIN, 3, 1, fullTrailer},
        {-12, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataSize);
        // The catalog stores the size as given, negatives included, so the strides of 1, 0 and
        // below can be tried.
        FileImage image = TableImage({}, c.dataSize);
        // The whole body is filled with A5, so any trailer byte outside the page would show as
        // something else.
        image.Add(kObject, -1, c.recordCount).PutText(32, std::string(8160, '\xA5'));
        const auto rows = Rows(image);
        ASSERT_EQ(rows.size(), c.rows);
        if (!rows.empty()) {
            EXPECT_EQ(rows.back(), RecordCells{c.lastTrailer});
        }
    }
}

TEST(PageBounds, AFieldRunningPastThePageShowsWhatLiesWithinIt) {
    // A raw field of `lead` bytes carries the cursor to page offset 32 + lead;
    // the field under test follows, then an int field and the trailer.
    struct Case {
        // A label shown in the trace when a case fails.
        const char* what;
        std::int32_t lead;
        FieldDef field;
        std::string table;
        std::string bytes;  // at the cursor, up to the page's end
        std::string text;
    };
    // The lead leaves two bytes (8190 and 8191) for most cases. Values wider than that read as
    // empty, and text or raw fields keep the bytes within the page. NChar keeps only whole units.
    // Varchar and nvarchar are empty when their length byte falls past the end, even if text bytes
    // lie inside. A date-time that, after its 3-byte skip, has only 7 bytes left is empty.
    const Case cases[] = {
        {"int", 8158, {"f", testdb::Int, 4}, "t", Hex("01 00"), ""},
        {"3-byte number", 8158, {"has_variabletype", testdb::Byte, 1}, "t", Hex("01 00"), ""},
        {"word ending at the end", 8158, {"f", testdb::Word, 2}, "t", Hex("34 12"), "4660"},
        {"char", 8158, {"f", testdb::Char, 5}, "t", Hex("41 42"), "AB"},
        {"raw", 8158, {"f", 5, 5}, "t", Hex("0A 0B"), "0A0B"},
        {"nchar drops the unit cut by the end", 8157, {"f", testdb::NChar, 2}, "t", Hex("41 00 42"), "A"},
        {"nchar at the last byte", 8159, {"f", testdb::NChar, 1}, "t", Hex("41"), ""},
        {"varchar whose length byte is past the end", 8158, {"f", testdb::VarChar, 5}, "t", Hex("61 62"), ""},
        {"nvarchar whose length byte is past the end", 8158, {"f", testdb::NVarChar, 5}, "t", Hex("61 00"), ""},
        {"long varchar whose length byte is past the end", 8150, {"f", testdb::VarChar, 10}, "t",
         Hex("00 00 00 00 61 62 63 64 65 66"), ""},
        {"date-time", 8158, {"f", testdb::DateTime, 8}, "t", Hex("00 00"), ""},
        {"date-time whose value is past the end", 8150, {"s_expirydatetime", testdb::DateTime, 8}, "calendar",
         Hex("EE EE EE 00 00 00 00 00 00 00"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A stride of 8160 fits exactly one record, starting at 32.
        FileImage image = TableImage({{"lead", 5, c.lead}, c.field, {"after", testdb::Int, 4}}, 8148, c.table);
        image.Add(kObject, -1, 1).PutText(32 + static_cast<std::size_t>(c.lead), c.bytes);
        const auto rows = Rows(image, c.table);
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows[0].size(), 4u);
        // The lead field is read whole, two hex digits per byte.
        EXPECT_EQ(rows[0][0].size(), 2u * static_cast<std::size_t>(c.lead));
        EXPECT_EQ(rows[0][1], c.text);
        // Once a field has run past the page, the following field and the trailer both come out
        // empty.
        EXPECT_EQ(rows[0][2], "");
        EXPECT_EQ(rows[0][3], "");
    }
}

TEST(PageBounds, AVarcharsTextStopsAtThePagesEnd) {
    // L = 10 bytes from the field's first byte: only the two within the page.
    FileImage image = TableImage({{"lead", 5, 8158}, {"v", testdb::VarChar, 1}}, 8148);
    // Byte 61 at 8190 and the length byte 0A at 8191.
    image.Add(kObject, -1, 1).PutText(32 + 8158, Hex("61 0A"));
    const auto rows = Rows(image);
    ASSERT_EQ(rows.size(), 1u);
    // L counts from the field's first byte, so the text is "a" followed by the length byte itself,
    // 0x0A.
    EXPECT_EQ(rows[0][1], "a\n");
    EXPECT_EQ(rows[0][2], "");  // the trailer starts at the page's end
}

TEST(PageBounds, ATrailerCutByThePagesEndShowsItsBytesWithinThePage) {
    FileImage image = TableImage({{"lead", 5, 8154}}, 8148);
    // The lead leaves the trailer starting at 8186, with six bytes before the end.
    image.Add(kObject, -1, 1).PutText(32 + 8154, Hex("01 02 03 04 05 06"));
    const auto rows = Rows(image);
    ASSERT_EQ(rows.size(), 1u);
    // Only 12 hex digits, one per half of each byte within the page.
    EXPECT_EQ(rows[0][1], "010203040506");
}

TEST(PageBounds, AFieldRunningPastThePageEmptiesTheRestButNotTheNextRecord) {
    // The first record's huge char field runs far past the page; the second
    // record, 100 bytes on, decodes from its own start.
    FileImage image = TableImage({{"c", testdb::Char, 0x7FFFFFFF}, {"w", testdb::Word, 2}}, 88);
    // With DataSize 88 the stride is 100, so the second record starts at 132.
    Page& p = image.Add(kObject, -1, 2);
    p.PutText(32, "abc");
    // The second record's bytes also lie inside the first record's huge char field.
    p.PutText(132, "xyz");
    const auto rows = Rows(image);
    ASSERT_EQ(rows.size(), 2u);
    // The char field reads to the page's end, skipping zeros, and so takes in the second record's
    // "xyz".
    EXPECT_EQ(rows[0][0], "abcxyz");
    EXPECT_EQ(rows[0][1], "");
    EXPECT_EQ(rows[0][2], "");
    // The second record starts at its own offset by stride, not where the first record's cursor
    // stopped.
    EXPECT_EQ(rows[1][0], "xyz");
    EXPECT_EQ(rows[1][1], "");
}

TEST(PageBounds, ALongTextCutByItsPagesEndShowsOnlyItsBytesWithinThePage) {
    // DataSize 10 with empty heads. Both fields point at the same long text.
    FileImage image = TableImage({{"v", testdb::VarChar, 4}, {"n", testdb::NVarChar, 4}}, 10);
    constexpr std::int32_t base = 0x40000;
    Page& lt = image.Add(kObject, 0, 0, base);
    // The count of 500 runs past the page. Only 41 00 42 43 lie inside it.
    lt.PutU16(8186, 500).PutText(8188, Hex("41 00 42 43"));
    const std::uint32_t ref = base + 8186;
    const testdb::Record r = testdb::Record().LongVar(ref, "", 4).LongVar(ref, "", 4);
    image.Add(kObject, -1, 1).PutText(32, std::string(r.Bytes().begin(), r.Bytes().end()));
    const auto rows = Rows(image);
    ASSERT_EQ(rows.size(), 1u);
    // Narrow, the zero is skipped, leaving "ABC".
    EXPECT_EQ(rows[0][0], "ABC");
    EXPECT_EQ(rows[0][1], "A\x3F");  // units 0041 and 4342: the second lacks in the code page
}

}  // namespace
}  // namespace qelm
