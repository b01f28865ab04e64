/*
 * Implements the byte-level pieces the test databases are built from. Record appends little-endian
 * integers and padded text fields to a growing byte vector. DatabaseBuilder keeps table
 * definitions with their records and long-text pages, and Build turns them into a FileImage in a
 * fixed order: directory pages, systables rows, sysfields rows, then each table's record pages
 * followed by its long-text pages. Page writes values at bounded offsets, and FileImage joins the
 * pages into the file.
 */
#include "TestDatabase.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace qelm::testdb {

Page& Page::Put(std::size_t off, const void* data, std::size_t len) {
    // off is checked first so that size - off cannot wrap; either check failing throws before any
    // byte is written.
    if (off > bytes.size() || len > bytes.size() - off) throw std::out_of_range("write past the page");
    // A zero length skips memcpy, so data is never read in that case.
    if (len) std::memcpy(bytes.data() + off, data, len);
    return *this;
}

Page& Page::PutU16(std::size_t off, std::uint16_t v) {
    // Little-endian: 0x1234 is written as 34 12.
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    return Put(off, b, 2);
}

Page& Page::PutU32(std::size_t off, std::uint32_t v) {
    std::uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    return Put(off, b, 4);
}

Page& Page::PutI64(std::size_t off, std::int64_t v) {
    std::uint8_t b[8];
    // Negative values are written in two's complement through the unsigned cast, so -1 becomes
    // eight 0xFF bytes.
    const auto u = static_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(u >> (8 * i));
    return Put(off, b, 8);
}

// Header layout: address at 0, record count at 20, kind as 16 bits at 26 and object id at 28. A
// kind of -1 is stored as FF FF.
Page& FileImage::Add(std::int32_t objectId, std::int16_t pageKind, std::uint32_t recordCount, std::int32_t pageAddress) {
    Page& p = pages_.emplace_back();
    p.PutU32(0, static_cast<std::uint32_t>(pageAddress));
    p.PutU32(20, recordCount);
    p.PutU16(26, static_cast<std::uint16_t>(pageKind));
    p.PutU32(28, static_cast<std::uint32_t>(objectId));
    return p;
}

std::string FileImage::Bytes() const {
    std::string out;
    out.reserve(pages_.size() * kPageSize + Tail.size());
    for (const Page& p : pages_) out.append(reinterpret_cast<const char*>(p.bytes.data()), p.bytes.size());
    // Tail goes after all pages, outside any page.
    out += Tail;
    return out;
}

