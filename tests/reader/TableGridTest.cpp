// The rows the viewer's grid shows for one table.
#include <gtest/gtest.h>

#include <string>

#include "Fixtures.h"
#include "TableGrid.h"

namespace qelm {
namespace {

using testdb::DatabaseBuilder;
using testdb::Record;

// Copies every cell into nested vectors, row by row, so a test can compare a whole grid with one
// EXPECT_EQ against a literal table.
std::vector<std::vector<std::string>> Cells(const GridText& grid) {
    std::vector<std::vector<std::string>> rows(grid.RowCount());
    for (std::size_t r = 0; r < grid.RowCount(); ++r)
        for (std::size_t c = 0; c < grid.ColCount(); ++c) rows[r].emplace_back(grid.Cell(r, c));
    return rows;
}

std::vector<std::vector<std::string>> GridOf(const Database& db, std::string_view name) {
    const Table* table = FindTable(db, name);
    // A missing table records a non-fatal failure and yields an empty grid, so the caller's
    // comparison fails too instead of dereferencing null.
    if (!table) {
        ADD_FAILURE() << "no table " << name;
        return {};
    }
    return Cells(BuildTableGrid(db, *table));
}

// The grid is three header rows (Field, Type, Length), then one row per record numbered from 1,
// with a last "Unk Data" column; a type the grid has no name for shows as its number, as 18 and 5
// do here.
TEST(TableGrid, HeaderRowsRecordsAndTrailers) {
    DatabaseBuilder b;
    auto& t = b.AddTable("calendar", 40, {
        {"subject", testdb::VarChar, 6},
        {"s_startdatetime", testdb::DateTime, 8},
        {"flags", 5, 1},
        {"count", testdb::Word, 2},
    });
    // The 12 raw bytes after the fields are the record's trailer, shown under "Unk Data" as two
    // hex digits per byte; flags, of type 5, is shown the same way, as "0F".
    b.AddRecord(t, Record().VarChar("Hi", 6).DateTime(0).Raw("\x0F").Word(3).Raw(std::string(12, '\x01')));
    b.AddRecord(t, Record().VarChar("", 6).DateTime(0).Raw("\xF0").Word(4).Raw(std::string(12, '\x02')));
    const Database db = test::DatabaseOf(b.Build());
    const std::vector<std::vector<std::string>> expected = {
        {"Field", "subject", "s_startdatetime", "flags", "count", "Unk Data"},
        {"Type", "varchar", "18", "5", "word", ""},
        {"Length", "6", "8", "1", "2", "12"},
        {"1", "Hi", "01/01/70", "0F", "3", "010101010101010101010101"},
        {"2", "", "01/01/70", "F0", "4", "020202020202020202020202"},
    };
    EXPECT_EQ(GridOf(db, "calendar"), expected);
}

TEST(TableGrid, TypeNamesAndUnsignedLengths) {
    struct Field {
        std::uint8_t type;
        std::int32_t length, storageLength;
        const char* typeName;
        const char* lengthText;
    };
    // Lengths print as unsigned 32-bit, so -1 shows 4294967295 and INT32_MIN shows 2147483648; a
    // storage length other than -1 is shown in place of the length, as nchar 5 shows 8, type 255
    // shows 0, and nvarchar's -2 shows 4294967294.
    const Field fields[] = {
        {2, 1, -1, "byte", "1"},      {3, 2, -1, "word", "2"},        {4, 4, -1, "int", "4"},
        {10, 20, -1, "char", "20"},   {11, 5, 8, "nchar", "8"},       {12, -1, -1, "varchar", "4294967295"},
        {13, 9, -2, "nvarchar", "4294967294"}, {18, 8, -1, "18", "8"}, {0, 0, -1, "0", "0"},
        {255, 3, 0, "255", "0"},      {1, INT32_MIN, -1, "1", "2147483648"},
    };
    std::vector<testdb::FieldDef> fieldRows;
    for (const Field& f : fields) fieldRows.push_back({"f", f.type, f.length, f.storageLength});
    DatabaseBuilder b;
    b.AddTable("t", 40, fieldRows, 0);
    const Database db = test::DatabaseOf(b.Build());
    const auto grid = GridOf(db, "t");
    // No records, so three header rows plus the single empty row a table without records gets.
    ASSERT_EQ(grid.size(), 4u);
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        EXPECT_EQ(grid[1][i + 1], fields[i].typeName) << i;
        EXPECT_EQ(grid[2][i + 1], fields[i].lengthText) << i;
    }
}

// Numbered across pages, and past 9, 99 and 999 (the number's text is
// counted up digit by digit).
TEST(TableGrid, RecordsAreNumberedAcrossPages) {
    DatabaseBuilder b;
    // Two records per page: 1001 records fill 500 pages and put one record on a 501st, so
    // numbering must carry on across page boundaries.
    b.recordsPerPage = 2;
    auto& t = b.AddTable("t", 40, {{"id", testdb::Int, 4}});
    for (std::uint32_t i = 0; i < 1001; ++i) b.AddRecord(t, Record().Int(100 + i).Raw(std::string(12, '\0')));
    const testdb::FileImage image = b.Build();
    const Database db = test::DatabaseOf(image);
    std::size_t recordPages = 0;
    for (const PageRec& p : db.Pages) recordPages += p.ObjectId == 40 && p.PageKind() == -1;
    ASSERT_EQ(recordPages, 501u);
    const auto grid = GridOf(db, "t");
    // 1004 rows are 3 header rows plus 1001 records; grid row r holds record r-2, whose id was
    // stored as 100 + (r-3).
    ASSERT_EQ(grid.size(), 1004u);
    for (std::size_t r = 3; r < grid.size(); ++r) {
        EXPECT_EQ(grid[r][0], std::to_string(r - 2));
        EXPECT_EQ(grid[r][1], std::to_string(100 + r - 3));
    }
}

TEST(TableGrid, ATableWithoutRecordsHasOneEmptyRow) {
    DatabaseBuilder b;
    b.AddTable("t", 40, {{"a", testdb::Int, 4}, {"b", testdb::Char, 3}, {"c", testdb::Word, 2}}, 9);
    const Database db = test::DatabaseOf(b.Build());
    const auto grid = GridOf(db, "t");
    ASSERT_EQ(grid.size(), 4u);
    // Five columns: the label column, the three fields and "Unk Data".
    EXPECT_EQ(grid[0].size(), 5u);
    EXPECT_EQ(grid[3], std::vector<std::string>(5));
}

TEST(TableGrid, ATableWithoutFieldsHasLabelsAndTrailers) {
    DatabaseBuilder b;
    auto& t = b.AddTable("t", 40, {}, 0);
    b.AddRecord(t, Record().Raw("ABCDEFGHIJKL"));
    const Database db = test::DatabaseOf(b.Build());
    const std::vector<std::vector<std::string>> expected = {
        {"Field", "Unk Data"}, {"Type", ""}, {"Length", "12"}, {"1", "4142434445464748494A4B4C"}};
    EXPECT_EQ(GridOf(db, "t"), expected);

    DatabaseBuilder none;
    none.AddTable("t", 40, {}, 0);
    // Even with no fields and no records, the empty row still has a cell under each of the two
    // columns.
    EXPECT_EQ(GridOf(test::DatabaseOf(none.Build()), "t"),
              (std::vector<std::vector<std::string>>{{"Field", "Unk Data"}, {"Type", ""}, {"Length", "12"}, {"", ""}}));
}

TEST(FindTable, FirstExactMatchInCatalogOrder) {
    DatabaseBuilder b;
    auto& first = b.AddTable("task", 40, {{"a", testdb::Int, 4}});
    b.AddTable("Task", 41, {{"b", testdb::Int, 4}});
    auto& second = b.AddTable("task", 42, {{"c", testdb::Int, 4}});
    b.AddRecord(first, Record().Int(1).Raw(std::string(12, '\0')));
    b.AddRecord(second, Record().Int(2).Raw(std::string(12, '\0')));
    const Database db = test::DatabaseOf(b.Build());
    // The match is exact and case-sensitive: of the two "task" tables the first in catalog order
    // wins, which field "a" confirms, while "TASK" and the prefix "tas" find nothing.
    const Table* t = FindTable(db, "task");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t, &db.Tables[2]);
    EXPECT_EQ(t->Fields[0].Name(), "a");
    EXPECT_EQ(FindTable(db, "Task"), &db.Tables[3]);
    EXPECT_EQ(FindTable(db, "tas"), nullptr);
    EXPECT_EQ(FindTable(db, "TASK"), nullptr);
}

