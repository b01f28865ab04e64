// libFuzzer target: the input's bytes are a database file. They are cut into
// pages as the loader cuts a file; the directory and the catalog are read and
// the grid of every table is built, as opening the file and clicking every
// table would. Nothing may crash, read outside a page or hang.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "AnsiText.h"
#include "Database.h"
#include "RecordDecoder.h"
#include "TableGrid.h"

namespace {

// Eight pages, the fuzzer's -max_len; larger inputs add nothing new.
constexpr std::size_t kMaxInputBytes = 8 * qelm::PageSize;

// A crafted catalog can make one table's grid huge: many fields, a record at
// every byte of every page, long texts repeated in every record. The text a
// single input may produce is capped; a table that would pass the cap is
// decoded only until it does and its grid is not built.
constexpr std::uint64_t kTextBudget = 4u << 20;
constexpr std::uint64_t kCellCost = 16;  // what a cell costs besides its text

struct OverBudget {};

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInputBytes) return 0;
    qelm::Database db;
    qelm::FileBuffer buffer(size);
    if (size) std::memcpy(buffer.data(), data, size);
    db.Pages = qelm::PageList(std::move(buffer));
    Check(db.Pages.size() == size / qelm::PageSize);

    qelm::BuildTableMap(db);
    std::size_t reported = 0;
    qelm::BuildCatalog(db, [&](const std::string& name, bool isSystem) {
        Check(!name.empty() && isSystem == name.starts_with("sys"));
        Check(!qelm::AnsiToUtf8(name).empty());
        ++reported;
    });
    Check(reported == db.Tables.size() && db.Tables.size() == db.TableRows.size());

    std::uint64_t budget = kTextBudget;
    for (const qelm::Table& table : db.Tables) {
        // First pass: measure, stopping as soon as the budget is spent.
        std::uint64_t cost = 0;
        std::size_t records = 0;
        try {
            qelm::DecodeRecords(db, table, [&](qelm::RecordCells& cells) {
                Check(cells.size() == table.Fields.size() + 1);
                Check(cells.back().size() <= 2 * qelm::RecordTrailerSize);
                for (const std::string& c : cells) cost += c.size() + kCellCost;
                ++records;
                if (cost > budget) throw OverBudget{};
            });
        } catch (const OverBudget&) {
            break;
        }
        budget -= cost;

        const qelm::GridText grid = qelm::BuildTableGrid(db, table);
        Check(grid.ColCount() == table.Fields.size() + 2);
        Check(grid.RowCount() == 3 + (records ? records : 1));
        for (std::size_t r = 0; r < grid.RowCount(); ++r)
            for (std::size_t c = 0; c < grid.ColCount(); ++c) (void)qelm::AnsiToUtf8(grid.Cell(r, c));
        Check(qelm::FindTable(db, table.Name()) != nullptr);
    }
    return 0;
}
