#pragma once
// Builds database files for tests, benchmarks and the sample: pages with
// their headers, the directory, the two catalog tables, record pages and
// long-text pages. Everything is written field by field at the offsets the
// reader uses; nothing is shared with the reader's code.
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace qelm::testdb {

inline constexpr std::size_t kPageSize = 8192;

struct Page {
    std::array<std::uint8_t, kPageSize> bytes{};

    Page& Put(std::size_t off, const void* data, std::size_t len);
    Page& PutU8(std::size_t off, std::uint8_t v) { bytes.at(off) = v; return *this; }
    Page& PutU16(std::size_t off, std::uint16_t v);
    Page& PutU32(std::size_t off, std::uint32_t v);
    Page& PutI64(std::size_t off, std::int64_t v);
    Page& PutText(std::size_t off, std::string_view text) { return Put(off, text.data(), text.size()); }
};

// A file as a list of pages, plus optional trailing bytes that make no page.
class FileImage {
public:
    // Appends a page with the given header fields.
    Page& Add(std::int32_t objectId, std::int16_t pageKind = 0, std::uint32_t recordCount = 0,
              std::int32_t pageAddress = 0);
    std::vector<Page>& Pages() { return pages_; }
    std::string Tail;  // bytes after the last page

    std::string Bytes() const;
    void Save(const std::string& path) const;

private:
    std::vector<Page> pages_;
};

// Field type codes.
enum Type : std::uint8_t { Byte = 2, Word = 3, Int = 4, Char = 10, NChar = 11, VarChar = 12, NVarChar = 13, DateTime = 18 };

struct FieldDef {
    std::string name;
    std::uint8_t type;
    std::int32_t length;
    std::int32_t storageLength = -1;
};

// The bytes of one record, written field by field.
class Record {
public:
    Record& Byte(std::uint32_t v, int width = 1);
    Record& Word(std::uint16_t v) { return Byte(v, 2); }
    Record& Int(std::uint32_t v) { return Byte(v, 4); }
    Record& Null() { return Byte(0xFFFFFFFFu, 4); }
    // n bytes: the text, then zeros.
    Record& Char(std::string_view text, std::size_t n);
    // n UTF-16LE units.
    Record& NChar(std::u16string_view text, std::size_t n);
    // A varchar of n + 1 bytes: the bytes in the data area, then the length byte.
    Record& VarChar(std::string_view bytes, std::size_t n);
    // An nvarchar of n + 1 bytes: UTF-16LE units in the data area, then the count of bytes.
    Record& NVarChar(std::u16string_view text, std::size_t n);
    // A long text: the reference, the head, padding, then the length byte 255.
    Record& LongVar(std::uint32_t reference, std::string_view headBytes, std::size_t n);
    Record& DateTime(std::int64_t value, int skip = 0);
    Record& Raw(std::string_view bytes);
    std::vector<std::uint8_t>& Bytes() { return bytes_; }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

std::string Utf16Bytes(std::u16string_view text);

// A database assembled from tables: directory page(s), "systables" and
// "sysfields" pages, each table's record pages and long-text pages.
class DatabaseBuilder {
public:
    static constexpr std::int32_t kDirectoryObject = 1056;
    static constexpr std::int32_t kSysTablesObject = 2;
    static constexpr std::int32_t kSysFieldsObject = 3;

    struct TableDef {
        std::string name;
        std::int32_t tableId;
        std::int32_t objectId;
        std::int32_t dataSize;  // < 0: taken from the first record
        std::vector<FieldDef> fields;
        std::vector<std::vector<std::uint8_t>> records;
        struct LongTextPage {
            std::int32_t address;
            std::string body;  // page bytes from offset 0, header space included
        };
        std::vector<LongTextPage> longTextPages;

        // The stored DataSize: as given or taken from the first record, else
        // the sum of the declared lengths.
        std::int32_t StoredDataSize() const;
    };

    // Adds a table with its directory entry and catalog rows. With `dataSize`
    // < 0 the first record's size (less the 12-byte trailer) sets it. The
    // reference stays valid while more tables are added.
    TableDef& AddTable(std::string name, std::int32_t objectId, std::vector<FieldDef> fields,
                        std::int32_t dataSize = -1);
    // Appends a record, trailer included; it is padded (or cut) to the stride.
    void AddRecord(TableDef& table, const Record& record);
    // Stores a long text on the table's long-text pages; returns its reference.
    std::uint32_t AddLongText(TableDef& table, std::string_view bytes);

    // Also list the catalog tables themselves in "systables" (default on).
    bool listCatalogTables = true;
    // Records per record page: 0 packs as many as fit.
    std::size_t recordsPerPage = 0;

    FileImage Build() const;
    std::deque<TableDef>& Tables() { return tables_; }

private:
    std::deque<TableDef> tables_;
    std::int32_t nextTableId_ = 100;
    std::uint32_t nextLongTextAddress_ = 0x00100000;
};

}  // namespace qelm::testdb