TEST(GridText, RowsKeepTheirCellsAcrossStorageBlocks) {
    // Rows larger than a storage block and many small ones stay intact.
    GridText grid(3);
    const std::string big(3u << 20, 'x');
    grid.AppendRow({"a", big, "c"});
    for (int i = 0; i < 1000; ++i) grid.AppendRow({std::to_string(i)});
    // A row wider than the grid keeps only its first three cells; the "4" is dropped, as TextBytes
    // below shows.
    grid.AppendRow(std::vector<std::string>{"1", "2", "3", "4"});
    ASSERT_EQ(grid.RowCount(), 1002u);
    EXPECT_EQ(grid.Cell(0, 1), big);
    EXPECT_EQ(grid.Cell(0, 2), "c");
    EXPECT_EQ(grid.Cell(500, 0), "499");
    // A row given fewer cells than the grid has reads back empty in the rest.
    EXPECT_EQ(grid.Cell(500, 1), "");
    EXPECT_EQ(grid.Cell(1001, 2), "3");
    // Worked count: "a" and "c" give 2, the numbers 0 to 999 give 10×1 + 90×2 + 900×3 = 2890
    // digits, and the last row adds "1", "2", "3".
    EXPECT_EQ(grid.TextBytes(), 2 + big.size() + 2890 + 3);
}

