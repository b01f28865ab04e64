// The Excel export as it drives an automation server: the calls, their
// order and arguments, the blocks and how a grid is cut into worksheets and
// workbooks, and what happens when a call fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ExcelExport.h"
#include "RecordingServer.h"

namespace qelm::exporttest {
namespace {

// A grid whose cells are computed, so that large grids cost no memory.
class FuncGrid final : public GridSource {
public:
    using CellFn = std::function<std::string(std::size_t col, std::size_t row)>;
    FuncGrid(std::size_t cols, std::size_t rows, CellFn fn = Default) : cols_(cols), rows_(rows), fn_(std::move(fn)) {}
    std::size_t ColCount() const override { return cols_; }
    std::size_t RowCount() const override { return rows_; }
    std::string Cell(std::size_t row, std::size_t col) const override { return fn_(col, row); }

    static std::string Default(std::size_t col, std::size_t row) {
        return "c" + std::to_string(col) + "r" + std::to_string(row);
    }
    static std::u16string Default16(std::size_t col, std::size_t row) {
        const std::string s = Default(col, row);
        return std::u16string(s.begin(), s.end());
    }

private:
    std::size_t cols_, rows_;
    CellFn fn_;
};

// Options that make the export drive `server`.
ExcelExportOptions Driving(RecordingServer& server) {
    ExcelExportOptions options;
    options.server = &server;
    return options;
}

std::vector<int> Numbers(const RecordingServer& s) {
    std::vector<int> n;
    for (const Call& c : s.calls) n.push_back(c.number);
    return n;
}

std::vector<std::string> ArgsOf(const RecordingServer& s, int number) {
    std::vector<std::string> a;
    for (const Call& c : s.calls)
        if (c.number == number) a.push_back(c.args);
    return a;
}

TEST(ExcelExportCalls, OneWorkbookOfTwoWorksheetsInOrder) {
    RecordingServer server;
    const FuncGrid grid(300, 3);
    const auto outcome = ExportGridToExcel(grid, "users", "/tmp/out.xls", Driving(server));
    EXPECT_TRUE(outcome.saved);

    const std::vector<int> perSheet = {7, 8, 9, 10, 11, 9, 10, 12, 8, 13, 14, 9, 10, 15, 8, 9, 16, 12, 17};
    std::vector<int> expected = {1, 2, 3, 4, 5, 6};
    expected.insert(expected.end(), perSheet.begin(), perSheet.end());
    expected.insert(expected.end(), perSheet.begin(), perSheet.end());
    expected.insert(expected.end(), {9, 18, 19});
    EXPECT_EQ(Numbers(server), expected);

    struct Expect {
        std::size_t at;
        int number;
        Kind kind;
        std::string args;
    };
    const Expect checks[] = {
        {0, 1, Kind::Put, "false"},        {1, 2, Kind::Put, "false"},    {3, 4, Kind::Method, "-4167"},
        {5, 6, Kind::Method, ""},          {6, 7, Kind::Get, "1"},        {7, 8, Kind::Method, ""},
        {8, 9, Kind::Get, "1"},            {9, 10, Kind::Get, "1"},       {10, 11, Kind::Put, "users1"},
        {13, 12, Kind::Get, "A1|IV3"},     {16, 14, Kind::Put, "@"},      {19, 15, Kind::Get, "A1"},
        {22, 16, Kind::Get, "1"},          {23, 12, Kind::Get, "A1|IV3"}, {24, 17, Kind::Put, "3x256"},
        {25, 7, Kind::Get, "2"},           {29, 11, Kind::Put, "users2"}, {41, 16, Kind::Get, "2"},
        {44, 9, Kind::Get, "1"},           {45, 18, Kind::Method, "/tmp/out.xls"},
        {46, 19, Kind::Method, ""},
    };
    for (const Expect& e : checks) {
        SCOPED_TRACE("call at " + std::to_string(e.at));
        const Call& c = server.calls.at(e.at);
        EXPECT_EQ(c.number, e.number);
        EXPECT_EQ(c.kind, e.kind);
        EXPECT_EQ(c.args, e.args);
    }
}

// Every object a call is made on was handed out by the call just before
// it and serves no other call: no chain reuses an object of another.
void ExpectFreshObjects(const RecordingServer& server) {
    std::vector<int> uses(server.calls.size() + 2, 0);
    for (std::size_t i = 0; i < server.calls.size(); ++i) {
        const Call& c = server.calls[i];
        if (c.target == 0) continue;
        SCOPED_TRACE("call " + std::to_string(i) + " (#" + std::to_string(c.number) + ")");
        ASSERT_GT(i, 0u);
        EXPECT_EQ(server.calls[i - 1].result, c.target);
        EXPECT_EQ(++uses.at(std::size_t(c.target)), 1);
    }
}

TEST(ExcelExportCalls, EveryChainFetchesFreshObjects) {
    RecordingServer sheets;
    ExportGridToExcel(FuncGrid(513, 2), "t", "/tmp/t.xls", Driving(sheets));
    ExpectFreshObjects(sheets);
    RecordingServer books;
    ExportGridToExcel(FuncGrid(1, 131073), "t", "/tmp/t.xls", Driving(books));
    ExpectFreshObjects(books);
    // Each workbook is added, then filled worksheet by worksheet, one Value each.
    EXPECT_EQ(ArgsOf(books, 17), (std::vector<std::string>{"65536x1", "65536x1", "65536x1"}));
    EXPECT_EQ(ArgsOf(books, 9).front(), "1");
    EXPECT_EQ(ArgsOf(books, 9).back(), "3");
}

struct Split {
    std::size_t cols, rows;
    std::size_t sheets, books;
    std::string block;  // rows x cols of every block
    std::string lastCell;
};

class ExcelExportSplit : public ::testing::TestWithParam<Split> {};

TEST_P(ExcelExportSplit, WorksheetsWorkbooksAndBlockSize) {
    const Split& s = GetParam();
    RecordingServer server;
    ExportGridToExcel(FuncGrid(s.cols, s.rows, [](std::size_t, std::size_t) { return std::string("x"); }), "b",
                      "/tmp/b.xls", Driving(server));
    const auto adds = ArgsOf(server, 4);
    EXPECT_EQ(adds.size(), s.books);
    EXPECT_EQ(ArgsOf(server, 6).size(), s.books * (s.sheets - 1));
    const auto values = ArgsOf(server, 17);
    ASSERT_EQ(values.size(), s.books * s.sheets);
    for (const auto& v : values) EXPECT_EQ(v, s.block);
    for (const auto& r : ArgsOf(server, 12)) EXPECT_EQ(r, "A1|" + s.lastCell);
    // Worksheet j is named the base name followed by j, in every workbook.
    const auto names = ArgsOf(server, 11);
    ASSERT_EQ(names.size(), s.books * s.sheets);
    for (std::size_t k = 0; k < names.size(); ++k) EXPECT_EQ(names[k], "b" + std::to_string(k % s.sheets + 1));
}

INSTANTIATE_TEST_SUITE_P(Cases, ExcelExportSplit,
                         ::testing::Values(Split{1, 1, 1, 1, "1x1", "A1"}, Split{40, 500, 1, 1, "500x40", "AN500"},
                                           Split{256, 2, 1, 1, "2x256", "IV2"}, Split{257, 2, 2, 1, "2x256", "IV2"},
                                           Split{512, 1, 2, 1, "1x256", "IV1"}, Split{513, 1, 3, 1, "1x256", "IV1"},
                                           Split{1, 65536, 1, 1, "65536x1", "A65536"},
                                           Split{2, 65537, 1, 2, "65536x2", "B65536"},
                                           Split{1, 131072, 1, 2, "65536x1", "A65536"},
                                           Split{1, 131073, 1, 3, "65536x1", "A65536"}));

TEST(ExcelExportBlocks, ColumnBeyondTheGridStaysEmptyInTheLastWorksheet) {
    RecordingServer server;
    ExportGridToExcel(FuncGrid(257, 2), "t", "/tmp/t.xls", Driving(server));
    ASSERT_EQ(server.blocks.size(), 2u);
    const RecordedBlock& first = server.blocks[0];
    const RecordedBlock& second = server.blocks[1];
    EXPECT_EQ(first.At(1, 1), FuncGrid::Default16(0, 0));
    EXPECT_EQ(first.At(2, 256), FuncGrid::Default16(255, 1));
    // Grid column 256 lands in column A of worksheet 2, then 255 empty columns.
    EXPECT_EQ(second.At(1, 1), FuncGrid::Default16(256, 0));
    EXPECT_EQ(second.At(2, 1), FuncGrid::Default16(256, 1));
    for (std::size_t c = 2; c <= 256; ++c) {
        EXPECT_FALSE(second.At(1, c).has_value()) << c;
        EXPECT_FALSE(second.At(2, c).has_value()) << c;
    }
}

TEST(ExcelExportBlocks, RowBeyondTheGridStaysEmptyInTheLastWorkbook) {
    RecordingServer server;
    ExportGridToExcel(FuncGrid(2, 65537), "t", "/home/u/my.data/users.xls", Driving(server));
    ASSERT_EQ(server.blocks.size(), 2u);
    const RecordedBlock& first = server.blocks[0];
    const RecordedBlock& second = server.blocks[1];
    EXPECT_EQ(first.At(65536, 2), FuncGrid::Default16(1, 65535));
    EXPECT_EQ(second.At(1, 1), FuncGrid::Default16(0, 65536));
    EXPECT_EQ(second.At(1, 2), FuncGrid::Default16(1, 65536));
    for (std::size_t r : {2u, 3u, 40000u, 65536u})
        for (std::size_t c : {1u, 2u}) EXPECT_FALSE(second.At(r, c).has_value()) << r << "," << c;
    // The number goes into the file's own name, never into a folder's.
    EXPECT_EQ(ArgsOf(server, 18),
              (std::vector<std::string>{"/home/u/my.data/users1.xls", "/home/u/my.data/users2.xls"}));
}

TEST(ExcelExportBlocks, EveryValueGoesOverAsTheGridsText) {
    const std::vector<std::string> texts = {"001", "01.02.2003", "1E5", "=1+1", "", " 7 ", "TRUE"};
    RecordingServer server;
    ExportGridToExcel(FuncGrid(texts.size(), 1, [&](std::size_t c, std::size_t) { return texts[c]; }), "t",
                      "/tmp/t.xls", Driving(server));
    ASSERT_EQ(server.blocks.size(), 1u);
    for (std::size_t c = 0; c < texts.size(); ++c)
        EXPECT_EQ(server.blocks[0].At(1, c + 1), std::u16string(texts[c].begin(), texts[c].end()));
    // The whole block is formatted as text before its values arrive.
    const auto n = Numbers(server);
    const auto format = std::find(n.begin(), n.end(), 14);
    const auto value = std::find(n.begin(), n.end(), 17);
    EXPECT_LT(format, value);
}

TEST(ExcelExportBlocks, WindowsCyrillicBecomesUtf16) {
    RecordingServer server;
    // "Привет" in Windows-1251, and the two letters outside the Cyrillic block.
    ExportGridToExcel(FuncGrid(1, 1, [](std::size_t, std::size_t) { return std::string("\xCF\xF0\xE8\xE2\xE5\xF2\xA8\xB9"); }),
                      "t", "/tmp/t.xls", Driving(server));
    EXPECT_EQ(server.blocks.at(0).At(1, 1), std::u16string(u"Привет\u0401\u2116"));
}

TEST(ExcelExportPaths, OneWorkbookKeepsThePathEvenWithoutExtension) {
    RecordingServer server;
    ExportGridToExcel(FuncGrid(1, 65536), "t", "/tmp/my.dir/out", Driving(server));
    EXPECT_EQ(ArgsOf(server, 18), std::vector<std::string>{"/tmp/my.dir/out"});
}

TEST(ExcelExportPaths, NumberedFileNames) {
    struct Case {
        std::string path;
        std::size_t number;
        std::string numbered;
    } const cases[] = {
        {"/home/u/my.data/users.xls", 2, "/home/u/my.data/users2.xls"},
        {"/home/u/users.xls", 1, "/home/u/users1.xls"},
        {"/tmp/my.dir/out", 3, "/tmp/my.dir/out3"},
        {"users.tar.gz", 12, "users12.tar.gz"},
        {"/tmp/.hidden.xls", 2, "/tmp/.hidden2.xls"},
        {"/tmp/.hidden", 2, "/tmp/.hidden2"},
        {"/tmp/dir/", 1, "/tmp/dir/1"},
    };
    for (const Case& c : cases) EXPECT_EQ(NumberedPath(c.path, c.number), c.numbered) << c.path;
}

TEST(ExcelExportCellName, Table) {
    struct Case {
        int row, col;
        std::string name;
    } const cases[] = {
        {1, 1, "A1"},   {1, 26, "Z1"},    {1, 27, "AA1"},    {7, 52, "AZ7"},         {1, 53, "BA1"},
        {1, 78, "BZ1"}, {9, 79, "CA9"},   {1, 255, "IU1"},   {65536, 256, "IV65536"}, {100, 702, "ZZ100"},
    };
    for (const Case& c : cases) EXPECT_EQ(CellName(c.row, c.col), c.name) << c.row << "," << c.col;
    EXPECT_THROW(CellName(0, 1), std::invalid_argument);
    EXPECT_THROW(CellName(1, 0), std::invalid_argument);
}

TEST(ExcelExportFailures, FailedSaveIsReportedAfterQuitAndLaterWorkbooksAreNotSaved) {
    RecordingServer server;
    server.failAt = [](const Call& c) {
        if (c.number == 18 && c.args == "/tmp/u2.xls") throw std::runtime_error("Cannot save the workbook \"/tmp/u2.xls\". Disk full");
    };
    try {
        ExportGridToExcel(FuncGrid(1, 131073), "u", "/tmp/u.xls", Driving(server));
        FAIL() << "a failed save must be reported";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot save the workbook \"/tmp/u2.xls\". Disk full");
    }
    EXPECT_EQ(ArgsOf(server, 18), std::vector<std::string>{"/tmp/u1.xls"});
    ASSERT_FALSE(server.calls.empty());
    EXPECT_EQ(server.calls.back().number, 19);
}

TEST(ExcelExportFailures, RefusedCallStopsTheExportAndTheServerStillQuits) {
    RecordingServer server;
    server.failAt = [](const Call& c) {
        if (c.number == 11 && c.args == "t2") throw std::runtime_error("name refused");
    };
    EXPECT_THROW(ExportGridToExcel(FuncGrid(300, 2), "t", "/tmp/t.xls", Driving(server)), std::runtime_error);
    const auto n = Numbers(server);
    EXPECT_EQ(std::count(n.begin(), n.end(), 17), 1);  // worksheet 1 only
    EXPECT_EQ(std::count(n.begin(), n.end(), 18), 0);
    EXPECT_EQ(n.back(), 19);
}

TEST(ExcelExportFailures, ErrorOfTheCleanUpReachesTheCaller) {
    RecordingServer server;
    server.failAt = [](const Call& c) {
        if (c.number == 19) throw std::runtime_error("quit failed");
    };
    EXPECT_THROW(ExportGridToExcel(FuncGrid(1, 1), "t", "/tmp/t.xls", Driving(server)), std::runtime_error);
    EXPECT_EQ(ArgsOf(server, 18).size(), 1u);
}

TEST(ExcelExportCutCells, LongerThan32767CharactersAreCutAndCounted) {
    const std::vector<std::size_t> lengths = {32766, 32767, 32768, 40000, 5};
    RecordingServer server;
    const auto outcome = ExportGridToExcel(
        FuncGrid(lengths.size(), 1, [&](std::size_t c, std::size_t) { return std::string(lengths[c], 'a' + char(c)); }),
        "t", "/tmp/t.xls", Driving(server));
    EXPECT_EQ(outcome.cutCells, 2u);
    const RecordedBlock& b = server.blocks.at(0);
    const std::size_t kept[] = {32766, 32767, 32767, 32767, 5};
    for (std::size_t c = 0; c < lengths.size(); ++c) {
        ASSERT_TRUE(b.At(1, c + 1).has_value());
        EXPECT_EQ(b.At(1, c + 1)->size(), kept[c]) << c;
        EXPECT_EQ(b.At(1, c + 1)->back(), char16_t(u'a' + c));
    }
}

TEST(ExcelExportCutCells, MessageSaysHowMany) {
    EXPECT_EQ(CutCellsMessage(1).find("1 cell was longer than 32767 characters"), 0u) << CutCellsMessage(1);
    EXPECT_EQ(CutCellsMessage(12).find("12 cells were longer than 32767 characters"), 0u) << CutCellsMessage(12);
}

}  // namespace
}  // namespace qelm::exporttest
