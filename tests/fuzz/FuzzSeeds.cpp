// qelm_fuzz_seeds OUT_DIR: writes the seed inputs of each fuzz target into a
// folder of its own: OUT_DIR/database (the sample database, cut to the
// target's input cap, and small databases that each reach one corner of the
// format), OUT_DIR/versionblock (version blocks) and OUT_DIR/elf (executable
// files carrying a version section).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>
#include <string>

#include "ElfImage.h"
#include "SampleDatabase.h"
#include "TestDatabase.h"
#include "VersionBlock.h"

namespace {

using namespace qelm::testdb;

const std::string kTrailer(12, '\x5A');

// The database target's input cap: eight pages.
constexpr std::size_t MaxSeedPages = 8;

// Long texts in both encodings, a reference no page answers, a count of 0.
FileImage LongTexts() {
    DatabaseBuilder b;
    auto& t = b.AddTable("calendar", 40, {{"subject", VarChar, 12}, {"ext", NVarChar, 8}, {"note", NVarChar, 6}});
    const std::uint32_t narrow = b.AddLongText(t, "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, world");
    const std::uint32_t wide = b.AddLongText(t, Utf16Bytes(u"\u0416\u0438\u0437\u043d\u044c"));
    const std::uint32_t empty = b.AddLongText(t, "");
    b.AddRecord(t, Record().LongVar(narrow, "Hi \xd0", 12).LongVar(wide, Utf16Bytes(u"Ab"), 8).NVarChar(u"xy", 6).Raw(kTrailer));
    b.AddRecord(t, Record().LongVar(0x7000000, "lost", 12).NVarChar(u"123", 8).LongVar(empty, "", 6).Raw(kTrailer));
    b.AddRecord(t, Record().VarChar("\xc3\xa9t\xc3", 12).LongVar(3000, "", 8).NVarChar(u"\xd83d\xde00", 6).Raw(kTrailer));
    return b.Build();
}

// Every field with a width or skip of its own, in the tables that have them.
FileImage Widths() {
    DatabaseBuilder b;
    auto& phone = b.AddTable("pbphoneline", 40, {{"v_phonerecordtype", Byte, 1}, {"has_variabletype", Byte, 3},
                                                 {"numfields", Byte, 2}, {"contactid", Int, 4}});
    b.AddRecord(phone, Record().Byte(1).Byte(0x030201, 3).Word(0x1234).Null().Raw(kTrailer));
    auto& task = b.AddTable("task", 41, {{"title", Char, 8}, {"s_startdatetime", DateTime, 8},
                                         {"s_alarmdatetime", DateTime, 8}, {"v_phonerecordtype", Byte, 1}});
    b.AddRecord(task, Record().Char("call", 8).DateTime(1710495000LL * 65536, 2).DateTime(-1, 2).Word(7).Raw(kTrailer));
    auto& cal = b.AddTable("calendar", 42, {{"s_expirydatetime", DateTime, 8}, {"when", DateTime, 8},
                                            {"flags", 5, 3}, {"name", NChar, 4}});
    b.AddRecord(cal, Record().DateTime(0x7FFFFFFFFFFFFFFFLL, 3).DateTime(-65536).Raw("\x0A\xFF\x00").NChar(u"\u0416x", 4).Raw(kTrailer));
    return b.Build();
}

// Values the page cannot hold: a record count far too large, a stride of 1
// and of 0, a field running past the page's end, a field starting exactly at
// it, negative lengths.
FileImage Bounds() {
    DatabaseBuilder b;
    auto& over = b.AddTable("over", 40, {{"c", Char, 5000}, {"v", VarChar, 300}, {"i", Int, 4}}, 4000);
    b.AddRecord(over, Record().Char("abc", 5000).Raw(kTrailer));
    b.AddTable("tiny", 41, {{"b", Byte, 1}}, 0);
    b.AddTable("negative", 42, {{"c", Char, -1}, {"n", NChar, -5}, {"v", VarChar, -2}, {"r", 7, -1}}, 0);
    // 32 + 8160 = 8192: the int starts exactly where the page ends.
    auto& edge = b.AddTable("edge", 43, {{"c", Char, 8160}, {"i", Int, 4}});
    b.AddRecord(edge, Record().Char("x", 8160));
    FileImage image = b.Build();
    for (Page& p : image.Pages())  // the record page of "over" claims far too many records
        if (p.bytes[28] == 40 && p.bytes[26] == 0xFF) p.PutU32(20, 0xFFFFFFFFu);
    for (const std::int32_t object : {41, 42}) {
        Page& p = image.Add(object, -1, 0xFFFFFFFFu);
        for (std::size_t i = 32; i < kPageSize; ++i) p.PutU8(i, static_cast<std::uint8_t>(i * 31));
    }
    // The stored DataSize of "tiny" becomes -11 (a stride of 1), of "negative" -12.
    for (Page& p : image.Pages()) {
        if (p.bytes[28] != DatabaseBuilder::kSysTablesObject) continue;
        p.PutU32(32 + 112 * 3 + 44, 0xFFFFFFF5u);
        p.PutU32(32 + 112 * 4 + 44, 0xFFFFFFF4u);
    }
    return image;
}

// A catalog with duplicate names, field rows of no table, a name of 32 bytes.
FileImage Catalog() {
    DatabaseBuilder b;
    b.AddTable("dup", 40, {{"a", Int, 4}});
    b.AddTable("dup", 41, {{"b", Word, 2}});
    b.AddTable("abcdefghijklmnopqrstuvwxyz012345", 42, {{"c", Char, 3}});
    b.AddTable("sysindexes", 43, {});
    b.AddRecord(b.Tables()[0], Record().Int(1).Raw(kTrailer));
    b.AddRecord(b.Tables()[1], Record().Word(2).Raw(kTrailer));
    return b.Build();
}

// The target takes at most eight pages. A larger database is cut into seeds
// that each keep its directory and catalog pages and add the pages of as many
// tables as fit after them (a table's record and long-text pages together),
// so that every table's records reach the target.
std::vector<FileImage> SplitToFit(FileImage whole, std::size_t maxPages) {
    const auto objectOf = [](const Page& p) {
        return static_cast<std::int32_t>(p.bytes[28] | p.bytes[29] << 8 | p.bytes[30] << 16 | p.bytes[31] << 24);
    };
    const auto isCatalog = [&](const Page& p) {
        const std::int32_t o = objectOf(p);
        return o == DatabaseBuilder::kDirectoryObject || o == DatabaseBuilder::kSysTablesObject ||
               o == DatabaseBuilder::kSysFieldsObject;
    };
    std::vector<Page> head;
    std::vector<std::vector<Page>> groups;  // the pages of one object, in file order
    for (const Page& p : whole.Pages()) {
        if (isCatalog(p)) head.push_back(p);
        else if (!groups.empty() && objectOf(groups.back().front()) == objectOf(p)) groups.back().push_back(p);
        else groups.push_back({p});
    }
    if (head.size() >= maxPages) throw std::runtime_error("the catalog alone fills a seed");
    std::vector<FileImage> seeds;
    std::size_t room = 0;
    for (const std::vector<Page>& g : groups) {
        if (head.size() + g.size() > maxPages) throw std::runtime_error("one table does not fit in a seed");
        if (g.size() > room) {
            seeds.emplace_back();
            for (const Page& p : head) seeds.back().Pages().push_back(p);
            room = maxPages - head.size();
        }
        for (const Page& p : g) seeds.back().Pages().push_back(p);
        room -= g.size();
    }
    return seeds;
}

// Version blocks: the program's own, one without a translation list, one
// with two translations and texts in Cyrillic and empty, one without string
// table, and the program's cut in the middle of a node.
std::vector<std::vector<std::uint8_t>> VersionBlocks() {
    using namespace qelm::version;
    std::vector<std::vector<std::uint8_t>> blocks;
    const VersionResource program = ProgramVersionResource();
    blocks.push_back(BuildVersionBlock(program));

    VersionResource noTranslation = program;
    noTranslation.Translations.clear();
    blocks.push_back(BuildVersionBlock(noTranslation));

    VersionResource two = program;
    two.Translations = {{0x0409, 0x04B0}, {0x0419, 0x04E3}};
    two.TableKey = "040904B0";
    two.Strings = {{"ProductName", "\xCF\xF0\xEE\xF1\xEC\xEE\xF2\xF0"}, {"FileVersion", ""}, {"Comments", "x"}};
    blocks.push_back(BuildVersionBlock(two));

    VersionResource noStrings = program;
    noStrings.TableKey.clear();
    noStrings.Strings.clear();
    blocks.push_back(BuildVersionBlock(noStrings));

    std::vector<std::uint8_t> cut = blocks.front();
    cut.resize(cut.size() / 2);
    blocks.push_back(cut);
    return blocks;
}

void Write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: qelm_fuzz_seeds OUT_DIR\n", stderr);
        return 2;
    }
    try {
        const std::filesystem::path out = argv[1];
        const std::filesystem::path dir = out / "database";
        std::filesystem::create_directories(dir);
        const std::vector<FileImage> sample = SplitToFit(SampleDatabase(), MaxSeedPages);
        for (std::size_t i = 0; i < sample.size(); ++i)
            sample[i].Save((dir / ("sample" + std::to_string(i + 1) + ".00")).string());
        LongTexts().Save((dir / "longtexts.00").string());
        Widths().Save((dir / "widths.00").string());
        Bounds().Save((dir / "bounds.00").string());
        Catalog().Save((dir / "catalog.00").string());

        const std::vector<std::vector<std::uint8_t>> blocks = VersionBlocks();
        std::filesystem::create_directories(out / "versionblock");
        for (std::size_t i = 0; i < blocks.size(); ++i)
            Write(out / "versionblock" / ("block" + std::to_string(i + 1)), blocks[i]);

        // Executables: the version section among others, first or last, and
        // one without it.
        using qelm::version::test::MakeElf;
        const std::vector<std::uint8_t> code = {0x55, 0x48, 0x89, 0xE5, 0xC3};
        std::filesystem::create_directories(out / "elf");
        Write(out / "elf" / "program", MakeElf({{".text", code}, {".qelm_version", blocks[0]}, {".data", {1, 2}}}).Bytes);
        Write(out / "elf" / "first", MakeElf({{".qelm_version", blocks[2]}}).Bytes);
        Write(out / "elf" / "none", MakeElf({{".text", code}, {".qelm_versio", blocks[0]}}).Bytes);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qelm_fuzz_seeds: %s\n", e.what());
        return 1;
    }
}
