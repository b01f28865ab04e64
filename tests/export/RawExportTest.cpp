// The raw page export: which pages, in which order, and what happens when
// the file cannot be made, opened or written.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "Database.h"
#include "PageAppender.h"
#include "RawExport.h"
#include "TestDatabase.h"
#include "TestSupport.h"

namespace qelm::exporttest {
namespace {

using testdb::DatabaseBuilder;
using testdb::FileImage;
using testdb::Record;

constexpr std::int32_t AlphaObject = 40;

// A database with table "alpha" (object 40) whose record pages come first,
// then pages of other objects with alpha's long-text and stray pages
// scattered between them, and two pages of object 0. Every page added here
// carries a marker so that the order can be told.
FileImage ScatteredDatabase() {
    DatabaseBuilder b;
    auto& alpha = b.AddTable("alpha", AlphaObject, {{"id", testdb::Int, 4}});
    b.recordsPerPage = 1;
    for (std::uint32_t i = 1; i <= 3; ++i) b.AddRecord(alpha, Record().Int(i).Raw(std::string(12, '\0')));
    auto& beta = b.AddTable("beta", 41, {{"id", testdb::Int, 4}});
    b.AddRecord(beta, Record().Int(9).Raw(std::string(12, '\0')));
    FileImage image = b.Build();
    const std::int32_t extra[] = {41, AlphaObject, 0, 41, AlphaObject, 0, AlphaObject};
    std::uint8_t marker = 1;
    for (std::int32_t object : extra) image.Add(object).PutText(100, std::string(50, char(marker++)));
    return image;
}

std::string PagesOf(const Database& db, std::int32_t object) {
    std::string out;
    for (const PageRec& p : db.Pages)
        if (p.ObjectId == object) out.append(reinterpret_cast<const char*>(p.Data.data()), p.Data.size());
    return out;
}

class RawExport : public ::testing::Test {
protected:
    Database Open(const FileImage& image) {
        const std::string path = dir.File("qelm_data.00");
        image.Save(path);
        Database db;
        OpenDatabase(db, path);
        return db;
    }
    ScratchDir dir;
};

TEST_F(RawExport, ScatteredPagesFollowOneAnotherInFileOrder) {
    const Database db = Open(ScatteredDatabase());
    const std::string out = dir.File("alpha.tbl");
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    RawExportTable(db, "alpha", out, [&](const ExportProgress& p) {
        progress.emplace_back(p.Done, p.Total);
        return true;
    });
    const std::string bytes = ReadAll(out);
    ASSERT_EQ(bytes.size() % 8192, 0u);
    const std::size_t pages = bytes.size() / 8192;
    EXPECT_GE(pages, 6u);  // three record pages and three scattered ones at least
    EXPECT_EQ(bytes, PagesOf(db, AlphaObject));
    // Every page keeps its header: the table's object number at offset 28.
    for (std::size_t k = 0; k < pages; ++k) EXPECT_EQ(bytes.substr(k * 8192 + 28, 4), std::string("\x28\0\0\0", 4)) << k;
    // The last three pages are the added ones, markers 2, 5 and 7 in that order.
    EXPECT_EQ(bytes[(pages - 3) * 8192 + 100], 2);
    EXPECT_EQ(bytes[(pages - 2) * 8192 + 100], 5);
    EXPECT_EQ(bytes[(pages - 1) * 8192 + 100], 7);
    ASSERT_EQ(progress.size(), pages);
    EXPECT_EQ(progress.back(), std::make_pair(pages, pages));
}

TEST_F(RawExport, AnExistingLongerFileIsEmptiedFirst) {
    const Database db = Open(ScatteredDatabase());
    const std::string out = dir.File("old.tbl");
    WriteAll(out, std::string(100000, 'z'));
    RawExportTable(db, "beta", out);
    EXPECT_EQ(ReadAll(out), PagesOf(db, 41));
}

TEST_F(RawExport, TableWithoutPagesGivesAnEmptyFile) {
    DatabaseBuilder b;
    b.AddTable("empty", 77, {{"id", testdb::Int, 4}});
    const Database db = Open(b.Build());
    const std::string out = dir.File("empty.tbl");
    WriteAll(out, "previous content");
    RawExportTable(db, "empty", out);
    EXPECT_TRUE(std::filesystem::exists(out));
    EXPECT_EQ(std::filesystem::file_size(out), 0u);
}

TEST_F(RawExport, NameTheDirectoryLacksWritesThePagesOfObjectZero) {
    const Database db = Open(ScatteredDatabase());
    const std::string out = dir.File("zero.tbl");
    RawExportTable(db, "no such table", out);
    const std::string bytes = ReadAll(out);
    ASSERT_EQ(bytes.size(), 2 * 8192u);
    EXPECT_EQ(bytes[100], 3);
    EXPECT_EQ(bytes[8192 + 100], 6);
}

TEST_F(RawExport, CannotCreateNamesTheFileAndTheReason) {
    const Database db = Open(ScatteredDatabase());
    const std::string out = dir.File("missing/alpha.tbl");
    try {
        RawExportTable(db, "alpha", out);
        FAIL() << "the export must fail";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + out + "\". No such file or directory");
    }
}

// The ways of appending pages, each page opened, written and closed by
// itself.
struct AppenderKind {
    const char* name;
    std::unique_ptr<PageAppender> (*make)(const std::string&, const std::string&);
};

class PageAppenders : public ::testing::TestWithParam<AppenderKind> {
protected:
    std::unique_ptr<PageAppender> Make(const std::string& path) { return GetParam().make(path, {}); }
    // `count` pages, page k filled with byte k.
    void MakePages(std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) store.push_back(std::string(8192, char(k)));
        for (const std::string& p : store) pages.push_back(Bytes(reinterpret_cast<const std::uint8_t*>(p.data()), p.size()));
    }
    ScratchDir dir;
    std::vector<std::string> store;
    std::vector<Bytes> pages;
};