void FileImage::Save(const std::string& path) const {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    const std::string bytes = Bytes();
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

Record& Record::Byte(std::uint32_t v, int width) {
    // Writes the low width bytes, low byte first: Byte(0x010203, 3) gives 03 02 01.
    for (int i = 0; i < width; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
}

Record& Record::Char(std::string_view text, std::size_t n) {
    // Always exactly n bytes: shorter text is zero-padded and longer text is cut. Text that fills
    // n gets no terminator.
    for (std::size_t i = 0; i < n; ++i) bytes_.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    return *this;
}

std::string Utf16Bytes(std::u16string_view text) {
    std::string out;
    // Each UTF-16 code unit becomes two bytes, low byte first, with no byte-order mark.
    for (char16_t u : text) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

Record& Record::NChar(std::u16string_view text, std::size_t n) { return Char(Utf16Bytes(text), 2 * n); }

Record& Record::VarChar(std::string_view bytes, std::size_t n) {
    Char(bytes, n);
    // The field takes n+1 bytes. The length byte holds the input size, even when the text was cut
    // to n.
    return Byte(static_cast<std::uint32_t>(bytes.size()));
}

Record& Record::NVarChar(std::u16string_view text, std::size_t n) {
    const std::string b = Utf16Bytes(text);
    Char(b, n);
    return Byte(static_cast<std::uint32_t>(b.size()));
}

Record& Record::LongVar(std::uint32_t reference, std::string_view headBytes, std::size_t n) {
    Int(reference);
    // Also n+1 bytes in all: a 4-byte reference, n-4 head bytes, and 255 where a VarChar keeps its
    // length.
    Char(headBytes, n >= 4 ? n - 4 : 0);
    return Byte(255);
}

Record& Record::DateTime(std::int64_t value, int skip) {
    for (int i = 0; i < skip; ++i) bytes_.push_back(0xEE);  // bytes the reader must skip
    const auto u = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    return *this;
}

Record& Record::Raw(std::string_view bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

DatabaseBuilder::TableDef& DatabaseBuilder::AddTable(std::string name, std::int32_t objectId,
                                                      std::vector<FieldDef> fields, std::int32_t dataSize) {
    TableDef& t = tables_.emplace_back();
    t.name = std::move(name);
    t.tableId = nextTableId_++;
    t.objectId = objectId;
    t.dataSize = dataSize;
    t.fields = std::move(fields);
    return t;
}

void DatabaseBuilder::AddRecord(TableDef& table, const Record& record) {
    std::vector<std::uint8_t> bytes = record.Bytes();
    // Unless a size was preset, the first record fixes the data size, for example a 58-byte phone
    // line gives 46. Each later record is resized to that size plus 12: shorter ones are
    // zero-padded and longer ones are cut.
    if (table.dataSize < 0) table.dataSize = static_cast<std::int32_t>(bytes.size()) - 12;
    bytes.resize(static_cast<std::size_t>(table.dataSize) + 12, 0);
    table.records.push_back(std::move(bytes));
}

std::uint32_t DatabaseBuilder::AddLongText(TableDef& table, std::string_view bytes) {
    // Each text is stored as a 2-byte little-endian length followed by the bytes.
    std::string blob(2, '\0');
    blob[0] = static_cast<char>(bytes.size() & 0xFF);
    blob[1] = static_cast<char>(bytes.size() >> 8);
    blob += bytes;
    auto& pages = table.longTextPages;
    // A new page is started when none exists or the text would not fit. Its body begins with 32
    // zero bytes standing for the header, and addresses advance by kPageSize.
    if (pages.empty() || pages.back().body.size() + blob.size() > kPageSize) {
        pages.push_back({static_cast<std::int32_t>(nextLongTextAddress_), std::string(32, '\0')});
        nextLongTextAddress_ += kPageSize;
    }
    auto& page = pages.back();
    // The reference is the page address plus the text's offset in the body, so the first text on a
    // page at address A gets A+32.
    const auto reference = static_cast<std::uint32_t>(page.address) + static_cast<std::uint32_t>(page.body.size());
    page.body += blob;
    if (page.body.size() > kPageSize) page.body.resize(kPageSize);  // a text too long for one page is cut
    return reference;
}

std::int32_t DatabaseBuilder::TableDef::StoredDataSize() const {
    if (dataSize >= 0) return dataSize;
    std::int32_t sum = 0;
    // storageLength wins unless it is -1, in which case the declared length counts.
    for (const FieldDef& f : fields) sum += f.storageLength != -1 ? f.storageLength : f.length;
    return sum;
}

FileImage DatabaseBuilder::Build() const {
    FileImage image;
    struct Entry {
        std::string name;
        std::int32_t objectId;
    };
    std::vector<Entry> directory = {{"systables", kSysTablesObject}, {"sysfields", kSysFieldsObject}};
    for (const TableDef& t : tables_) directory.push_back({t.name, t.objectId});
    for (std::size_t i = 0; i < directory.size(); ++i) {
        // Eight directory entries per page, each 1016 bytes apart starting at 72. The object id
        // sits 72 bytes after the name.
        if (i % 8 == 0) image.Add(kDirectoryObject);
        const std::size_t e = 72 + 1016 * (i % 8);
        image.Pages().back().PutText(e, directory[i].name.substr(0, 32));
        image.Pages().back().PutU32(e + 72, static_cast<std::uint32_t>(directory[i].objectId));
    }

    // "systables": 72 rows of 112 bytes per page.
    std::vector<const TableDef*> listed;
    // The catalog tables get rows of their own only when listCatalogTables is set; their data
    // sizes are their own row widths, 112 and 116.
    TableDef sysTables{"systables", 1, kSysTablesObject, 112, {}, {}, {}};
    TableDef sysFields{"sysfields", 2, kSysFieldsObject, 116, {}, {}, {}};
    if (listCatalogTables) {
        listed.push_back(&sysTables);
        listed.push_back(&sysFields);
    }
    for (const TableDef& t : tables_) listed.push_back(&t);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (i % 72 == 0) image.Add(kSysTablesObject);
        const std::size_t r = 32 + 112 * (i % 72);
        Page& p = image.Pages().back();
        p.PutU32(r, static_cast<std::uint32_t>(listed[i]->tableId));
        p.PutText(r + 4, listed[i]->name.substr(0, 32));
        p.PutU32(r + 44, static_cast<std::uint32_t>(listed[i]->StoredDataSize()));
    }

    // "sysfields": 70 rows of 116 bytes per page.
    std::size_t fieldIndex = 0;
    for (const TableDef& t : tables_) {
        for (const FieldDef& f : t.fields) {
            // Field rows are numbered across all tables, so one table's fields can span two pages.
            if (fieldIndex % 70 == 0) image.Add(kSysFieldsObject);
            const std::size_t r = 32 + 116 * (fieldIndex % 70);
            Page& p = image.Pages().back();
            p.PutU32(r + 4, static_cast<std::uint32_t>(t.tableId));
            p.PutText(r + 12, f.name.substr(0, 32));
            p.PutU32(r + 52, static_cast<std::uint32_t>(f.length));
            p.PutU8(r + 57, f.type);
            p.PutU32(r + 100, static_cast<std::uint32_t>(f.storageLength));
            ++fieldIndex;
        }
    }

    // Record pages, then long-text pages, table by table.
    for (const TableDef& t : tables_) {
        const std::size_t stride = static_cast<std::size_t>(t.StoredDataSize()) + 12;
        // perPage is the number of whole slots after the 32-byte header. recordsPerPage, when
        // nonzero, caps it, and it is never below 1.
        std::size_t perPage = stride ? (kPageSize - 32) / stride : 1;
        if (recordsPerPage) perPage = std::min(perPage, recordsPerPage);
        if (perPage == 0) perPage = 1;
        for (std::size_t i = 0; i < t.records.size(); i += perPage) {
            const std::size_t n = std::min(perPage, t.records.size() - i);
            // Each record page's address is its own file offset.
            Page& p = image.Add(t.objectId, -1, static_cast<std::uint32_t>(n),
                                static_cast<std::int32_t>(image.Pages().size() * kPageSize));
            for (std::size_t k = 0; k < n; ++k) {
                const auto& rec = t.records[i + k];
                const std::size_t at = 32 + k * stride;
                // A slot that runs past the page end is clipped there.
                p.Put(at, rec.data(), std::min(rec.size(), kPageSize - at));
            }
        }
        for (const auto& lt : t.longTextPages) {
            // Long-text pages keep the address AddLongText gave them and have kind 0 with count 0.
            // The body's first 32 bytes are skipped because Add has already written the header.
            Page& p = image.Add(t.objectId, 0, 0, lt.address);
            p.Put(32, lt.body.data() + 32, lt.body.size() - 32);
        }
    }
    return image;
}

}  // namespace qelm::testdb
