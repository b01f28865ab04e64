// The grid decoded while it is read: the same cells as the grid built whole,
// block by block, whatever the block size; cut cells; a reader that stops
// early or goes back.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "Database.h"
#include "DecodedTableSource.h"
#include "TableGrid.h"
#include "TestDatabase.h"
#include "TestSupport.h"

namespace qelm::exporttest {
namespace {

using testdb::DatabaseBuilder;
using testdb::Record;

class DecodedSource : public ::testing::Test {
protected:
    void SetUp() override {
        DatabaseBuilder b;
        auto& alpha = b.AddTable("alpha", 40, {{"id", testdb::Int, 4}, {"name", testdb::Char, 40}});
        for (std::uint32_t i = 1; i <= 10; ++i)
            b.AddRecord(alpha, Record().Int(i).Char(std::string(i * 4, char('a' + i)), 40).Raw(std::string(12, '\x07')));
        b.AddTable("empty", 41, {{"id", testdb::Int, 4}});
        const std::string path = dir.File("qelm_data.00");
        b.Build().Save(path);
        OpenDatabase(db, path);
    }
    const Table& TableNamed(const std::string& name) const {
        for (const Table& t : db.Tables)
            if (t.Name() == name) return t;
        throw std::runtime_error("no table " + name);
    }
    ScratchDir dir;
    Database db;
};

TEST_F(DecodedSource, SameCellsAsTheWholeGridForAnyBlockSize) {
    struct Case {
        std::string table;
        std::size_t blockRows;
    } const cases[] = {{"alpha", 1}, {"alpha", 2}, {"alpha", 3}, {"alpha", 13}, {"alpha", 65536},
                       {"empty", 1}, {"empty", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table + " in blocks of " + std::to_string(c.blockRows));
        const Table& table = TableNamed(c.table);
        const GridText whole = BuildTableGrid(db, table);
        const DecodedTableSource source(db, table, c.blockRows);
        ASSERT_EQ(source.RowCount(), whole.RowCount());
        ASSERT_EQ(source.ColCount(), whole.ColCount());
        for (std::size_t r = 0; r < whole.RowCount(); ++r)
            for (std::size_t k = 0; k < whole.ColCount(); ++k)
                EXPECT_EQ(source.Cell(r, k), whole.Cell(r, k)) << r << "," << k;
    }
}

TEST_F(DecodedSource, CellsLongerThanKeptAreCut) {
    const Table& table = TableNamed("alpha");
    const GridText whole = BuildTableGrid(db, table);
    const DecodedTableSource source(db, table, 4, 9);
    for (std::size_t r = 0; r < whole.RowCount(); ++r)
        for (std::size_t k = 0; k < whole.ColCount(); ++k)
            EXPECT_EQ(source.Cell(r, k), whole.Cell(r, k).substr(0, 9)) << r << "," << k;
}

TEST_F(DecodedSource, ReadingBackOrStoppingEarly) {
    const Table& table = TableNamed("alpha");
    {
        const DecodedTableSource source(db, table, 3);
        EXPECT_EQ(source.Cell(4, 0), "2");   // the second block
        EXPECT_EQ(source.Cell(3, 0), "1");   // still the second block
        EXPECT_THROW(source.Cell(2, 0), std::logic_error);  // the first is gone
        EXPECT_EQ(source.Cell(12, 0), "10");
        EXPECT_THROW(source.Cell(13, 0), std::out_of_range);
    }
    // A reader that gives up after the first block: the worker stops, waiting for nobody.
    {
        const DecodedTableSource source(db, table, 1);
        EXPECT_EQ(source.Cell(0, 1), "id");
    }
    { const DecodedTableSource unread(db, table, 1); }
}

}  // namespace
}  // namespace qelm::exporttest
