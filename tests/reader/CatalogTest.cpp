// The table directory and the catalog tables "systables" and "sysfields".
#include <gtest/gtest.h>

#include "Catalog.h"
#include "Database.h"
#include "Fixtures.h"

namespace qelm {
namespace {

using testdb::FileImage;
using testdb::Page;

// Views the characters of s as unsigned bytes; the length comes from the string_view's size, so
// zero bytes inside the text are kept.
Bytes BytesOf(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// Directory entry k of a directory page: the 32-byte name and the object number.
void PutEntry(Page& page, std::size_t k, std::string_view name32, std::int32_t objectId) {
    // Entry k starts 72 + 1016 * k bytes into the page, so entry 7 starts at 7184 and its 4-byte
    // number at 7256, ending at 7259.
    const std::size_t e = 72 + 1016 * k;
    // The name takes the entry's first 32 bytes; EmptyNamesAddNothing shows that text written from
    // e + 32 on is not part of it.
    page.PutText(e, name32);
    // The object number is stored as an unsigned word; the reader takes it as signed, so
    // 0xFFFFFFF0 comes back as -16.
    page.PutU32(e + 72, static_cast<std::uint32_t>(objectId));
}

// "systables" row k: table number, name field, data size.
void PutTableRow(Page& page, std::size_t k, std::int32_t tableId, std::string_view name, std::int32_t dataSize = 4) {
    // Row k starts 32 + 112 * k bytes into the page: row 0 at 32, row 71 at 7984, ending at 8095.
    const std::size_t r = 32 + 112 * k;
    page.PutU32(r, static_cast<std::uint32_t>(tableId));
    page.PutText(r + 4, name);
    // The word at r + 44 is what Table::DataSize returns (40 and 99 in
    // TableRowsInPageAndRowOrderWithTheirFields).
    page.PutU32(r + 44, static_cast<std::uint32_t>(dataSize));
}

// "sysfields" row k: owning table's number and the field's name.
void PutFieldRow(Page& page, std::size_t k, std::int32_t tableId, std::string_view name) {
    // Row k starts 32 + 116 * k bytes into the page: row 69 at 8036, ending at 8151.
    const std::size_t r = 32 + 116 * k;
    page.PutU32(r + 4, static_cast<std::uint32_t>(tableId));
    page.PutText(r + 12, name);
    // The word at r + 100 is what FieldRow::StorageLength reads (RowsAreWholeCopies sets it to
    // 0xFFFFFFFE and reads -2), so every row built here carries -1 there.
    page.PutU32(r + 100, 0xFFFFFFFFu);
}

// Field names in the order the table holds them, which the catalog tests compare with the
// catalog's page and row order.
std::vector<std::string> FieldNames(const Table& t) {
    std::vector<std::string> names;
    for (const FieldRow& f : t.Fields) names.push_back(f.Name());
    return names;
}

// One call of BuildCatalog's callback; the defaulted equality lets whole report lists be compared
// in one expectation.
struct Reported {
    std::string name;
    bool isSystem;
    bool operator==(const Reported&) const = default;
};

// The directory has to be built before the catalog, because BuildCatalog finds the pages of
// "systables" and "sysfields" through the names in db.TableMap.
std::vector<Reported> Catalog(Database& db) {
    std::vector<Reported> out;
    BuildTableMap(db);
    // The callback fires once per table, in the order the tables end up in db.Tables.
    BuildCatalog(db, [&](const std::string& name, bool isSystem) { out.push_back({name, isSystem}); });
    return out;
}

// BytesToStrSkipZeros drops every zero byte wherever it is, while FixedNameToStr stops at the
// first zero byte: "\0\0systables" gives "systables" and "" respectively. Non-zero bytes, ASCII or
// not, pass through both readings unchanged, and a full 32-byte name with no zero byte comes back
// whole.
TEST(NameFields, TheTwoReadings) {
    struct Case {
        std::string_view bytes, skipZeros, fixedName;
    };
    const Case cases[] = {
        {std::string_view("sys\0tables", 10), "systables", "sys"},
        {std::string_view("\0\0systables", 11), "systables", ""},
        {std::string_view("ab\0cd\0\0\0", 8), "abcd", "ab"},
        {std::string_view("\0\0\0\0", 4), "", ""},
        {"", "", ""},
        {"\xCA\xEE\xED\xF2\xE0\xEA\xF2\xFB", "\xCA\xEE\xED\xF2\xE0\xEA\xF2\xFB", "\xCA\xEE\xED\xF2\xE0\xEA\xF2\xFB"},
        {"abcdefghijklmnopqrstuvwxyz012345", "abcdefghijklmnopqrstuvwxyz012345", "abcdefghijklmnopqrstuvwxyz012345"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BytesToStrSkipZeros(BytesOf(c.bytes)), c.skipZeros);
        EXPECT_EQ(FixedNameToStr(BytesOf(c.bytes)), c.fixedName);
    }
}

// Only pages of object TableMapObjectId are read as directory pages, each contributing its eight
// entry slots in slot order, pages in file order.
TEST(BuildTableMap, ReadsAllEightEntriesOfEveryDirectoryPageInOrder) {
    FileImage image;
    Page& first = image.Add(TableMapObjectId);
    for (std::size_t k = 0; k < 8; ++k) PutEntry(first, k, "t" + std::to_string(k), static_cast<std::int32_t>(100 + k));
    // Overwrites t7's number; read as a signed value it becomes -16, as expected below.
    first.PutU32(7184 + 72, 0xFFFFFFF0u);  // the last entry's number ends at page offset 7259
    // A page of another object holding an entry-shaped record; its "ignored" entry must not reach
    // the map.
    image.Add(77);                          // not a directory page
    PutEntry(image.Pages().back(), 0, "ignored", 5);
    Page& second = image.Add(TableMapObjectId);
    PutEntry(second, 3, std::string_view("sys\0tables", 10), 2);  // zero bytes inside vanish
    PutEntry(second, 5, std::string_view("\0\0\0x", 4), 3);       // leading zero bytes too
    PutEntry(second, 6, "abcdefghijklmnopqrstuvwxyz012345", 4);   // 32 non-zero bytes

    Database db = test::DatabaseOf(image);
    std::vector<std::pair<std::string, std::int32_t>> map;
    for (const TableMapRec& r : db.TableMap) map.emplace_back(r.Name, r.ObjectId);
    // Slots 0, 1, 2, 4 and 7 of the second page have all-zero names, so they are absent from the
    // map; entries with names keep their slot order.
    const std::vector<std::pair<std::string, std::int32_t>> expected = {
        {"t0", 100}, {"t1", 101}, {"t2", 102}, {"t3", 103}, {"t4", 104}, {"t5", 105}, {"t6", 106}, {"t7", -16},
        {"systables", 2}, {"x", 3}, {"abcdefghijklmnopqrstuvwxyz012345", 4}};
    EXPECT_EQ(map, expected);
}

TEST(BuildTableMap, EmptyNamesAddNothing) {
    FileImage image;
    Page& page = image.Add(TableMapObjectId);
    // Every slot has a number but its 32 name bytes stay zero, so no entry is added.
    for (std::size_t k = 0; k < 8; ++k) page.PutU32(72 + 1016 * k + 72, 55);  // numbers without names
    // Offset 104 is entry 0's start plus 32, just past its name field, so this text does not give
    // entry 0 a name.
    page.PutText(72 + 32, "not a name");                                     // bytes after the name field
    Database db = test::DatabaseOf(image);
    EXPECT_TRUE(db.TableMap.empty());
}

// Lookup compares the whole name byte for byte, takes the first entry in map order, and returns 0
// when nothing matches, for an empty name as well.
TEST(FindObjectId, ExactCaseSensitiveFirstMatch) {
    FileImage image;
    Page& page = image.Add(TableMapObjectId);
    PutEntry(page, 0, "SysTables", 10);
    PutEntry(page, 1, "calendar", 20);
    PutEntry(page, 2, "calendar", 30);
    PutEntry(image.Add(TableMapObjectId), 0, "task", 40);
    Database db = test::DatabaseOf(image);
    // Two entries named "calendar": the first one, with 20, wins.
    EXPECT_EQ(FindObjectId(db, "calendar"), 20);
    EXPECT_EQ(FindObjectId(db, "task"), 40);
    EXPECT_EQ(FindObjectId(db, "SysTables"), 10);
    // Case differs from "SysTables", so there is no match.
    EXPECT_EQ(FindObjectId(db, "systables"), 0);
    EXPECT_EQ(FindObjectId(db, "calenda"), 0);
    EXPECT_EQ(FindObjectId(db, "calendar "), 0);
    EXPECT_EQ(FindObjectId(db, ""), 0);
}

// A directory that names "systables" object 2 and "sysfields" object 3.
FileImage CatalogImage() {
    FileImage image;
    Page& dir = image.Add(TableMapObjectId);
    PutEntry(dir, 0, "systables", 2);
    PutEntry(dir, 1, "sysfields", 3);
    return image;
}

TEST(BuildCatalog, TableRowsInPageAndRowOrderWithTheirFields) {
    FileImage image = CatalogImage();
    // The rows are read from every fixed slot whatever the page kind and record count say, so a
    // count of 0 still yields rows.
    Page& tables1 = image.Add(2, -1, 0);  // PageKind and RecordCount are not looked at
    PutTableRow(tables1, 0, 7, "calendar", 40);
    // A table row whose name begins with a zero byte is dropped whole: no report, no Tables or
    // TableRows entry.
    PutTableRow(tables1, 1, 8, std::string_view("\0task", 5));  // first name byte zero: skipped
    // The table name is read up to the first zero byte, so this row is reported as "ab".
    PutTableRow(tables1, 2, 9, std::string_view("ab\0cd", 5));
    PutTableRow(tables1, 71, 10, "lastrow");                      // row 71 ends at page offset 8095
    // Offset 8096 lies past the last row slot, so this text is never read as a row.
    tables1.PutText(8096, "beyond the last row");
    Page& fields = image.Add(3, 0, 0);
    PutFieldRow(fields, 0, 9, "x");
    PutFieldRow(fields, 1, 7, "subject");
    // Skipped like a table row whose name starts with a zero byte.
    PutFieldRow(fields, 2, 7, std::string_view("\0hidden", 7));  // skipped
    // Table number 99 has no table, so this field attaches to none.
    PutFieldRow(fields, 3, 99, "orphan");                         // no such table
    PutFieldRow(fields, 69, 7, "last");                           // row 69 ends at page offset 8151
    // A second "systables" page after a "sysfields" page: rows of each catalog table follow file
    // order across pages.
    Page& tables2 = image.Add(2);
    PutTableRow(tables2, 0, 7, "calendar", 99);  // a duplicate name is a table of its own
    image.Add(3);
    PutFieldRow(image.Pages().back(), 0, 10, "only");

    // No directory is built yet; the Catalog helper builds it first.
    Database db;
    db.Pages = test::PagesOf(image.Bytes());
    const std::vector<Reported> reported = Catalog(db);
    const std::vector<Reported> expected = {{"calendar", false}, {"ab", false}, {"lastrow", false}, {"calendar", false}};
    EXPECT_EQ(reported, expected);
    ASSERT_EQ(db.Tables.size(), 4u);
    ASSERT_EQ(db.TableRows.size(), 4u);
    // TableRows runs parallel to Tables: entry i is the raw row of table i.
    for (std::size_t i = 0; i < db.Tables.size(); ++i) EXPECT_EQ(db.Tables[i].Row.Bytes, db.TableRows[i].Bytes) << i;
    EXPECT_EQ(db.Tables[0].DataSize(), 40);
    EXPECT_EQ(db.Tables[3].DataSize(), 99);
    // Table number 7 gets its field rows in catalog order, rows 1 and 69; row 2 is gone with its
    // zero-led name.
    EXPECT_EQ(FieldNames(db.Tables[0]), (std::vector<std::string>{"subject", "last"}));
    EXPECT_EQ(FieldNames(db.Tables[1]), (std::vector<std::string>{"x"}));
    EXPECT_EQ(FieldNames(db.Tables[2]), (std::vector<std::string>{"only"}));
    EXPECT_EQ(FieldNames(db.Tables[3]), (std::vector<std::string>{"subject", "last"}));  // same TableId: both get them
}

TEST(BuildCatalog, EachTableTakesTheObjectNumberOfTheFirstDirectoryEntryOfItsName) {
    FileImage image = CatalogImage();
    Page& dir = image.Pages().front();
    PutEntry(dir, 2, "calendar", 20);
    // Only the first "calendar" entry's number (20) is ever taken, by both "calendar" rows.
    PutEntry(dir, 3, "calendar", 30);  // a second entry of the name: never the table's
    PutEntry(dir, 4, "Task", 40);
    Page& tables = image.Add(2);
    PutTableRow(tables, 0, 7, "calendar");
    // No entry of exactly "task" exists ("Task" differs in case), so this table gets 0.
    PutTableRow(tables, 1, 8, "task");  // no entry of this exact name
    PutTableRow(tables, 2, 9, "Task");
    PutTableRow(tables, 3, 10, "calendar");
    // The "systables" row itself resolves through the directory to 2.
    PutTableRow(tables, 4, 11, "systables");
    Database db;
    db.Pages = test::PagesOf(image.Bytes());
    Catalog(db);
    std::vector<std::int32_t> ids;
    for (const Table& t : db.Tables) {
        ids.push_back(t.ObjectId);
        // The table's object number agrees with a plain directory lookup of its name.
        EXPECT_EQ(t.ObjectId, FindObjectId(db, t.Name())) << t.Name();
    }
    EXPECT_EQ(ids, (std::vector<std::int32_t>{20, 0, 40, 20, 2}));
}

// A damaged catalog where every table row and every field row carries the
// same table number: each table gets all the fields, and the tables hold one
// shared list rather than a copy each, so memory grows with the rows read,
// not with tables x fields.
TEST(BuildCatalog, TablesSharingANumberShareOneFieldList) {
    FileImage image = CatalogImage();
    // 20 rounds of one full "systables" page (72 rows) and one full "sysfields" page (70 rows),
    // every row carrying table number 5.
    for (int p = 0; p < 20; ++p) {
        Page& tables = image.Add(2);
        for (std::size_t k = 0; k < 72; ++k) PutTableRow(tables, k, 5, "t" + std::to_string(k));
        Page& fields = image.Add(3);
        for (std::size_t k = 0; k < 70; ++k) PutFieldRow(fields, k, 5, "f" + std::to_string(k));
    }
    Database db;
    db.Pages = test::PagesOf(image.Bytes());
    Catalog(db);
    ASSERT_EQ(db.Tables.size(), 20u * 72);
    for (const Table& t : db.Tables) {
        ASSERT_EQ(t.Fields.size(), 20u * 70);
        // The first field of every table sits at the same address, so all 1440 tables refer to one
        // list of 1400 fields.
        EXPECT_EQ(&t.Fields[0], &db.Tables[0].Fields[0]);
    }
    // Fields follow catalog order: indices 0 to 69 are page 0's f0 to f69, so index 71 is the
    // second row of page 1, "f1".
    EXPECT_EQ(db.Tables[7].Fields[71].Name(), "f1");  // catalog order: page 1, row 1
}

TEST(BuildCatalog, RowsAreWholeCopies) {
    FileImage image = CatalogImage();
    Page& tables = image.Add(2);
    PutTableRow(tables, 1, 5, "t");
    // Row 1 starts at 144; bytes 36 to 43 of it get their own index as value, to show the stored
    // row keeps bytes no accessor reads.
    for (std::size_t i = 36; i < 44; ++i) tables.PutU8(32 + 112 + i, static_cast<std::uint8_t>(i));  // not interpreted
    tables.PutU8(32 + 112 + 111, 0xAB);
    Page& fields = image.Add(3);
    PutFieldRow(fields, 1, 5, "f");
    // The Put calls return the page, so they chain; field row 1 gets length 20 at +52, type code
    // 12 at +57 and 0xFFFFFFFE at +100.
    fields.PutU32(32 + 116 + 52, 20).PutU8(32 + 116 + 57, 12).PutU32(32 + 116 + 100, 0xFFFFFFFEu);
    fields.PutU8(32 + 116 + 115, 0xCD);
    Database db = test::DatabaseOf(image);
    ASSERT_EQ(db.Tables.size(), 1u);
    EXPECT_EQ(db.Tables[0].Row.Bytes[36], 36);
    EXPECT_EQ(db.Tables[0].Row.Bytes[111], 0xAB);
    ASSERT_EQ(db.Tables[0].Fields.size(), 1u);
    const FieldRow& f = db.Tables[0].Fields[0];
    EXPECT_EQ(f.Length(), 20);
    EXPECT_EQ(f.TypeCode(), 12);
    EXPECT_EQ(f.StorageLength(), -2);
    // EffectiveLength follows the word at +100 (-2) here, not Length (20).
    EXPECT_EQ(f.EffectiveLength(), -2);
    EXPECT_EQ(f.Bytes[115], 0xCD);
}

TEST(BuildCatalog, SystemTablesAreThoseBeginningWithLowercaseSys) {
    FileImage image = CatalogImage();
    Page& tables = image.Add(2);
    const char* names[] = {"sysobjects", "sys", "Systables", "SYSFOO", "mysys", "x_sys", "sy"};
    // Table numbers 1 to 7, one per name.
    for (std::size_t k = 0; k < std::size(names); ++k) PutTableRow(tables, k, static_cast<std::int32_t>(k + 1), names[k]);
    Database db;
    db.Pages = test::PagesOf(image.Bytes());
    const std::vector<Reported> expected = {{"sysobjects", true}, {"sys", true},    {"Systables", false}, {"SYSFOO", false},
                                            {"mysys", false},     {"x_sys", false}, {"sy", false}};
    // Only names whose first three bytes are lowercase "sys" count as system, "sys" itself
    // included; "sy" is too short and "Systables" differs in case.
    EXPECT_EQ(Catalog(db), expected);
}

TEST(BuildCatalog, MissingCatalogNamesFallBackToObjectZero) {
    // Without "systables" in the directory the rows come from the pages of
    // object 0; without "sysfields" likewise.
    FileImage image;
    // The only entry is "SysTables", so the case-sensitive lookup of "systables" gives 0 and the
    // rows come from object 0.
    PutEntry(image.Add(TableMapObjectId), 0, "SysTables", 2);
    // Object 2 is not reached through any catalog name here, so this row is never read.
    PutTableRow(image.Add(2), 0, 1, "unseen");
    PutTableRow(image.Add(0), 0, 1, "fromzero");
    {
        Database db;
        db.Pages = test::PagesOf(image.Bytes());
        EXPECT_EQ(Catalog(db), (std::vector<Reported>{{"fromzero", false}}));
        ASSERT_EQ(db.Tables.size(), 1u);
        // Object 0's page is also read as "sysfields"; as field row 0, its table number at offset
        // 36 falls inside the text "fromzero", so it is not table 1.
        EXPECT_TRUE(db.Tables[0].Fields.empty());  // no field rows on object 0's page
    }
    // With object 0's page gone, neither catalog table has a page, leaving nothing to read.
    image.Pages().pop_back();
    {
        Database db;
        db.Pages = test::PagesOf(image.Bytes());
        EXPECT_TRUE(Catalog(db).empty());
        EXPECT_TRUE(db.Tables.empty());
        EXPECT_TRUE(db.TableRows.empty());
    }
}

TEST(BuildCatalog, EmptyPagesGiveEmptyLists) {
    Database db;
    // A Database with no pages yields an empty directory, no tables and no reports.
    EXPECT_TRUE(Catalog(db).empty());
    EXPECT_TRUE(db.TableMap.empty());
    EXPECT_TRUE(db.TableRows.empty());
    EXPECT_TRUE(db.Tables.empty());
}

TEST(BuildCatalog, RebuildingReplacesTheEarlierCatalog) {
    FileImage image = CatalogImage();
    PutTableRow(image.Add(2), 0, 1, "one");
    Database db = test::DatabaseOf(image);
    ASSERT_EQ(db.Tables.size(), 1u);
    // New pages holding only the two catalog directory entries; the rebuild must clear the earlier
    // table.
    db.Pages = test::PagesOf(CatalogImage().Bytes());
    EXPECT_TRUE(Catalog(db).empty());
    // Only the "systables" and "sysfields" entries of the new directory remain.
    EXPECT_EQ(db.TableMap.size(), 2u);
    EXPECT_TRUE(db.Tables.empty());
    EXPECT_TRUE(db.TableRows.empty());
}

}  // namespace
}  // namespace qelm
