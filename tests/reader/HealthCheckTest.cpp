// The health report: each kind of anomaly planted once in a generated file
// is reported once, where it was planted, and nothing else is; the sample
// database is sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "HealthCheck.h"
#include "SampleDatabase.h"
#include "TypedRecord.h"

namespace qelm {
namespace {

using testdb::DatabaseBuilder;
using testdb::FileImage;
using testdb::Record;

// Twelve bytes put after each record's fields; the cases below count a record as cut when this
// tail runs past the page's end.
const std::string Trailer(12, '\x5A');

// Catalog rows: "systables" and "sysfields" come first, so the builder's
// first table is catalog table 2 and its "systables" row the third.
constexpr std::size_t FirstTable = 2;
// Catalog table k's row on the "systables" page: FirstTable (2) gives offset 256.
std::size_t SysTablesRow(std::size_t table) { return 32 + 112 * table; }

// Sets the stored DataSize of catalog table `table` (the builder's catalog
// sits on one "systables" page).
void PatchDataSize(FileImage& image, std::size_t table, std::uint32_t dataSize) {
    // Matches byte 28 alone, the low byte of the 16-bit object number that PageOf reads from bytes
    // 28 and 29.
    for (testdb::Page& p : image.Pages())
        if (p.bytes[28] == DatabaseBuilder::kSysTablesObject) p.PutU32(SysTablesRow(table) + 44, dataSize);
}

// Index of the first page whose object (unsigned 16 bits at 28) and page kind (signed 16 bits at
// 26) match; on no match it records a failure and returns 0 so the case can still finish.
std::size_t PageOf(FileImage& image, std::int32_t object, std::int16_t kind) {
    for (std::size_t i = 0; i < image.Pages().size(); ++i) {
        const auto& b = image.Pages()[i].bytes;
        if ((b[28] | b[29] << 8) == object && static_cast<std::int16_t>(b[26] | b[27] << 8) == kind) return i;
    }
    ADD_FAILURE() << "no page of object " << object;
    return 0;
}

// Where the first anomaly of a case must be reported; an unset optional means the anomaly must
// leave that part empty, and record 0 means no record.
struct Where {
    std::optional<std::size_t> page, offset;
    std::optional<std::size_t> table;  // catalog index
    std::uint64_t record = 0;
    std::optional<std::size_t> field;
};

struct Planted {
    const char* what;
    // Builds the image and, through the Where it is given, says where the first expected anomaly
    // lies.
    std::function<FileImage(Where&)> make;  // fills in where the anomaly must be reported
    std::vector<HealthKind> kinds;          // the anomalies expected, in report order
};

// Reads the image as the open command does, collects the anomalies in report order and hands back
// the counts through the out parameter.
std::vector<HealthAnomaly> Report(const FileImage& image, HealthCounts& counts) {
    const Database db = test::DatabaseOf(image);
    std::vector<HealthAnomaly> found;
    counts = CheckHealth(db, [&](const HealthAnomaly& a) { found.push_back(a); });
    return found;
}

TEST(HealthCheck, EachPlantedAnomalyIsReportedOnceWhereItIs) {
    const Planted cases[] = {
        {"bytes after the last page",
         [](Where& w) {
             DatabaseBuilder b;
             b.AddTable("t", 40, {{"i", testdb::Int, 4}});
             FileImage image = b.Build();
             // Bytes after the last whole page are reported at page index equal to the page count,
             // one past the last page, offset 0.
             image.Tail = "xyz";
             w.page = image.Pages().size();
             w.offset = 0;
             return image;
         },
         {HealthKind::TrailingBytes}},
        {"a page of an object the directory does not name",
         [](Where& w) {
             DatabaseBuilder b;
             b.AddTable("t", 40, {{"i", testdb::Int, 4}});
             FileImage image = b.Build();
             // Kind 0 matters: ADroppedRecordPageIsNoDamage shows that a kind -1 page of an
             // unnamed object is not reported. The anomaly points at offset 28, where the object
             // number is stored.
             image.Add(77, 0);
             w.page = image.Pages().size() - 1;
             w.offset = 28;
             return image;
         },
         {HealthKind::PageWithoutEntry}},
        {"a directory entry that names no table and has no page",
         [](Where& w) {
             DatabaseBuilder b;
             b.AddTable("t", 40, {{"i", testdb::Int, 4}});
             FileImage image = b.Build();
             // Slot 7 of the first directory page gets the name "ghost" and object 99, which no
             // page carries.
             const std::size_t e = 72 + 1016 * 7;
             image.Pages()[0].PutText(e, "ghost").PutU32(e + 72, 99);
             w.page = 0;
             w.offset = e;
             return image;
         },
         {HealthKind::EntryWithoutPage}},
        {"a table whose name the directory lacks",
         [](Where& w) {
             DatabaseBuilder b;
             b.AddTable("t", 40, {{"i", testdb::Int, 4}});
             b.AddTable("lost", 41, {{"i", testdb::Int, 4}});
             FileImage image = b.Build();
             // Zeroing the 32 name bytes of slot 3 leaves that slot without a name, so "lost" has
             // no directory entry; the report points at lost's row on the "systables" page.
             const std::size_t e = 72 + 1016 * 3;  // systables, sysfields, t, lost
             for (std::size_t k = 0; k < 32; ++k) image.Pages()[0].PutU8(e + k, 0);
             w.table = FirstTable + 1;
             w.page = PageOf(image, DatabaseBuilder::kSysTablesObject, 0);
             w.offset = SysTablesRow(FirstTable + 1);
             return image;
         },
         {HealthKind::TableNotInDirectory}},
        {"two tables with one number",
         [](Where& w) {
             DatabaseBuilder b;
             b.AddTable("a", 40, {{"i", testdb::Int, 4}});
             b.AddTable("b", 41, {{"i", testdb::Int, 4}});
             // "b" takes "a"'s table number; the anomaly is reported at the second table holding
             // it, catalog index 3.
             b.Tables()[1].tableId = b.Tables()[0].tableId;
             w.table = FirstTable + 1;
             w.page = 1;
             w.offset = SysTablesRow(FirstTable + 1);
             return b.Build();
         },
         {HealthKind::SharedTableNumber}},
        {"a field of negative length, once however many records",
         [](Where& w) {
             DatabaseBuilder b;
             // A declared length of -3 on field 1; the report names the table and field at its
             // "systables" row and comes once, not per record.
             auto& t = b.AddTable("t", 40, {{"i", testdb::Int, 4}, {"c", testdb::Char, -3}});
             b.AddRecord(t, Record().Int(1).Raw(Trailer));
             b.AddRecord(t, Record().Int(2).Raw(Trailer));
             w.table = FirstTable;
             w.field = 1;
             w.page = 1;
             w.offset = SysTablesRow(FirstTable);
             return b.Build();
         },
         {HealthKind::NegativeFieldLength}},
        {"an int field of length 2",
         [](Where& w) {
             DatabaseBuilder b;
             // An int declared 2 bytes long is reported, while the 2-byte word field beside it is
             // not.
             b.AddTable("t", 40, {{"w", testdb::Word, 2}, {"i", testdb::Int, 2}});
             w.table = FirstTable;
             w.field = 1;
             w.page = 1;
             w.offset = SysTablesRow(FirstTable);
             return b.Build();
         },
         {HealthKind::InconsistentFieldLength}},
        {"a stride of 0",
         [](Where& w) {
             DatabaseBuilder b;
             b.AddTable("t", 40, {{"i", testdb::Int, 4}});
             FileImage image = b.Build();
             // This case and the overlap case fit stride = DataSize + 12: -12 gives 0 here, and 8
             // gives 20 there.
             PatchDataSize(image, FirstTable, static_cast<std::uint32_t>(-12));
             w.table = FirstTable;
             w.page = 1;
             w.offset = SysTablesRow(FirstTable);
             return image;
         },
         {HealthKind::StrideNotPositive}},
        {"fields longer than the stride, two records on a page",
         [](Where& w) {
             DatabaseBuilder b;
             // A 24-byte field in a 20-byte stride; the overlap is reported where the second
             // record starts, 32 + 20 = 52, with no record number.
             auto& t = b.AddTable("t", 40, {{"c", testdb::Char, 24}}, 8);  // stride 20
             b.AddRecord(t, Record().Char("first", 24));
             b.AddRecord(t, Record().Char("second", 24));
             FileImage image = b.Build();
             w.table = FirstTable;
             w.page = PageOf(image, 40, -1);
             w.offset = 32 + 20;
             return image;
         },
         {HealthKind::RecordsOverlap}},
        {"a trailer past the page's end",
         [](Where& w) {
             DatabaseBuilder b;
             // The field ends at 32 + 8150 = 8182, so the 12-byte tail would end at 8194, past the
             // 8192-byte page; only the record, not a field, is cut.
             auto& t = b.AddTable("t", 40, {{"c", testdb::Char, 8150}});
             b.AddRecord(t, Record().Char("x", 8150).Raw(Trailer));
             FileImage image = b.Build();
             w.table = FirstTable;
             w.page = PageOf(image, 40, -1);
             w.offset = 32;
             w.record = 1;
             return image;
         },
         {HealthKind::RecordCut}},
        {"a field past the page's end (its record loses the trailer)",
         [](Where& w) {
             DatabaseBuilder b;
             // The char field starts at 36 and would end at 8206; FieldCut comes first, then the
             // record loses its tail as RecordCut.
             auto& t = b.AddTable("t", 40, {{"i", testdb::Int, 4}, {"c", testdb::Char, 8170}});
             b.AddRecord(t, Record().Int(7).Char("x", 8170).Raw(Trailer));
             FileImage image = b.Build();
             w.table = FirstTable;
             w.page = PageOf(image, 40, -1);
             w.offset = 36;
             w.record = 1;
             w.field = 1;
             return image;
         },
         {HealthKind::FieldCut, HealthKind::RecordCut}},
        {"a field that starts exactly at the page's end (reported at its record, inside the page)",
         [](Where& w) {
             DatabaseBuilder b;
             // 32 + 8160 = 8192: the int starts where the page ends.
             auto& t = b.AddTable("t", 40, {{"c", testdb::Char, 8160}, {"i", testdb::Int, 4}});
             // The record carries only the char bytes, so the int that would start at 8192 and the
             // tail are both outside the page; one RecordCut at the record's start.
             b.AddRecord(t, Record().Char("x", 8160));
             FileImage image = b.Build();
             w.table = FirstTable;
             w.page = PageOf(image, 40, -1);
             w.offset = 32;
             w.record = 1;
             return image;
         },
         {HealthKind::RecordCut}},
        {"a record count beyond the page",
         [](Where& w) {
             DatabaseBuilder b;
             auto& t = b.AddTable("t", 40, {{"i", testdb::Int, 4}});
             b.AddRecord(t, Record().Int(1).Raw(Trailer));
             FileImage image = b.Build();
             w.page = PageOf(image, 40, -1);
             // Offset 20 holds the record count; 5000 is more than the 510 records of 16 bytes
             // that fit, and the report points at the count with no record number.
             image.Pages()[*w.page].PutU32(20, 5000);  // 510 records of 16 bytes start within a page
             w.table = FirstTable;
             w.offset = 20;
             return image;
         },
         {HealthKind::RecordCountBeyondPage}},
        {"a long text no page holds",
         [](Where& w) {
             DatabaseBuilder b;
             auto& t = b.AddTable("t", 40, {{"i", testdb::Int, 4}, {"v", testdb::VarChar, 12}});
             b.AddRecord(t, Record().Int(1).VarChar("ok", 12).Raw(Trailer));
             // A long-text reference no page holds. Record 1 takes 4 + 13 + 12 = 29 bytes, so
             // field 1 of record 2 starts at 32 + 29 + 4 = 65.
             b.AddRecord(t, Record().Int(2).LongVar(0x7000000, "head", 12).Raw(Trailer));
             FileImage image = b.Build();
             w.table = FirstTable;
             w.page = PageOf(image, 40, -1);
             w.offset = 32 + (4 + 13 + 12) + 4;
             w.record = 2;
             w.field = 1;
             return image;
         },
         {HealthKind::LongTextNotFound}},
        {"a long text whose count runs past its page",
         [](Where& w) {
             DatabaseBuilder b;
             auto& t = b.AddTable("t", 40, {{"v", testdb::VarChar, 8}});
             const std::uint32_t ref = b.AddLongText(t, "long text");
             b.AddRecord(t, Record().LongVar(ref, "", 8).Raw(Trailer));
             auto& page = b.Tables()[0].longTextPages.back();
             // The reference less the page's address is the text's position inside the page body.
             const std::size_t at = ref - static_cast<std::uint32_t>(page.address);
             // The two bytes at that position, which the case name calls the count, become 0xFFFF,
             // a count running past the page.
             page.body[at] = page.body[at + 1] = '\xFF';
             FileImage image = b.Build();
             w.table = FirstTable;
             w.page = PageOf(image, 40, -1);
             w.offset = 32;
             w.record = 1;
             w.field = 0;
             return image;
         },
         {HealthKind::LongTextCut}},
        {"a varchar length byte beyond its area",
         [](Where& w) {
             DatabaseBuilder b;
             auto& t = b.AddTable("t", 40, {{"i", testdb::Int, 4}, {"v", testdb::VarChar, 4}});
             // The varchar area is written by hand: four text bytes then a length byte of 10, more
             // than the four-byte area.
             b.AddRecord(t, Record().Int(1).Char("ab", 4).Byte(10).Raw(Trailer));
             FileImage image = b.Build();
             w.table = FirstTable;
             w.page = PageOf(image, 40, -1);
             w.offset = 36;
             w.record = 1;
             w.field = 1;
             return image;
         },
         {HealthKind::VarTextTooLong}},
        {"a date-time after the year 9999",
         [](Where& w) {
             DatabaseBuilder b;
             auto& t = b.AddTable("t", 40, {{"d", testdb::DateTime, 8}});
             b.AddRecord(t, Record().DateTime(0).Raw(Trailer));
             // The first record takes 8 + 12 = 20 bytes, so the out-of-range value of record 2
             // sits at 52.
             b.AddRecord(t, Record().DateTime(0x7FFFFFFFFFFFFFFFLL).Raw(Trailer));
             FileImage image = b.Build();
             w.table = FirstTable;
             w.page = PageOf(image, 40, -1);
             w.offset = 32 + 20;
             w.record = 2;
             w.field = 0;
             return image;
         },
         {HealthKind::DateOutOfRange}},
        {"two directory entries of one name (the second one's pages are never read)",
         [](Where& w) {
             DatabaseBuilder b;
             b.AddTable("t", 40, {{"i", testdb::Int, 4}});
             // A second entry named "t"; only the duplicate name is reported, even though its
             // table has a record, because that table's pages are never read.
             auto& second = b.AddTable("t", 41, {{"i", testdb::Int, 4}});
             b.AddRecord(second, Record().Int(1).Raw(Trailer));
             w.page = 0;
             w.offset = 72 + 1016 * 3;  // systables, sysfields, t, t
             return b.Build();
         },
         {HealthKind::DuplicateEntryName}},
        {"a table without field rows",
         [](Where& w) {
             DatabaseBuilder b;
             b.AddTable("a", 40, {{"i", testdb::Int, 4}});
             // No fields and a DataSize of 4.
             b.AddTable("bare", 41, {}, 4);
             w.table = FirstTable + 1;
             w.page = 1;
             w.offset = SysTablesRow(FirstTable + 1);
             return b.Build();
         },
         {HealthKind::TableWithoutFields}},
        {"an unknown type code",
         [](Where& w) {
             DatabaseBuilder b;
             // Type code 7 is reported once, at the field's catalog row, not per record.
             auto& t = b.AddTable("t", 40, {{"i", testdb::Int, 4}, {"x", 7, 4}});
             b.AddRecord(t, Record().Int(1).Int(2).Raw(Trailer));
             w.table = FirstTable;
             w.field = 1;
             w.page = 1;
             w.offset = SysTablesRow(FirstTable);
             return b.Build();
         },
         {HealthKind::UnknownTypeCode}},
        {"a varchar that is not UTF-8, and one whose long text is not",
         [](Where& w) {
             DatabaseBuilder b;
             auto& t = b.AddTable("t", 40, {{"i", testdb::Int, 4}, {"v", testdb::VarChar, 8}});
             // The first record's varchar is well-formed UTF-8, so it adds no anomaly.
             b.AddRecord(t, Record().Int(1).VarChar("\xD0\x96ok", 8).Raw(Trailer));  // Ж: sound
             b.AddRecord(t, Record().Int(2).VarChar("a\xC3(", 8).Raw(Trailer));
             const std::uint32_t ref = b.AddLongText(t, "\xE2\x82");  // a cut sequence at the text's end
             b.AddRecord(t, Record().Int(3).LongVar(ref, "", 8).Raw(Trailer));
             FileImage image = b.Build();
             w.table = FirstTable;
             w.page = PageOf(image, 40, -1);
             // Record 1 takes 4 + 9 + 12 = 25 bytes, so record 2's varchar starts at 32 + 25 + 4 =
             // 61; the third record's long text gives the second TextNotUtf8.
             w.offset = 32 + 25 + 4;
             w.record = 2;
             w.field = 1;
             return image;
         },
         {HealthKind::TextNotUtf8, HealthKind::TextNotUtf8}},
        {"random bytes: no directory, and nothing more",
         [](Where&) {
             FileImage image;
             // Three pages of noise with no directory page, plus trailing bytes; only NoDirectory
             // is reported, not the tail or the pages.
             for (std::int32_t object : {7, 2, 3}) image.Add(object, -1, 9).PutText(40, "\x01\xFF\x80 noise");
             image.Tail = "tail";
             return image;
         },
         {HealthKind::NoDirectory}},
        {"an empty file", [](Where&) { return FileImage(); }, {HealthKind::NoDirectory}},
        {"sysfields named by the directory, its pages gone",
         [](Where& w) {
             DatabaseBuilder b;
             b.AddTable("t", 40, {{"i", testdb::Int, 4}});
             b.AddTable("u", 41, {{"c", testdb::Char, 4}});
             FileImage image = b.Build();
             // Drops every page of the "sysfields" object; both anomalies point at its directory
             // entry, slot 1 at 72 + 1016.
             std::erase_if(image.Pages(), [](const testdb::Page& p) { return p.bytes[28] == DatabaseBuilder::kSysFieldsObject; });
             w.page = 0;
             w.offset = 72 + 1016;
             return image;
         },
         {HealthKind::CatalogTableWithoutPages, HealthKind::CatalogWithoutFields}},
    };
    // Every case checks the number, kinds and order of all anomalies against the counts, but only
    // the first anomaly's location.
    for (const Planted& c : cases) {
        SCOPED_TRACE(c.what);
        Where w;
        const FileImage image = c.make(w);
        HealthCounts counts;
        const std::vector<HealthAnomaly> found = Report(image, counts);
        ASSERT_EQ(found.size(), c.kinds.size());
        EXPECT_EQ(counts.Total, c.kinds.size());
        for (std::size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i].Kind, c.kinds[i]) << HealthKindName(found[i].Kind);
        for (const HealthKind k : c.kinds)
            EXPECT_EQ(counts.ByKind[static_cast<std::size_t>(k)], static_cast<std::uint64_t>(std::count(c.kinds.begin(), c.kinds.end(), k)));
        const HealthAnomaly& a = found.front();
        EXPECT_EQ(a.Page, w.page);
        EXPECT_EQ(a.Offset, w.offset);
        // A table pointer is set exactly when the case expects a catalog index.
        EXPECT_EQ(a.Table != nullptr, w.table.has_value());
        if (w.table) {
            EXPECT_EQ(a.TableIndex, *w.table);
        }
        EXPECT_EQ(a.Record, w.record);
        EXPECT_EQ(a.Field, w.field);
    }
}

TEST(HealthCheck, VerdictAndTheStructuralCheck) {
    // The structural check finds what the whole check finds of the file and
    // the catalog, and nothing of the records.
    DatabaseBuilder b;
    // The 2-byte int gives a structural anomaly; the varchar's single byte is not UTF-8, a record
    // anomaly.
    auto& t = b.AddTable("t", 40, {{"i", testdb::Int, 2}, {"v", testdb::VarChar, 4}});
    b.AddRecord(t, Record().Int(1).VarChar("\xFF", 4).Raw(Trailer));
    const Database db = test::DatabaseOf(b.Build());
    std::vector<HealthKind> whole, structure;
    const HealthCounts all = CheckHealth(db, [&](const HealthAnomaly& a) { whole.push_back(a.Kind); });
    const HealthCounts some = CheckStructure(db, [&](const HealthAnomaly& a) { structure.push_back(a.Kind); });
    EXPECT_EQ(whole, (std::vector{HealthKind::InconsistentFieldLength, HealthKind::TextNotUtf8}));
    // CheckStructure stops before the records, so the text anomaly is absent.
    EXPECT_EQ(structure, (std::vector{HealthKind::InconsistentFieldLength}));
    EXPECT_EQ(VerdictOf(all), HealthVerdict::Damaged);
    EXPECT_EQ(VerdictOf(some), HealthVerdict::Damaged);

    HealthCounts none;
    // No anomalies at all gives Sound.
    EXPECT_EQ(VerdictOf(none), HealthVerdict::Sound);
    const Database empty = test::DatabaseOf(FileImage());
    // An empty file is NotADatabase from either check, not Damaged.
    EXPECT_EQ(VerdictOf(CheckStructure(empty, {})), HealthVerdict::NotADatabase);
    EXPECT_EQ(VerdictOf(CheckHealth(empty, {})), HealthVerdict::NotADatabase);
}

TEST(HealthCheck, TheSampleIsSound) {
    HealthCounts counts;
    const std::vector<HealthAnomaly> found = Report(testdb::SampleDatabase(), counts);
    for (const HealthAnomaly& a : found) ADD_FAILURE() << HealthKindName(a.Kind) << " " << a.Detail;
    EXPECT_TRUE(counts.Sound());
}

TEST(HealthCheck, ADroppedRecordPageIsNoDamage) {
    // A record page of an object no directory entry names is what a phone
    // leaves when it drops a table's page: deleted records, not damage. A
    // page of another kind of such an object still is.
    for (const std::int16_t kind : {std::int16_t{-1}, std::int16_t{0}}) {
        DatabaseBuilder b;
        b.AddTable("t", 40, {{"i", testdb::Int, 4}});
        FileImage image = b.Build();
        image.Add(77, kind, 2);
        HealthCounts counts;
        const std::vector<HealthAnomaly> found = Report(image, counts);
        EXPECT_EQ(counts.Of(HealthKind::PageWithoutEntry), kind == -1 ? 0u : 1u) << kind;
        EXPECT_EQ(found.size(), kind == -1 ? 0u : 1u) << kind;
    }
}

TEST(HealthCheck, ATableWithoutRecordsNeedsNoPage) {
    // A table without records has its directory entry and no page: sound.
    DatabaseBuilder b;
    // A table with a directory entry and a field but no record page.
    b.AddTable("empty", 40, {{"i", testdb::Int, 4}});
    HealthCounts counts;
    EXPECT_TRUE(Report(b.Build(), counts).empty());
}

TEST(HealthCheck, RecordDamageIsWhatTheDecoderReports) {
    // The same damage that the decoder's hook reports while the typed values
    // are made, record for record and field for field.
    DatabaseBuilder b;
    auto& t = b.AddTable("t", 40, {{"v", testdb::VarChar, 6}, {"d", testdb::DateTime, 8}});
    // DateTime(-1) is in range (DateTimeTextTest shows it as 01/01/70), so record 1 reports only
    // the missing long text.
    b.AddRecord(t, Record().LongVar(0x6000000, "", 6).DateTime(-1).Raw(Trailer));
    // A length byte of 9 after a 6-byte area, and the smallest 64-bit value as date-time.
    b.AddRecord(t, Record().Char("abc", 6).Byte(9).DateTime(std::numeric_limits<std::int64_t>::min()).Raw(Trailer));
    const Database db = test::DatabaseOf(b.Build());
    std::vector<DecodeAnomaly> decoded;
    DecodeTypedRecords(db, db.Tables.back(), [](const TypedRecord&) {}, [&](const DecodeAnomaly& d) { decoded.push_back(d); });
    std::vector<HealthAnomaly> reported;
    CheckHealth(db, [&](const HealthAnomaly& a) { reported.push_back(a); });
    ASSERT_EQ(decoded.size(), 3u);
    ASSERT_EQ(reported.size(), decoded.size());
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        EXPECT_EQ(reported[i].Page, decoded[i].PageIndex);
        EXPECT_EQ(reported[i].Offset, decoded[i].Offset);
        EXPECT_EQ(reported[i].Record, decoded[i].Record);
        // The health report's field is optional; the decoder's is a plain index, wrapped for
        // comparison.
        EXPECT_EQ(reported[i].Field, std::optional<std::size_t>(decoded[i].Field));
    }
    EXPECT_EQ(reported[0].Kind, HealthKind::LongTextNotFound);
    EXPECT_EQ(reported[1].Kind, HealthKind::VarTextTooLong);
    EXPECT_EQ(reported[2].Kind, HealthKind::DateOutOfRange);
}

}  // namespace
}  // namespace qelm