TEST(GridText, SmallGridsStaySmall) {
    // Most tables show only their header rows: their text takes one small
    // block, not a block of huge pages that the first write has to zero.
    DatabaseBuilder b;
    b.AddTable("notes", 40, {{"id", testdb::Int, 4}, {"text", testdb::VarChar, 64}});
    const Database db = test::DatabaseOf(b.Build());
    const GridText grid = BuildTableGrid(db, db.Tables.back());
    // Header rows plus the one empty row a table without records shows.
    ASSERT_EQ(grid.RowCount(), HeaderRowCount + 1);
    EXPECT_LT(grid.MemoryBytes(), 64u << 10);
}

TEST(GridText, BigGridsTakeFewBlocks) {
    // Each large block is a mapping, and the kernel allows about 65,000 per
    // process; blocks that grow geometrically keep a grid of many gigabytes
    // far below that. 64 MiB of text in rows of 4 KiB takes a dozen blocks.
    GridText grid(1);
    const std::string row(4096, 'r');
    for (int i = 0; i < 16384; ++i) grid.AppendRow({row});
    // 16384 rows of 4096 bytes is 64 MiB; at most 12 blocks means block sizes must grow rather
    // than stay fixed.
    EXPECT_LE(grid.BlockCount(), 12u);
    EXPECT_EQ(grid.Cell(16383, 0), row);
    EXPECT_EQ(grid.TextBytes(), 64u << 20);
    // Memory stays under twice the text, which bounds the unused space that growing blocks leave
    // behind.
    EXPECT_LT(grid.MemoryBytes(), grid.TextBytes() * 2);
}

}  // namespace
}  // namespace qelm
