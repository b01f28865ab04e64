// libFuzzer target: the input's bytes are a database file. They are cut into
// pages as the loader cuts a file; the directory and the catalog are read and
// the grid of every table is built, as opening the file and clicking every
// table would. Nothing may crash, read outside a page or hang.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "AnsiText.h"
#include "Database.h"
#include "HealthCheck.h"
#include "RecordDecoder.h"
#include "TableGrid.h"

namespace {

// Eight pages, the fuzzer's -max_len; larger inputs add nothing new.
constexpr std::size_t MaxInputBytes = 8 * qelm::PageSize;

// A crafted catalog can make one table's grid huge: many fields, a record at
// every byte of every page, long texts repeated in every record. The text a
// single input may produce is capped; a table that would pass the cap is
// decoded only until it does, and no table after it is decoded.
constexpr std::uint64_t TextBudget = 256u << 10;
constexpr std::uint64_t CellCost = 16;  // what a cell costs besides its text

// Rows of a grid whose cells go through the conversion for display.
constexpr std::size_t ShownRows = 40;
constexpr std::size_t ShownBytes = 64u << 10;  // per input
// Tables of an input whose grid is built by the grid builder too (a crafted
// catalog has hundreds of tables, all alike).
constexpr std::size_t GridTables = 4;

struct OverBudget {};

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > MaxInputBytes) return 0;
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

    // Every table is decoded once, its rows going into a grid as the
    // window's would; the first few are also built by the grid builder and
    // must come out the same, cell for cell.
    std::uint64_t budget = TextBudget;
    std::size_t index = 0;
    std::size_t shown = 0;
    for (const qelm::Table& table : db.Tables) {
        std::uint64_t cost = 0;
        std::uint64_t records = 0;
        qelm::GridText decoded(table.Fields.size() + 2);
        try {
            qelm::DecodeRecords(db, table, [&](qelm::RecordCells& cells) {
                Check(cells.size() == table.Fields.size() + 1);
                Check(cells.back().size() <= 2 * qelm::RecordTrailerSize);
                for (const std::string& c : cells) cost += c.size() + CellCost;
                if (cost > budget) throw OverBudget{};
                decoded.AppendRow(std::to_string(++records), cells);
            });
        } catch (const OverBudget&) {
            break;
        }
        budget -= cost;
        Check(records == qelm::CountRecords(db, table));

        // The window converts the cells it shows; the first screenful of
        // rows takes every kind of text the decoder makes through it.
        for (std::size_t r = 0; r < std::min<std::size_t>(decoded.RowCount(), ShownRows); ++r)
            for (std::size_t c = 0; c < decoded.ColCount() && shown < ShownBytes; ++c) {
                const std::string_view cell = decoded.Cell(r, c);
                Check(qelm::AnsiToUtf8(cell).size() >= cell.size());
                shown += cell.size();
            }

        if (index++ >= GridTables) continue;
        const qelm::GridText grid = qelm::BuildTableGrid(db, table);
        Check(grid.ColCount() == table.Fields.size() + 2);
        Check(grid.RowCount() == qelm::HeaderRowCount + (records ? records : 1));
        for (std::size_t r = 0; r < records; ++r)
            for (std::size_t c = 0; c < grid.ColCount(); ++c)
                Check(grid.Cell(qelm::HeaderRowCount + r, c) == decoded.Cell(r, c));
    }
    // The health report walks every table with the decoder's anomaly hook;
    // each anomaly must say a place that exists.
    std::uint64_t listed = 0;
    const qelm::HealthCounts counts = qelm::CheckHealth(db, [&](const qelm::HealthAnomaly& a) {
        ++listed;
        if (a.Page) Check(*a.Page < db.Pages.size() || (a.Kind == qelm::HealthKind::TrailingBytes && *a.Page == db.Pages.size()));
        if (a.Offset) Check(*a.Offset < qelm::PageSize);
        if (a.Table) Check(a.TableIndex < db.Tables.size() && a.Table == &db.Tables[a.TableIndex]);
        if (a.Field) Check(a.Table != nullptr && *a.Field < a.Table->Fields.size());
    });
    Check(counts.Total == listed);

    // The lookup by name finds the first table of that name: checked for one
    // table per input (the last, the longest walk), not for every table,
    // which would make a catalog of many tables cost its square.
    if (!db.Tables.empty()) {
        const std::string name = db.Tables.back().Name();
        const qelm::Table* found = qelm::FindTable(db, name);
        Check(found != nullptr && found->Name() == name);
        for (const qelm::Table* t = db.Tables.data(); t != found; ++t) Check(t->Name() != name);
    }
    return 0;
}
