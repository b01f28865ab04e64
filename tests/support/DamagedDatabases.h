#pragma once
// Database files whose tables decode in every odd way the reader knows:
// records that overlap, page counts that claim more than a page holds,
// fields cut by the page's end, long texts cut or missing, negative lengths,
// tables without records or fields. Each case names the file and the tables
// to look at; the window's tests, the row source's tests and the display
// benchmark share them.
#include <cstdint>
#include <string>
#include <vector>

#include "SampleDatabase.h"
#include "TestDatabase.h"

namespace qelm::testdb {

struct DamagedCase {
    std::string what;
    FileImage image;
    std::vector<std::string> tables;
};

// Sets the stored DataSize of the table in row `row` of "systables" (rows 0
// and 1 are the catalog tables themselves).
inline void SetDataSize(FileImage& image, std::size_t row, std::int32_t dataSize) {
    for (Page& p : image.Pages()) {
        if (p.bytes[28] != DatabaseBuilder::kSysTablesObject) continue;
        p.PutU32(32 + 112 * row + 44, static_cast<std::uint32_t>(dataSize));
    }
}

// Records one byte apart (a stride of 1) whose `fields` nvarchar fields all
// refer to the same long text of 2047 characters, on `recordPages` pages of
// 8160 records each: a few pages that decode to
// recordPages * 8160 * fields * 2047 characters.
inline FileImage OverlappingLongTexts(int fields, int recordPages) {
    constexpr std::int32_t object = 300;
    DatabaseBuilder b;
    std::vector<FieldDef> fieldRows;
    for (int i = 0; i < fields; ++i) fieldRows.push_back({"n" + std::to_string(i), NVarChar, 4});
    b.AddTable("overlap", object, fieldRows, 1);
    FileImage image = b.Build();
    SetDataSize(image, 2, -11);  // stride DataSize + 12 = 1
    // Every byte 0xFF: each field's length byte says "long text", its
    // reference 0xFFFFFFFF finds the page at address 0xFFFFF000, whose count
    // (0xFFFF at 4095) runs to the page's end: 2047 units of U+FFFF.
    Page& text = image.Add(object, 0, 0, -4096);
    text.Put(32, std::string(8160, '\xFF').data(), 8160);
    for (int k = 0; k < recordPages; ++k) image.Add(object, -1, 0xFFFFFFFFu).Put(32, std::string(8160, '\xFF').data(), 8160);
    return image;
}

inline std::vector<DamagedCase> DamagedCases() {
    std::vector<DamagedCase> cases;
    cases.push_back({"sample", SampleDatabase(), {"pbphoneline", "calendar", "task", "systables", "sysfields"}});
    cases.push_back({"overlapping records, long texts", OverlappingLongTexts(3, 1), {"overlap"}});
    {
        // Stride 100 with a page count of 0xFFFFFFFF: 82 records, the last
        // cut by the page's end; bytes of every value.
        DatabaseBuilder b;
        b.AddTable("cut", 301,
                   {{"i", Int, 4}, {"v", VarChar, 20}, {"d", DateTime, 8}, {"c", Char, 30}, {"w", NChar, 8}}, 88);
        FileImage image = b.Build();
        std::string body(8160, '\0');
        for (std::size_t k = 0; k < body.size(); ++k) body[k] = static_cast<char>((k * 37 + k / 7) & 0xFF);
        image.Add(301, -1, 0xFFFFFFFFu).Put(32, body.data(), body.size());
        image.Add(301, -1, 5).Put(32, body.data() + 100, body.size() - 100);
        cases.push_back({"counts beyond the page, cut records", std::move(image), {"cut"}});
    }
    {
        // Long texts found, cut by their page's end and not found; negative
        // lengths; three records to a page over many pages.
        DatabaseBuilder b;
        b.recordsPerPage = 3;
        auto& t = b.AddTable("longs", 302, {{"v", VarChar, 10}, {"n", NVarChar, 10}, {"neg", Char, -5}, {"i", Int, 4}});
        const std::uint32_t found = b.AddLongText(t, "long text \xD0\x96");
        for (std::uint32_t i = 0; i < 40; ++i) {
            const std::uint32_t ref = i % 3 == 0 ? found : i % 3 == 1 ? 0x7FFFF000u + i : found + 8100;
            b.AddRecord(t, Record().LongVar(ref, "hd", 10).LongVar(ref, "", 10).Int(i).Raw(std::string(12, static_cast<char>(i))));
        }
        b.AddTable("empty", 303, {{"a", Int, 4}, {"b", VarChar, 8}});
        auto& noFields = b.AddTable("nofields", 304, {}, 0);
        for (int i = 0; i < 7; ++i) b.AddRecord(noFields, Record().Raw(std::string(12, static_cast<char>(0xA0 + i))));
        cases.push_back({"long texts, negative lengths, no records, no fields", b.Build(), {"longs", "empty", "nofields"}});
    }
    return cases;
}

}  // namespace qelm::testdb
