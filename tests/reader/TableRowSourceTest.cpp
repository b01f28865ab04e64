// The grid's rows decoded on demand: the same texts as the grid built whole,
// whatever order the rows are read in, with bounded memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "DamagedDatabases.h"
#include "Fixtures.h"
#include "TableGrid.h"
#include "TableRowSource.h"
#include "TypedRecord.h"
#include "AnsiText.h"

namespace qelm {
namespace {

using testdb::DamagedCases;

// Reads every cell of `source` in row order `rows` and compares it with `grid`.
void ExpectSameCells(const TableRowSource& source, const GridText& grid, const std::vector<std::uint64_t>& rows) {
    for (const std::uint64_t r : rows)
        for (std::size_t c = 0; c < grid.ColCount(); ++c)
            ASSERT_EQ(source.Cell(r, c), grid.Cell(static_cast<std::size_t>(r), c)) << "row " << r << ", column " << c;
}

// Runs `check` on every table of every damaged database, with the table's
// whole grid as BuildTableGrid makes it.
template <typename Check>
void ForEachDamagedTable(Check check) {
    for (const testdb::DamagedCase& damaged : DamagedCases()) {
        const Database db = test::DatabaseOf(damaged.image);
        for (const std::string& name : damaged.tables) {
            SCOPED_TRACE(damaged.what + ": " + name);
            const Table* table = FindTable(db, name);
            ASSERT_NE(table, nullptr);
            check(db, *table, BuildTableGrid(db, *table));
        }
    }
}

TEST(TableRowSource, CellsEqualTheWholeGridInAnyOrder) {
    ForEachDamagedTable([](const Database& db, const Table& table, const GridText& grid) {
        const TableRowSource source(db, table);
        ASSERT_EQ(source.RowCount(), grid.RowCount());
        ASSERT_EQ(source.ColCount(), grid.ColCount());
        std::vector<std::uint64_t> rows(grid.RowCount());
        for (std::uint64_t r = 0; r < rows.size(); ++r) rows[r] = r;
        ExpectSameCells(source, grid, rows);
        std::reverse(rows.begin(), rows.end());
        ExpectSameCells(source, grid, rows);
        std::shuffle(rows.begin(), rows.end(), std::mt19937(7));
        rows.resize(std::min<std::size_t>(rows.size(), 2000));
        ExpectSameCells(source, grid, rows);
        // Past the grid: nothing.
        EXPECT_EQ(source.Cell(grid.RowCount(), 0), "");
        EXPECT_EQ(source.Cell(0, grid.ColCount()), "");
    });
}

TEST(TableRowSource, RowsInOnePassEqualTheWholeGrid) {
    ForEachDamagedTable([](const Database& db, const Table& table, const GridText& grid) {
        const TableRowSource source(db, table);
        // From every start, a short run and a run past the end.
        for (const std::uint64_t first : {std::uint64_t{0}, std::uint64_t{2}, std::uint64_t{3}, grid.RowCount() / 2,
                                          grid.RowCount() - 1}) {
            for (const std::uint64_t count : {std::uint64_t{5}, std::uint64_t{1} << 40}) {
                std::uint64_t row = first;
                source.ForEachRow(first, count, [&](std::string_view head, std::span<const std::string> rest) {
                    ASSERT_EQ(rest.size() + 1, grid.ColCount());
                    ASSERT_EQ(head, grid.Cell(row, 0)) << "row " << row;
                    for (std::size_t c = 1; c < grid.ColCount(); ++c)
                        ASSERT_EQ(rest[c - 1], grid.Cell(row, c)) << "row " << row << ", column " << c;
                    // The sink may read cells through the cache meanwhile.
                    ASSERT_EQ(source.Cell(grid.RowCount() - 1, grid.ColCount() - 1),
                              grid.Cell(grid.RowCount() - 1, grid.ColCount() - 1));
                    ++row;
                });
                EXPECT_EQ(row, std::min<std::uint64_t>(grid.RowCount(), first + count));
            }
        }
    });
}

// Parts of one source read at once, each on a thread of its own (as the
// window's measuring does): each part's rows are the grid's.
TEST(TableRowSource, PartsReadFromThreadsAtOnceEqualTheWholeGrid) {
    ForEachDamagedTable([](const Database& db, const Table& table, const GridText& grid) {
        const TableRowSource source(db, table);
        constexpr std::uint64_t Parts = 3;
        const std::uint64_t total = source.RowCount();
        std::vector<std::vector<std::string>> read(Parts);
        {
            std::vector<std::jthread> threads;
            for (std::uint64_t k = 0; k < Parts; ++k)
                threads.emplace_back([&, k] {
                    const std::uint64_t first = total * k / Parts;
                    source.ForEachRow(first, total * (k + 1) / Parts - first,
                                      [&](std::string_view head, std::span<const std::string> rest) {
                                          read[k].emplace_back(head);
                                          read[k].insert(read[k].end(), rest.begin(), rest.end());
                                      });
                });
        }
        std::size_t at = 0;
        for (const std::vector<std::string>& part : read)
            for (const std::string& text : part) {
                ASSERT_LT(at, grid.RowCount() * grid.ColCount());
                ASSERT_EQ(text, grid.Cell(at / grid.ColCount(), at % grid.ColCount())) << "cell " << at;
                ++at;
            }
        EXPECT_EQ(at, grid.RowCount() * grid.ColCount());
    });
}

// In Unicode mode a cell of a text field holds the typed value's text (what
// the lossless exports write); every other cell the Windows-1251 cell in
// UTF-8; read cell by cell and row by row alike.
TEST(TableRowSource, UnicodeModeHoldsTheTypedTexts) {
    ForEachDamagedTable([](const Database& db, const Table& table, const GridText& grid) {
        std::vector<std::string> expected;  // row by row, column by column
        for (std::size_t r = 0; r < HeaderRowCount; ++r)
            for (std::size_t c = 0; c < grid.ColCount(); ++c) expected.push_back(AnsiToUtf8(grid.Cell(r, c)));
        DecodeTypedRecords(db, table, [&](const TypedRecord& record) {
            const auto row = static_cast<std::size_t>(HeaderRowCount + record.Number - 1);
            expected.push_back(AnsiToUtf8(grid.Cell(row, 0)));
            for (std::size_t f = 0; f < record.Fields.size(); ++f) {
                const FieldValue& v = record.Fields[f];
                expected.push_back(v.Type == ValueType::Text ? std::string(v.Text) : AnsiToUtf8(grid.Cell(row, f + 1)));
            }
            expected.push_back(std::string(grid.Cell(row, grid.ColCount() - 1)));
        });
        if (grid.RowCount() > HeaderRowCount && expected.size() == HeaderRowCount * grid.ColCount())
            for (std::size_t c = 0; c < grid.ColCount(); ++c) expected.emplace_back();  // the empty row
        const TableRowSource source(db, table, TextMode::Unicode);
        EXPECT_EQ(source.Mode(), TextMode::Unicode);
        ASSERT_EQ(source.RowCount() * source.ColCount(), expected.size());
        for (std::uint64_t r = source.RowCount(); r-- > 0;)
            for (std::size_t c = 0; c < source.ColCount(); ++c)
                ASSERT_EQ(source.Cell(r, c), expected[r * source.ColCount() + c]) << "row " << r << ", column " << c;
        std::size_t at = 0;
        source.ForEachRow(0, source.RowCount(), [&](std::string_view first, std::span<const std::string> rest) {
            ASSERT_EQ(first, expected[at++]);
            for (const std::string& cell : rest) ASSERT_EQ(cell, expected[at++]);
        });
        EXPECT_EQ(at, expected.size());
    });
}

// Texts the code page lacks, in each kind of text field and a field name:
// '?' in the Windows-1251 grid, themselves in Unicode mode.
TEST(TableRowSource, TextsBeyondTheCodePageInBothModes) {
    testdb::DatabaseBuilder b;
    // "имя" in Windows-1251, as the catalog stores names.
    auto& t = b.AddTable("notes", 30, {{"\xE8\xEC\xFF", testdb::NVarChar, 40}, {"n", testdb::NChar, 8},
                                       {"v", testdb::VarChar, 20}, {"c", testdb::Char, 6}, {"l", testdb::NVarChar, 20}});
    const std::u16string longText = u"Длинный 日本 текст № 5";
    b.AddRecord(t, testdb::Record()
                       .NVarChar(u"日本 Café № 5", 40)
                       .NChar(u"Ωmega", 8)
                       .VarChar("na\xC3\xAFve \xE2\x84\x96", 20)
                       .Char("\xC6\xF3\xEA", 6)
                       .LongVar(b.AddLongText(t, testdb::Utf16Bytes(longText)), "", 20)
                       .Raw(std::string(12, '\x01')));
    const Database db = test::DatabaseOf(b.Build());
    const Table* table = FindTable(db, "notes");
    ASSERT_NE(table, nullptr);
    const TableRowSource ansi(db, *table), unicode(db, *table, TextMode::Unicode);
    const std::string ansiLong = Utf8ToAnsiLossy("Длинный 日本 текст № 5");
    const std::vector<std::string> ansiRow{"1", Utf8ToAnsiLossy("日本 Café № 5"), "?mega", "na?ve \xB9", "\xC6\xF3\xEA", ansiLong,
                                           "010101010101010101010101"};
    const std::vector<std::string> unicodeRow{"1", "日本 Café № 5", "Ωmega", "naïve №", "Жук", "Длинный 日本 текст № 5",
                                              "010101010101010101010101"};
    EXPECT_EQ(ansi.Cell(0, 1), "\xE8\xEC\xFF");
    EXPECT_EQ(unicode.Cell(0, 1), "имя");
    for (std::size_t c = 0; c < ansiRow.size(); ++c) {
        EXPECT_EQ(ansi.Cell(HeaderRowCount, c), ansiRow[c]) << "column " << c;
        EXPECT_EQ(unicode.Cell(HeaderRowCount, c), unicodeRow[c]) << "column " << c;
    }
    EXPECT_EQ(ansi.Cell(HeaderRowCount, 1), "?? Caf? \xB9 5");
}

TEST(TableRowSource, HoldsTheIndexAndTheCacheNotTheTexts) {
    // 8160 records of 2 fields, each 2047 characters: 33 MB of text.
    const Database db = test::DatabaseOf(testdb::OverlappingLongTexts(2, 1));
    const Table* table = FindTable(db, "overlap");
    ASSERT_NE(table, nullptr);
    const TableRowSource source(db, *table);
    ASSERT_EQ(source.RecordCount(), 8160u);
    std::uint64_t textBytes = 0, most = 0;
    for (std::uint64_t r = 0; r < source.RowCount(); ++r) {
        for (std::size_t c = 0; c < source.ColCount(); ++c) textBytes += source.Cell(r, c).size();
        most = std::max(most, source.MemoryBytes());
    }
    EXPECT_GT(textBytes, std::uint64_t{30} << 20);
    // The cache's bound, one chunk beyond it, and the rest.
    const std::uint64_t chunk = TableRowSource::ChunkRows * 2 * 2100 + (std::uint64_t{1} << 16);
    EXPECT_LE(most, TableRowSource::CacheBytes + 2 * chunk + source.Index().MemoryBytes() + (std::uint64_t{1} << 16));
    EXPECT_LE(source.CachedRows(), TableRowSource::CacheChunks * TableRowSource::ChunkRows);
}

// Reads rows `first` to `last` (included) page by page as the grid paints
// them, downwards or upwards, every cell of a row before the next row.
void ReadPages(const TableRowSource& source, std::uint64_t first, std::uint64_t last, std::uint64_t page, bool down) {
    std::vector<std::uint64_t> tops;
    for (std::uint64_t top = first; top <= last; top += page) tops.push_back(top);
    if (!down) std::reverse(tops.begin(), tops.end());
    for (const std::uint64_t top : tops)
        for (std::uint64_t r = top; r < top + page && r <= last; ++r)
            for (std::size_t c = 0; c < source.ColCount(); ++c) (void)source.Cell(r, c);
}

TEST(TableRowSource, ScrollingDownAndBackWithinTheCacheDecodesEachRowOnce) {
    // Fewer records than the cache holds; pages of 30 rows straddle the chunks.
    constexpr std::uint32_t Records = 2900;
    static_assert(Records < TableRowSource::CacheChunks * TableRowSource::ChunkRows);
    testdb::DatabaseBuilder b;
    auto& t = b.AddTable("many", 300, {{"i", testdb::Int, 4}, {"s", testdb::VarChar, 12}});
    for (std::uint32_t i = 0; i < Records; ++i)
        b.AddRecord(t, testdb::Record().Int(i).VarChar("r" + std::to_string(i), 12).Raw(std::string(12, '\0')));
    const Database db = test::DatabaseOf(b.Build());
    const TableRowSource source(db, *FindTable(db, "many"));
    const std::uint64_t last = source.RowCount() - 1;
    const std::uint64_t chunks = (Records + TableRowSource::ChunkRows - 1) / TableRowSource::ChunkRows;
    // The header rows need no decoding.
    ReadPages(source, 0, HeaderRowCount - 1, 30, true);
    EXPECT_EQ(source.RecordsDecoded(), 0u);
    ReadPages(source, HeaderRowCount, last, 30, true);
    EXPECT_EQ(source.RecordsDecoded(), Records);
    EXPECT_EQ(source.ChunksDecoded(), chunks);
    ReadPages(source, HeaderRowCount, last, 30, false);
    ReadPages(source, HeaderRowCount, last, 7, true);
    EXPECT_EQ(source.RecordsDecoded(), Records);
    EXPECT_EQ(source.ChunksDecoded(), chunks);
    // A pass over rows for copying leaves the cache and its counts alone.
    std::uint64_t passed = 0;
    source.ForEachRow(0, source.RowCount(), [&](std::string_view, std::span<const std::string>) { ++passed; });
    EXPECT_EQ(passed, source.RowCount());
    EXPECT_EQ(source.RecordsDecoded(), Records);
}

TEST(RecordPageIndex, TakesAFewBytesPerPageNotPerRecord) {
    testdb::DatabaseBuilder b;
    auto& t = b.AddTable("many", 300, {{"i", testdb::Int, 4}});
    for (std::uint32_t i = 0; i < 50000; ++i) b.AddRecord(t, testdb::Record().Int(i).Raw(std::string(12, '\0')));
    const Database db = test::DatabaseOf(b.Build());
    const RecordPageIndex index(db, *FindTable(db, "many"));
    EXPECT_EQ(index.RecordCount(), 50000u);
    EXPECT_EQ(index.PageCount(), (50000u + 509) / 510);  // 510 records of 16 bytes to a page
    EXPECT_LE(index.MemoryBytes(), sizeof index + index.PageCount() * 12 + 64);
}

}  // namespace
}  // namespace qelm