TEST_P(PageAppenders, AppendInOrderAfterWhatIsThere) {
    MakePages(150);  // more than one batch
    const std::string out = dir.File("p.tbl");
    WriteAll(out, "head");
    std::vector<std::size_t> done;
    auto appender = Make(out);
    appender->Append(pages, [&](std::size_t n) { done.push_back(n); });
    std::string expected = "head";
    for (const std::string& p : store) expected += p;
    EXPECT_EQ(ReadAll(out), expected);
    ASSERT_EQ(done.size(), 150u);
    for (std::size_t k = 0; k < done.size(); ++k) EXPECT_EQ(done[k], k + 1);
}

TEST_P(PageAppenders, FileRemovedBetweenPagesCannotBeOpened) {
    MakePages(150);
    const std::string out = dir.File("gone.tbl");
    WriteAll(out, "");
    auto appender = Make(out);
    std::size_t last = 0;
    try {
        appender->Append(pages, [&](std::size_t n) {
            last = n;
            if (n == 1) ::unlink(out.c_str());
        });
        FAIL() << "the export must fail";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + out + "\". No such file or directory");
    }
    EXPECT_LT(last, 150u);
}

TEST_P(PageAppenders, FullDiskIsAnErrorNotASilentShortFile) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full";
    MakePages(3);
    auto appender = Make("/dev/full");
    std::size_t done = 0;
    try {
        appender->Append(pages, [&](std::size_t n) { done = n; });
        FAIL() << "a full disk must be reported";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write file \"/dev/full\". No space left on device");
    }
    EXPECT_EQ(done, 0u);
}

// A write that stores part of a page (here: the file size limit is reached
// inside the third page) is finished or reported, never passed over.
TEST_P(PageAppenders, ShortWriteIsCompletedOrReported) {
    MakePages(5);
    const std::string out = dir.File("short.tbl");
    WriteAll(out, "");
    auto appender = Make(out);
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 2 * 8192 + 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    std::size_t done = 0;
    try {
        appender->Append(pages, [&](std::size_t n) { done = n; });
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(message, "Cannot write file \"" + out + "\". File too large");
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(std::filesystem::file_size(out), 2 * 8192u + 100);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PageAppenders,
                         ::testing::Values(AppenderKind{"plain", MakePlainAppender}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qelm::exporttest
