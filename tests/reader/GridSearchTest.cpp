// Looking for a text through a table's grid rows in one pass: every row with
// a match reported once with its first and last matching column, the cells
// to skip and the columns left out not counted, and the pass stopped when the
// caller asks.
#include <gtest/gtest.h>

#include <tuple>

#include "AnsiText.h"
#include "Fixtures.h"
#include "GridSearch.h"
#include "TableGrid.h"
#include "TableRowSource.h"

namespace qelm {
namespace {

using testdb::DatabaseBuilder;
using testdb::Record;

std::string Ansi(std::u16string_view text) {
    std::string out;
    for (const char16_t u : text) out += AnsiCharFromUnicode(u);
    return out;
}

// "people": Id, Name (char, Windows-1251), City (varchar, UTF-8), and the trailer.
testdb::FileImage People(int records) {
    DatabaseBuilder b;
    auto& t = b.AddTable("people", 200, {{"Id", testdb::Int, 4}, {"Name", testdb::Char, 16}, {"City", testdb::VarChar, 20}});
    for (int i = 0; i < records; ++i) {
        const bool moscow = i % 3 == 0;
        b.AddRecord(t, Record()
                           .Int(static_cast<std::uint32_t>(1000 + i))
                           .Char(i == 4 ? Ansi(u"МОСКВИН") : Ansi(u"Иванов"), 16)
                           .VarChar(moscow ? "Москва" : "Тверь", 20)
                           .Raw(std::string(12, '\x0A')));
    }
    return b.Build();
}

using Found = std::vector<std::tuple<std::uint64_t, std::size_t, std::size_t>>;

Found Search(const TableRowSource& source, std::u16string_view needle, const GridSearchOptions& options = {}) {
    Found found;
    EXPECT_TRUE(SearchGridRows(source, CaseInsensitiveMatcher(Ansi(needle)), options,
                               [&](std::uint64_t row, std::size_t first, std::size_t last) { found.emplace_back(row, first, last); }));
    return found;
}

TEST(GridSearch, ReportsEachRowWithItsFirstAndLastMatchingColumn) {
    const Database db = test::DatabaseOf(People(7));
    const TableRowSource source(db, *FindTable(db, "people"));
    const std::uint64_t h = HeaderRowCount;
    // "москв" is in the City of records 0, 3, 6 and the Name of record 4 too;
    // record 3 (row h + 3) holds it once, record 4 in Name only.
    EXPECT_EQ(Search(source, u"москв"), (Found{{h + 0, 3, 3}, {h + 3, 3, 3}, {h + 4, 2, 2}, {h + 6, 3, 3}}));
    // Both columns of a row: "в" is in Иванов and in Москва / Тверь.
    EXPECT_EQ(Search(source, u"В").front(), std::make_tuple(h, std::size_t{2}, std::size_t{3}));
    // The record number in column 0 and the header rows are cells too...
    EXPECT_EQ(Search(source, u"1006"), (Found{{h + 6, 1, 1}}));
    EXPECT_EQ(Search(source, u"7"), (Found{{h + 6, 0, 0}}));
    GridSearchOptions fromRecords;
    fromRecords.firstRow = h;
    EXPECT_EQ(Search(source, u"1", fromRecords).front(), std::make_tuple(h, std::size_t{0}, std::size_t{1}));
    EXPECT_EQ(Search(source, u"varchar"), (Found{{1, 3, 3}}));
    // ...unless the columns or rows searched leave them out.
    GridSearchOptions records;
    records.firstRow = h;
    records.firstCol = 1;
    EXPECT_EQ(Search(source, u"7", records), Found{});
    EXPECT_EQ(Search(source, u"varchar", records), Found{});
    EXPECT_EQ(Search(source, u"нет такого"), Found{});
}

TEST(GridSearch, SkippedCellsDoNotCount) {
    const Database db = test::DatabaseOf(People(7));
    const TableRowSource source(db, *FindTable(db, "people"));
    const std::uint64_t h = HeaderRowCount;
    GridSearchOptions options;
    options.skip = {{h + 0, 3}, {h + 4, 1}, {h + 4, 2}, {h + 6, 3}};
    EXPECT_EQ(Search(source, u"москв", options), (Found{{h + 3, 3, 3}}));
    // Only the skipped cell of a row drops out.
    options.skip = {{h + 2, 2}};
    const Found ivanov = Search(source, u"иванов", options);
    ASSERT_EQ(ivanov.size(), 5u);
    EXPECT_EQ(ivanov[1], std::make_tuple(h + 1, std::size_t{2}, std::size_t{2}));
    EXPECT_EQ(ivanov[2], std::make_tuple(h + 3, std::size_t{2}, std::size_t{2}));
}

TEST(GridSearch, ProgressStopsThePassAndCountsEveryRow) {
    const int records = 3 * static_cast<int>(GridSearchOptions::ProgressRows) + 5;
    const Database db = test::DatabaseOf(People(records));
    const TableRowSource source(db, *FindTable(db, "people"));
    std::vector<std::uint64_t> told;
    GridSearchOptions options;
    options.firstRow = HeaderRowCount;
    options.progress = [&](std::uint64_t done) {
        told.push_back(done);
        return true;
    };
    std::uint64_t found = 0;
    const CaseInsensitiveMatcher matcher(Ansi(u"тверь"));
    EXPECT_TRUE(SearchGridRows(source, matcher, options, [&](std::uint64_t, std::size_t, std::size_t) { ++found; }));
    EXPECT_EQ(found, static_cast<std::uint64_t>(records - (records + 2) / 3));
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), static_cast<std::uint64_t>(records));

    // Stopped at the second report: no row after it is searched.
    told.clear();
    found = 0;
    std::uint64_t lastRow = 0;
    options.progress = [&](std::uint64_t done) {
        told.push_back(done);
        return told.size() < 2;
    };
    EXPECT_FALSE(SearchGridRows(source, matcher, options, [&](std::uint64_t row, std::size_t, std::size_t) {
        ++found;
        lastRow = row;
    }));
    EXPECT_EQ(told.size(), 2u);
    EXPECT_LT(lastRow, HeaderRowCount + 2 * GridSearchOptions::ProgressRows);
    EXPECT_GT(found, 0u);
}

TEST(GridSearch, AnEmptyNeedleFindsNothing) {
    const Database db = test::DatabaseOf(People(3));
    const TableRowSource source(db, *FindTable(db, "people"));
    EXPECT_EQ(Search(source, u""), Found{});
}

}  // namespace
}  // namespace qelm
