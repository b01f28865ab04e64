/*
 * Reads the table directory and the catalog out of a loaded page image. BuildTableMap collects
 * name and object-number pairs from every directory page. BuildCatalog then looks up the objects
 * of "systables" and "sysfields" in that directory, copies their rows, and gives each table its
 * field rows and its own object number. BuildTableMap must therefore run first. Both replace the
 * vectors they fill rather than adding to them. Lookups by name scan linearly, and the first match
 * wins.
 */
#include "Catalog.h"

#include "Database.h"

#include <algorithm>
#include <unordered_map>

namespace qelm {

// Zero bytes are dropped wherever they stand rather than ending the text: "ab\0c" gives "abc". An
// all-zero field gives an empty string.
std::string BytesToStrSkipZeros(Bytes bytes) {
    std::string s;
    s.reserve(bytes.size());
    for (std::uint8_t b : bytes)
        if (b != 0) s.push_back(static_cast<char>(b));
    return s;
}

// With no zero byte, find yields npos and substr keeps the whole field.
std::string_view FixedName(Bytes nameField) {
    const std::string_view all(reinterpret_cast<const char*>(nameField.data()), nameField.size());
    return all.substr(0, all.find('\0'));
}

std::string FixedNameToStr(Bytes nameField) { return std::string(FixedName(nameField)); }

void BuildTableMap(Database& db) {
    db.TableMap.clear();
    for (const PageRec& page : db.Pages) {
        if (page.ObjectId != TableMapObjectId) continue;
        for (std::size_t k = 0; k < TableMapEntry::Count; ++k) {
            // Entry k starts at 72 + 1016k: entry 7 starts at 7184, and its number fills 7256 to
            // 7259.
            const std::size_t e = TableMapEntry::First + TableMapEntry::Stride * k;
            std::string name = BytesToStrSkipZeros(page.Data.subspan(e + TableMapEntry::Name, TableMapEntry::NameSize));
            // A slot whose name bytes are all zero holds no entry.
            if (name.empty()) continue;
            db.TableMap.push_back({std::move(name), LoadI32(page.Data, e + TableMapEntry::ObjectId)});
        }
    }
}

bool HasDirectory(const PageList& pages) {
    return std::any_of(pages.begin(), pages.end(), [](const PageRec& p) { return p.ObjectId == TableMapObjectId; });
}

// 0 when no entry has the name; with duplicate names the earliest entry wins.
std::int32_t FindObjectId(const Database& db, std::string_view name) {
    for (const TableMapRec& rec : db.TableMap)
        if (rec.Name == name) return rec.ObjectId;
    return 0;
}

namespace {

// Copies every row with a non-empty name from the pages of `objectId`.
template <typename Row, typename OnRow>
void ScanCatalogRows(const PageList& pages, std::int32_t objectId, OnRow onRow) {
    for (const PageRec& page : pages) {
        if (page.ObjectId != objectId) continue;
        for (std::size_t k = 0; k < Row::PerPage; ++k) {
            // Row k lies Row::Size * k bytes past the page header.
            const auto bytes = page.Data.subspan(PageHeader::Size + Row::Size * k, Row::Size);
            // Only the name's first byte is tested, so a name that starts with a zero byte drops
            // the row whatever follows.
            if (bytes[Row::OffName] == 0) continue;  // an empty name skips the row
            Row row;
            std::copy(bytes.begin(), bytes.end(), row.Bytes.begin());
            onRow(row);
        }
    }
}

}  // namespace

void BuildCatalog(Database& db, const CatalogReport& report) {
    const std::int32_t tablesId = FindObjectId(db, "systables");
    std::vector<TableRow> tableRows;
    ScanCatalogRows<TableRow>(db.Pages, tablesId, [&](const TableRow& row) {
        tableRows.push_back(row);
        if (report) {
            const std::string name = row.Name();
            // The report runs once per row, in page order, before any field rows are read.
            report(name, name.starts_with("sys"));
        }
    });

    // The field rows, grouped by table number in catalog order: one pass,
    // however large the catalog.
    const std::int32_t fieldsId = FindObjectId(db, "sysfields");
    std::unordered_map<std::int32_t, std::vector<FieldRow>> rowsOf;
    // Each field row joins the list of its table number; rows whose number matches no table are
    // kept but never reached.
    ScanCatalogRows<FieldRow>(db.Pages, fieldsId, [&](const FieldRow& row) { rowsOf[row.TableId()].push_back(row); });
    std::unordered_map<std::int32_t, FieldList> fieldsOf;
    for (auto& [id, rows] : rowsOf)
        fieldsOf.emplace(id, FieldList(std::make_shared<const std::vector<FieldRow>>(std::move(rows))));

    // The directory's numbers by name, the first entry of a name winning as
    // in FindObjectId: one pass, however many tables.
    std::unordered_map<std::string_view, std::int32_t> idOf;
    // try_emplace keeps the first number of a name. The keys are views into db.TableMap, which
    // this function leaves untouched.
    for (const TableMapRec& rec : db.TableMap) idOf.try_emplace(rec.Name, rec.ObjectId);
    std::vector<Table> tables(tableRows.size());
    for (std::size_t i = 0; i < tableRows.size(); ++i) {
        tables[i].Row = tableRows[i];
        const auto id = idOf.find(tableRows[i].Name());
        // A table with no directory entry gets object number 0.
        tables[i].ObjectId = id == idOf.end() ? 0 : id->second;
        const auto it = fieldsOf.find(tableRows[i].TableId());
        if (it != fieldsOf.end()) tables[i].Fields = it->second;
    }
    db.TableRows = std::move(tableRows);
    db.Tables = std::move(tables);
}

// Compares name views without copying. The pointer stays valid until db.Tables is replaced.
const Table* FindTable(const Database& db, std::string_view name) {
    for (const Table& t : db.Tables)
        if (t.Row.NameView() == name) return &t;
    return nullptr;
}

}  // namespace qelm
