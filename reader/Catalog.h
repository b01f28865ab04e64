#pragma once
// The table directory (object 1056) and the two catalog tables "systables"
// and "sysfields", read from the page image.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "LittleEndian.h"

namespace qelm {

class PageList;

inline constexpr std::int32_t TableMapObjectId = 1056;

// Directory page: 8 entries 1016 bytes apart from page offset 72; of each
// entry only the 32-byte name and the object number at entry offset 72 are
// read (the last entry's number ends at page offset 7259).
namespace TableMapEntry {
inline constexpr std::size_t First = 72;
inline constexpr std::size_t Stride = 1016;
inline constexpr std::size_t Count = 8;
inline constexpr std::size_t Name = 0;
inline constexpr std::size_t NameSize = 32;
inline constexpr std::size_t ObjectId = 72;
}  // namespace TableMapEntry

struct TableMapRec {
    std::string Name;
    std::int32_t ObjectId = 0;
};

// The text of all non-zero bytes of a run, wherever the zeros stand.
std::string BytesToStrSkipZeros(Bytes bytes);
// A 32-byte name field up to its first zero byte (all 32 bytes when none).
std::string FixedNameToStr(Bytes nameField);
// The same as a view into `nameField`: for comparing names without a copy.
std::string_view FixedName(Bytes nameField);

// One row of "systables": 72 rows of 112 bytes per page, from page offset 32.
struct TableRow {
    static constexpr std::size_t Size = 112;
    static constexpr std::size_t PerPage = 72;
    static constexpr std::size_t OffTableId = 0;
    static constexpr std::size_t OffName = 4;
    static constexpr std::size_t OffDataSize = 44;

    std::array<std::uint8_t, Size> Bytes{};

    std::int32_t TableId() const { return LoadI32(Bytes, OffTableId); }
    std::string Name() const { return FixedNameToStr(std::span(Bytes).subspan(OffName, 32)); }
    std::string_view NameView() const { return FixedName(std::span(Bytes).subspan(OffName, 32)); }
    std::int32_t DataSize() const { return LoadI32(Bytes, OffDataSize); }
};

// One row of "sysfields": 70 rows of 116 bytes per page, from page offset 32.
struct FieldRow {
    static constexpr std::size_t Size = 116;
    static constexpr std::size_t PerPage = 70;
    static constexpr std::size_t OffTableId = 4;
    static constexpr std::size_t OffName = 12;
    static constexpr std::size_t OffLength = 52;
    static constexpr std::size_t OffTypeCode = 57;
    static constexpr std::size_t OffStorageLength = 100;

    std::array<std::uint8_t, Size> Bytes{};

    std::int32_t TableId() const { return LoadI32(Bytes, OffTableId); }
    std::string Name() const { return FixedNameToStr(std::span(Bytes).subspan(OffName, 32)); }
    std::string_view NameView() const { return FixedName(std::span(Bytes).subspan(OffName, 32)); }
    std::int32_t Length() const { return LoadI32(Bytes, OffLength); }
    std::uint8_t TypeCode() const { return Bytes[OffTypeCode]; }
    std::int32_t StorageLength() const { return LoadI32(Bytes, OffStorageLength); }
    // The field's length n: `StorageLength` unless that is -1, else `Length`.
    std::int32_t EffectiveLength() const {
        const std::int32_t s = StorageLength();
        return s != -1 ? s : Length();
    }
};

// The "sysfields" rows of one table, in catalog order. Tables that share a
// `TableId` hold the same rows, so they share one read-only list: a damaged
// catalog in which many tables share a number costs memory once, not once
// per table.
class FieldList {
public:
    FieldList() = default;
    explicit FieldList(std::shared_ptr<const std::vector<FieldRow>> rows) : rows_(std::move(rows)) {}

    std::size_t size() const { return rows_ ? rows_->size() : 0; }
    bool empty() const { return size() == 0; }
    const FieldRow& operator[](std::size_t i) const { return (*rows_)[i]; }
    const FieldRow* begin() const { return rows_ ? rows_->data() : nullptr; }
    const FieldRow* end() const { return rows_ ? rows_->data() + rows_->size() : nullptr; }

private:
    std::shared_ptr<const std::vector<FieldRow>> rows_;
};

// A table of the catalog: its "systables" row and its "sysfields" rows.
struct Table {
    TableRow Row;
    FieldList Fields;
    // The object number of its pages: FindObjectId of its name, looked up
    // once when the catalog is read.
    std::int32_t ObjectId = 0;

    std::string Name() const { return Row.Name(); }
    std::int32_t DataSize() const { return Row.DataSize(); }
};

struct Database;

// Called for each table as it enters the catalog: its name and whether it
// is a system table (the name begins with "sys").
using CatalogReport = std::function<void(const std::string& name, bool isSystem)>;

void BuildTableMap(Database& db);
// Whether any page belongs to the directory object: a file without one is
// not a database of this kind (an empty file, random bytes, another format).
bool HasDirectory(const PageList& pages);
std::int32_t FindObjectId(const Database& db, std::string_view name);
void BuildCatalog(Database& db, const CatalogReport& report);
// The first table of the catalog whose name equals `name` exactly.
const Table* FindTable(const Database& db, std::string_view name);

}  // namespace qelm
