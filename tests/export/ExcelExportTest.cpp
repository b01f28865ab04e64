// The Excel export as it drives an automation server: the calls, their
// order and arguments, the blocks and how a grid is cut into worksheets and
// workbooks, and what happens when a call fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "ExcelExport.h"
#include "ExportProgress.h"
#include "Process.h"
#include "FuncGrid.h"
#include "RecordingServer.h"

namespace qelm::exporttest {
namespace {

// Options that make the export drive `server`.
ExcelExportOptions Driving(RecordingServer& server) {
    // Only the server is set and every other option keeps its default, so a test that wants Steps
    // or Progress sets them on the returned copy.
    ExcelExportOptions options;
    options.Server = &server;
    return options;
}

// Reduces the recording to its ops in call order, so a whole call sequence can be compared with
// one EXPECT_EQ.
std::vector<Op> Ops(const RecordingServer& s) {
    std::vector<Op> n;
    for (const Call& c : s.calls) n.push_back(c.op);
    return n;
}

// Collects the arguments of every call of one op in call order, and is empty when that op never
// occurred.
std::vector<std::string> ArgsOf(const RecordingServer& s, Op op) {
    std::vector<std::string> a;
    for (const Call& c : s.calls)
        if (c.op == op) a.push_back(c.args);
    return a;
}

TEST(ExcelExportCalls, OneWorkbookOfTwoWorksheetsInOrder) {
    RecordingServer server;
    // Three rows of 300 columns: 300 is more than a worksheet's 256 columns, so the grid fills two
    // worksheets of one workbook, the first with columns 1 to 256 and the second with the other
    // 44.
    const FuncGrid grid(3, 300);
    const auto outcome = ExportGridToExcel(grid, "users", "/tmp/out.xls", Driving(server));
    EXPECT_TRUE(outcome.Saved);

    // Each worksheet: select it, name it, select its block, format the
    // selection as text, select A1, then put the block's values in.
    const std::vector<Op> perSheet = {
        Op::Application_WorksheetsItem, Op::Select,
        Op::Application_WorkbooksItem,  Op::Workbook_Worksheets, Op::Worksheet_Name,
        Op::Application_WorkbooksItem,  Op::Workbook_Worksheets, Op::Worksheet_Range, Op::Select,
        Op::Application_Selection,      Op::Range_NumberFormat,
        Op::Application_WorkbooksItem,  Op::Workbook_Worksheets, Op::Worksheet_RangeOfCell, Op::Select,
        Op::Application_WorkbooksItem,  Op::Workbook_WorkSheets, Op::Worksheet_Range, Op::Range_Value,
    };
    // Six opening calls, with alerts and visibility put to false. The one Worksheets_Add gives the
    // workbook its second worksheet.
    std::vector<Op> expected = {Op::Application_DisplayAlerts, Op::Application_Visible, Op::Application_Workbooks,
                                Op::Workbooks_Add,             Op::Application_Worksheets, Op::Worksheets_Add};
    // The same 19-call chain runs once per worksheet, here twice.
    expected.insert(expected.end(), perSheet.begin(), perSheet.end());
    expected.insert(expected.end(), perSheet.begin(), perSheet.end());
    // With one workbook the save takes the given path unchanged; quitting the server is the last
    // call.
    expected.insert(expected.end(), {Op::Application_WorkbooksItem, Op::Workbook_SaveAs, Op::Application_Quit});
    EXPECT_EQ(Ops(server), expected);

    // One spot check: the call's index in the recording, and the op, kind and argument text it
    // must have.
    struct Expect {
        std::size_t at;
        Op op;
        Kind kind;
        std::string args;
    };
    // The indices follow the layout above: six opening calls, then 19 per worksheet, so worksheet
    // 1 spans 6 to 24, worksheet 2 spans 25 to 43, and the closing calls are 44 to 46. For
    // example, 29 = 25 + 4 is worksheet 2's Worksheet_Name. Both worksheets use the range A1|IV3
    // and the value 3x256 (rows x columns), even though worksheet 2 holds only 44 grid columns.
    const Expect checks[] = {
        {0, Op::Application_DisplayAlerts, Kind::Put, "false"},
        {1, Op::Application_Visible, Kind::Put, "false"},
        {3, Op::Workbooks_Add, Kind::Method, "-4167"},
        {5, Op::Worksheets_Add, Kind::Method, ""},
        {6, Op::Application_WorksheetsItem, Kind::Get, "1"},
        {7, Op::Select, Kind::Method, ""},
        {8, Op::Application_WorkbooksItem, Kind::Get, "1"},
        {9, Op::Workbook_Worksheets, Kind::Get, "1"},
        {10, Op::Worksheet_Name, Kind::Put, "users1"},
        {13, Op::Worksheet_Range, Kind::Get, "A1|IV3"},
        {16, Op::Range_NumberFormat, Kind::Put, "@"},
        {19, Op::Worksheet_RangeOfCell, Kind::Get, "A1"},
        {22, Op::Workbook_WorkSheets, Kind::Get, "1"},
        {23, Op::Worksheet_Range, Kind::Get, "A1|IV3"},
        {24, Op::Range_Value, Kind::Put, "3x256"},
        {25, Op::Application_WorksheetsItem, Kind::Get, "2"},
        {29, Op::Worksheet_Name, Kind::Put, "users2"},
        {41, Op::Workbook_WorkSheets, Kind::Get, "2"},
        {44, Op::Application_WorkbooksItem, Kind::Get, "1"},
        {45, Op::Workbook_SaveAs, Kind::Method, "/tmp/out.xls"},
        {46, Op::Application_Quit, Kind::Method, ""},
    };
    for (const Expect& e : checks) {
        SCOPED_TRACE("call at " + std::to_string(e.at));
        // at() turns a recording shorter than expected into a thrown exception instead of a read
        // past the end.
        const Call& c = server.calls.at(e.at);
        EXPECT_EQ(c.op, e.op);
        EXPECT_EQ(c.kind, e.kind);
        EXPECT_EQ(c.args, e.args);
    }
}

// Every object a call is made on was handed out by the call just before
// it and serves no other call: no chain reuses an object of another.
void ExpectFreshObjects(const RecordingServer& server) {
    // Counts how often each object id is a call's target. at() throws for any id at or beyond this
    // size.
    std::vector<int> uses(server.calls.size() + 2, 0);
    for (std::size_t i = 0; i < server.calls.size(); ++i) {
        const Call& c = server.calls[i];
        // A call whose target is 0 is left out of the freshness check.
        if (c.target == 0) continue;
        SCOPED_TRACE("call " + std::to_string(i) + " (" + NameOf(c.op) + ")");
        // A call with a target can't be first, because no earlier call handed its object out. A
        // failed ASSERT returns from this helper.
        ASSERT_GT(i, 0u);
        EXPECT_EQ(server.calls[i - 1].result, c.target);
        // A second use of the same object makes the count 2 and fails here, naming the call.
        EXPECT_EQ(++uses.at(std::size_t(c.target)), 1);
    }
}

TEST(ExcelExportCalls, EveryChainFetchesFreshObjects) {
    RecordingServer sheets;
    // 513 columns give three worksheets (256, 256 and 1 column). The 131073 rows below are 2 ×
    // 65536 + 1, which gives three workbooks.
    ExportGridToExcel(FuncGrid(2, 513), "t", "/tmp/t.xls", Driving(sheets));
    ExpectFreshObjects(sheets);
    RecordingServer books;
    ExportGridToExcel(FuncGrid(131073, 1), "t", "/tmp/t.xls", Driving(books));
    ExpectFreshObjects(books);
    // Each workbook is added, then filled worksheet by worksheet, one Value each.
    EXPECT_EQ(ArgsOf(books, Op::Range_Value), (std::vector<std::string>{"65536x1", "65536x1", "65536x1"}));
    // Workbooks are addressed by their own index, from 1 up to 3.
    EXPECT_EQ(ArgsOf(books, Op::Application_WorkbooksItem).front(), "1");
    EXPECT_EQ(ArgsOf(books, Op::Application_WorkbooksItem).back(), "3");
}

// One split case: the grid's size, the worksheets per workbook and the workbooks expected, each
// block's size as rows x cols, and the block's bottom-right cell.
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
    ExportGridToExcel(FuncGrid(s.rows, s.cols, [](std::size_t, std::size_t) { return std::string("x"); }), "b",
                      "/tmp/b.xls", Driving(server));
    // Each workbook is added once and needs one Worksheets_Add fewer than the worksheets it holds.
    const auto adds = ArgsOf(server, Op::Workbooks_Add);
    EXPECT_EQ(adds.size(), s.books);
    EXPECT_EQ(ArgsOf(server, Op::Worksheets_Add).size(), s.books * (s.sheets - 1));
    const auto values = ArgsOf(server, Op::Range_Value);
    ASSERT_EQ(values.size(), s.books * s.sheets);
    for (const auto& v : values) EXPECT_EQ(v, s.block);
    // Every range taken, both for formatting and for values, covers the same A1 to lastCell block.
    for (const auto& r : ArgsOf(server, Op::Worksheet_Range)) EXPECT_EQ(r, "A1|" + s.lastCell);
    // Worksheet j is named the base name followed by j, in every workbook.
    const auto names = ArgsOf(server, Op::Worksheet_Name);
    ASSERT_EQ(names.size(), s.books * s.sheets);
    // k % sheets + 1 restarts the numbering in each workbook. With one worksheet and two
    // workbooks, both names are b1.
    for (std::size_t k = 0; k < names.size(); ++k) EXPECT_EQ(names[k], "b" + std::to_string(k % s.sheets + 1));
}

// A block is min(cols, 256) wide and min(rows, 65536) tall. For example, 257 columns give two
// worksheets of 2x256 blocks ending at IV2, and 65537 rows give two workbooks of 65536x2 blocks
// ending at B65536. AN500 is column 40, row 500.
INSTANTIATE_TEST_SUITE_P(Cases, ExcelExportSplit,
                         ::testing::Values(Split{1, 1, 1, 1, "1x1", "A1"}, Split{40, 500, 1, 1, "500x40", "AN500"},
                                           Split{256, 2, 1, 1, "2x256", "IV2"}, Split{257, 2, 2, 1, "2x256", "IV2"},
                                           Split{512, 1, 2, 1, "1x256", "IV1"}, Split{513, 1, 3, 1, "1x256", "IV1"},
                                           Split{1, 65536, 1, 1, "65536x1", "A65536"},
                                           Split{2, 65537, 1, 2, "65536x2", "B65536"},
                                           Split{1, 131072, 1, 2, "65536x1", "A65536"},
                                           Split{1, 131073, 1, 3, "65536x1", "A65536"}));

TEST(ExcelExportBlocks, LongTextsGoInPiecesOfRowsThatCoverTheWorksheetInOrder) {
    // 3,000 rows of two 1,000-character texts: 6 million characters, more
    // than one piece takes. The pieces follow one another, row ranges joined
    // end to end, each cell where the grid has it.
    const auto text = [](std::size_t row, std::size_t col) {
        // A thousand copies of a letter picked by (row + col) % 26, then the row number, so each
        // cell's text differs by row and column.
        return std::string(1000, static_cast<char>('a' + (row + col) % 26)) + std::to_string(row);
    };
    RecordingServer server;
    ExportGridToExcel(FuncGrid(3000, 2, text), "t", "/tmp/t.xls", Driving(server));
    const auto ranges = ArgsOf(server, Op::Worksheet_Range);
    // The first range is the whole block's (selected to format it as text).
    ASSERT_GE(ranges.size(), 3u);
    // The first range is the whole worksheet block. Each later range carries one piece of values.
    EXPECT_EQ(ranges.front(), "A1|B3000");
    // One block is recorded per piece, matching the ranges after the first.
    ASSERT_EQ(server.blocks.size(), ranges.size() - 1);
    std::size_t next = 1;
    for (std::size_t k = 0; k < server.blocks.size(); ++k) {
        const RecordedBlock& b = server.blocks[k];
        // next is the 1-based worksheet row where this piece starts. The piece must start there
        // and end rows - 1 below it.
        EXPECT_EQ(ranges[k + 1], "A" + std::to_string(next) + "|B" + std::to_string(next + b.rows - 1));
        ASSERT_EQ(b.cols, 2u);
        for (std::size_t r = 1; r <= b.rows; ++r)
            for (std::size_t c = 1; c <= 2; ++c) {
                // r and c are 1-based inside the block, so the 0-based grid row is next + r - 2
                // and the grid column is c - 1. In the first piece, r = 1 reads grid row 0.
                const std::string want = text(next + r - 2, c - 1);
                // Widening each char to char16_t gives the expected text because these texts are
                // ASCII.
                ASSERT_EQ(b.At(r, c), std::u16string(want.begin(), want.end())) << "row " << next + r - 1;
            }
        next += b.rows;
    }
    // Ending at 3001 shows the pieces cover rows 1 to 3000 with no gap and no overlap.
    EXPECT_EQ(next, 3001u);
}

TEST(ExcelExportBlocks, ColumnBeyondTheGridStaysEmptyInTheLastWorksheet) {
    RecordingServer server;
    ExportGridToExcel(FuncGrid(2, 257), "t", "/tmp/t.xls", Driving(server));
    ASSERT_EQ(server.blocks.size(), 2u);
    const RecordedBlock& first = server.blocks[0];
    const RecordedBlock& second = server.blocks[1];
    // At takes 1-based worksheet coordinates, while Default16 takes the 0-based grid cell.
    EXPECT_EQ(first.At(1, 1), FuncGrid::Default16(0, 0));
    EXPECT_EQ(first.At(2, 256), FuncGrid::Default16(1, 255));
    // Grid column 256 lands in column A of worksheet 2, then 255 empty columns.
    EXPECT_EQ(second.At(1, 1), FuncGrid::Default16(0, 256));
    EXPECT_EQ(second.At(2, 1), FuncGrid::Default16(1, 256));
    for (std::size_t c = 2; c <= 256; ++c) {
        // An empty cell has no value at all, which is not the same as an empty string.
        EXPECT_FALSE(second.At(1, c).has_value()) << c;
        EXPECT_FALSE(second.At(2, c).has_value()) << c;
    }
}

TEST(ExcelExportBlocks, RowBeyondTheGridStaysEmptyInTheLastWorkbook) {
    RecordingServer server;
    // The folder name contains a dot, to check where the number is placed.
    ExportGridToExcel(FuncGrid(65537, 2), "t", "/home/u/my.data/users.xls", Driving(server));
    ASSERT_EQ(server.blocks.size(), 2u);
    const RecordedBlock& first = server.blocks[0];
    const RecordedBlock& second = server.blocks[1];
    // Worksheet row 65536 of the first workbook is grid row 65535, and grid row 65536 opens the
    // second workbook.
    EXPECT_EQ(first.At(65536, 2), FuncGrid::Default16(65535, 1));
    EXPECT_EQ(second.At(1, 1), FuncGrid::Default16(65536, 0));
    EXPECT_EQ(second.At(1, 2), FuncGrid::Default16(65536, 1));
    // Sampled rows after the grid's last row stay empty across the whole 65536-row block.
    for (std::size_t r : {2u, 3u, 40000u, 65536u})
        for (std::size_t c : {1u, 2u}) EXPECT_FALSE(second.At(r, c).has_value()) << r << "," << c;
    // The number goes into the file's own name, never into a folder's.
    EXPECT_EQ(ArgsOf(server, Op::Workbook_SaveAs),
              (std::vector<std::string>{"/home/u/my.data/users1.xls", "/home/u/my.data/users2.xls"}));
}

TEST(ExcelExportBlocks, EveryValueGoesOverAsTheGridsText) {
    // Texts that look like a number with leading zeros, a date, an exponent, a formula, an empty
    // cell, padded spaces and a boolean must each arrive unchanged.
    const std::vector<std::string> texts = {"001", "01.02.2003", "1E5", "=1+1", "", " 7 ", "TRUE"};
    RecordingServer server;
    ExportGridToExcel(FuncGrid(1, texts.size(), [&](std::size_t, std::size_t c) { return texts[c]; }), "t",
                      "/tmp/t.xls", Driving(server));
    ASSERT_EQ(server.blocks.size(), 1u);
    for (std::size_t c = 0; c < texts.size(); ++c)
        EXPECT_EQ(server.blocks[0].At(1, c + 1), std::u16string(texts[c].begin(), texts[c].end()));
    // The whole block is formatted as text before its values arrive.
    const auto n = Ops(server);
    // Comparing the iterators compares the positions of the first format call and the first value
    // call.
    const auto format = std::find(n.begin(), n.end(), Op::Range_NumberFormat);
    const auto value = std::find(n.begin(), n.end(), Op::Range_Value);
    EXPECT_LT(format, value);
}

TEST(ExcelExportBlocks, WindowsCyrillicBecomesUtf16) {
    RecordingServer server;
    // "Привет" in Windows-1251, and the two letters outside the Cyrillic block.
    ExportGridToExcel(FuncGrid(1, 1, [](std::size_t, std::size_t) { return std::string("\xCF\xF0\xE8\xE2\xE5\xF2\xA8\xB9"); }),
                      "t", "/tmp/t.xls", Driving(server));
    // Eight input bytes become eight UTF-16 units, so this is a real conversion and not the
    // widening the ASCII tests rely on.
    EXPECT_EQ(server.blocks.at(0).At(1, 1), std::u16string(u"Привет\u0401\u2116"));
}

TEST(ExcelExportPaths, OneWorkbookKeepsThePathEvenWithoutExtension) {
    RecordingServer server;
    // 65536 rows fit in one workbook, so the path is kept as given, with no number and no
    // extension added.
    ExportGridToExcel(FuncGrid(65536, 1), "t", "/tmp/my.dir/out", Driving(server));
    EXPECT_EQ(ArgsOf(server, Op::Workbook_SaveAs), std::vector<std::string>{"/tmp/my.dir/out"});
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
    // The number goes before the file name's first dot after its first character, so users.tar.gz
    // becomes users12.tar.gz and .hidden becomes .hidden2. A name with no dot, or an empty name as
    // in /tmp/dir/, gets the number at its end.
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
    // Columns are letters counting from 1 with no zero digit: 27 is AA, 702 = 26 × 26 + 26 is ZZ,
    // and 256 = 9 × 26 + 22 is IV.
    for (const Case& c : cases) EXPECT_EQ(CellName(c.row, c.col), c.name) << c.row << "," << c.col;
    // Row 0 and column 0 are both rejected.
    EXPECT_THROW(CellName(0, 1), std::invalid_argument);
    EXPECT_THROW(CellName(1, 0), std::invalid_argument);
}

TEST(ExcelExportFailures, FailedSaveIsReportedAfterQuitAndLaterWorkbooksAreNotSaved) {
    RecordingServer server;
    server.failAt = [](const Call& c) {
        // 131073 rows make three workbooks. Only the save of the second one fails.
        if (c.op == Op::Workbook_SaveAs && c.args == "/tmp/u2.xls") throw std::runtime_error("Cannot save the workbook \"/tmp/u2.xls\". Disk full");
    };
    try {
        ExportGridToExcel(FuncGrid(131073, 1), "u", "/tmp/u.xls", Driving(server));
        FAIL() << "a failed save must be reported";
    } catch (const std::runtime_error& e) {
        // The server's message reaches the caller word for word.
        EXPECT_STREQ(e.what(), "Cannot save the workbook \"/tmp/u2.xls\". Disk full");
    }
    // The first workbook was saved before the failure, and no later workbook is saved after it.
    EXPECT_EQ(ArgsOf(server, Op::Workbook_SaveAs), std::vector<std::string>{"/tmp/u1.xls"});
    ASSERT_FALSE(server.calls.empty());
    EXPECT_EQ(server.calls.back().op, Op::Application_Quit);
}

TEST(ExcelExportFailures, RefusedCallStopsTheExportAndTheServerStillQuits) {
    RecordingServer server;
    server.failAt = [](const Call& c) {
        // 300 columns give two worksheets. Naming the second one fails before any of its values
        // are put.
        if (c.op == Op::Worksheet_Name && c.args == "t2") throw std::runtime_error("name refused");
    };
    EXPECT_THROW(ExportGridToExcel(FuncGrid(2, 300), "t", "/tmp/t.xls", Driving(server)), std::runtime_error);
    const auto n = Ops(server);
    EXPECT_EQ(std::count(n.begin(), n.end(), Op::Range_Value), 1);  // worksheet 1 only
    EXPECT_EQ(std::count(n.begin(), n.end(), Op::Workbook_SaveAs), 0);
    EXPECT_EQ(n.back(), Op::Application_Quit);
}

TEST(ExcelExportFailures, ErrorOfTheCleanUpReachesTheCaller) {
    RecordingServer server;
    server.failAt = [](const Call& c) {
        if (c.op == Op::Application_Quit) throw std::runtime_error("quit failed");
    };
    EXPECT_THROW(ExportGridToExcel(FuncGrid(1, 1), "t", "/tmp/t.xls", Driving(server)), std::runtime_error);
    // The save succeeded, yet a failure of the quit after it still throws.
    EXPECT_EQ(ArgsOf(server, Op::Workbook_SaveAs).size(), 1u);
}

// Each step as text: steps done of all, then what the step was.
std::vector<std::string> StepsOf(const GridSource& grid, const std::string& path) {
    RecordingServer server;
    ExcelExportOptions options = Driving(server);
    std::vector<std::string> steps;
    // The callback holds steps by reference, so it must not outlive this call.
    options.Steps = [&](const ExcelExportStep& step) {
        std::string text = std::to_string(step.done) + "/" + std::to_string(step.total) + " ";
        if (step.kind == ExcelExportStep::Kind::WorksheetFilled)
            text += "worksheet " + std::to_string(step.worksheet) + " of workbook " + std::to_string(step.workbook);
        else
            text += "workbook " + std::to_string(step.workbook) + " saved " + step.path + " " +
                    std::to_string(step.rows) + "x" + std::to_string(step.cols);
        steps.push_back(text);
    };
    ExportGridToExcel(grid, "p", path, options);
    return steps;
}

TEST(ExcelExportProgress, EveryWorksheetFilledThenEveryWorkbookSaved) {
    // 3x257 fills two worksheets and saves one workbook, so there are 3 steps. 65537x2 fills one
    // worksheet in each of two workbooks and saves both, so there are 4. All filling comes before
    // any saving, and a saved step gives the grid rows that workbook holds, such as 1x2 for the
    // last one.
    EXPECT_EQ(StepsOf(FuncGrid(3, 257), "/tmp/w.xls"),
              (std::vector<std::string>{"1/3 worksheet 1 of workbook 1", "2/3 worksheet 2 of workbook 1",
                                        "3/3 workbook 1 saved /tmp/w.xls 3x257"}));
    // The last workbook holds the grid's rows left over.
    EXPECT_EQ(StepsOf(FuncGrid(65537, 2), "/tmp/r.xls"),
              (std::vector<std::string>{"1/4 worksheet 1 of workbook 1", "2/4 worksheet 1 of workbook 2",
                                        "3/4 workbook 1 saved /tmp/r1.xls 65536x2",
                                        "4/4 workbook 2 saved /tmp/r2.xls 1x2"}));
}

TEST(ExcelExportCutCells, LongerThan32767CharactersAreCutAndCounted) {
    const std::vector<std::size_t> lengths = {32766, 32767, 32768, 40000, 5};
    RecordingServer server;
    const auto outcome = ExportGridToExcel(
        FuncGrid(1, lengths.size(), [&](std::size_t, std::size_t c) { return std::string(lengths[c], 'a' + char(c)); }),
        "t", "/tmp/t.xls", Driving(server));
    // Only 32768 and 40000 go past 32767, so two cells are counted as cut.
    EXPECT_EQ(outcome.CutCells, 2u);
    const RecordedBlock& b = server.blocks.at(0);
    const std::size_t kept[] = {32766, 32767, 32767, 32767, 5};
    for (std::size_t c = 0; c < lengths.size(); ++c) {
        ASSERT_TRUE(b.At(1, c + 1).has_value());
        EXPECT_EQ(b.At(1, c + 1)->size(), kept[c]) << c;
        // The kept text is still that column's own letter.
        EXPECT_EQ(b.At(1, c + 1)->back(), char16_t(u'a' + c));
    }
}

// A grid in Unicode mode: UTF-8 texts go in as their UTF-16 units; a long one
// is cut to the units a cell holds, never within a pair of surrogates.
TEST(ExcelExportCutCells, Utf8GridTextsAsTheirUnits) {
    // 32766 units plus one emoji, which is a surrogate pair, make 32768 units. Cutting to 32767
    // would split the pair, so the whole pair is dropped and 32766 units stay.
    std::string cutAtPair(32766, 'a');
    cutAtPair += "😀";
    // The third text is 32767 units plus one more, so it is cut back to exactly 32767.
    const std::vector<std::string> texts = {"日本 Café № 5", cutAtPair, std::string(32767, 'x') + "日"};
    RecordingServer server;
    FuncGrid grid(1, texts.size(), [&](std::size_t, std::size_t c) { return texts[c]; });
    // InUtf8 sets the grid's Unicode mode, so its texts are read as UTF-8.
    const auto outcome = ExportGridToExcel(grid.InUtf8(), "t", "/tmp/t.xls", Driving(server));
    EXPECT_EQ(outcome.CutCells, 2u);
    const RecordedBlock& b = server.blocks.at(0);
    EXPECT_EQ(b.At(1, 1), std::u16string(u"日本 Café № 5"));
    EXPECT_EQ(b.At(1, 2), std::u16string(32766, u'a'));
    EXPECT_EQ(b.At(1, 3), std::u16string(32767, u'x'));
}

TEST(ExcelExportCutCells, MessageSaysHowMany) {
    // A position of 0 means the message starts with the count, in the singular for one cell and
    // the plural for more.
    EXPECT_EQ(CutCellsMessage(1).find("1 cell was longer than 32767 characters"), 0u) << CutCellsMessage(1);
    EXPECT_EQ(CutCellsMessage(12).find("12 cells were longer than 32767 characters"), 0u) << CutCellsMessage(12);
}


// The reading's reports: at each worksheet's start and every 4096 rows, the
// rows counted over every worksheet; they change nothing in the workbooks.
TEST(ExcelExportRowsRead, ReportsChangeNothingWritten) {
    testsupport::ScratchDir dir;
    const FuncGrid grid(10000, 300);
    // Without a server option the export writes a real file, and the bytes of a run without
    // reports are the reference.
    ExportGridToExcel(grid, "t", dir.File("plain.xls"));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    ExcelExportOptions options;
    options.Progress = [&](const ExportProgress& p) {
        reports.emplace_back(p.Done, p.Total);
        // Returning true lets the export go on.
        return true;
    };
    ExportGridToExcel(grid, "t", dir.File("told.xls"), options);
    EXPECT_EQ(testsupport::ReadAll(dir.File("plain.xls")), testsupport::ReadAll(dir.File("told.xls")));
    // 300 columns give two worksheets of 10000 rows, so 20000 rows are counted. Reports come at 0,
    // 4096 and 8192, then at 10000 when worksheet 2 starts, then 14096 and 18192. There is no
    // report at 20000.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {
        {0, 20000}, {4096, 20000}, {8192, 20000}, {10000, 20000}, {14096, 20000}, {18192, 20000}};
    EXPECT_EQ(reports, expected);
}

// A cancel while the cells are read ends the export: no workbook saved, no
// temporary file left, the server quit; a file at the target keeps its bytes.
TEST(ExcelExportRowsRead, CancelLeavesNothingBehind) {
    struct Case {
        std::size_t rows;
        // With 140000 rows in three workbooks, the first workbook reports at 0 to 61440 (16
        // reports), its 17th report is workbook 2's start at 65536, and the 18th comes at 69632,
        // so the cancel falls in workbook 2 with nothing saved yet.
        int cancelAt;  // the report that cancels, from 1
    };
    for (const Case c : {Case{3, 1}, Case{70000, 2}, Case{140000, 18}}) {
        testsupport::ScratchDir dir;
        const std::string target = dir.File("t.xls");
        testsupport::WriteAll(target, "kept");
        int reports = 0;
        std::vector<std::string> saved;
        ExcelExportOptions options;
        // Returns false on report cancelAt, so afterwards the count equals cancelAt only if no
        // report follows the cancel.
        options.Progress = [&](const ExportProgress&) { return ++reports < c.cancelAt; };
        options.Steps = [&](const ExcelExportStep& step) {
            if (step.kind == ExcelExportStep::Kind::WorkbookSaved) saved.push_back(step.path);
        };
        EXPECT_THROW(ExportGridToExcel(FuncGrid(c.rows, 2), "t", target, options), ExportCancelled) << c.rows;
        EXPECT_EQ(reports, c.cancelAt) << c.rows;
        EXPECT_TRUE(saved.empty()) << c.rows;
        std::vector<std::string> left;
        // Only the target may remain: no numbered workbook and no temporary file.
        for (const auto& e : std::filesystem::directory_iterator(dir.Dir())) left.push_back(e.path().filename());
        EXPECT_EQ(left, std::vector<std::string>{"t.xls"}) << c.rows;
        EXPECT_EQ(testsupport::ReadAll(target), "kept") << c.rows;
    }
}

// Through a recording server: the cancel comes before any value is put into
// the worksheet being read, and the server still quits.
TEST(ExcelExportRowsRead, CancelStillQuitsTheServer) {
    RecordingServer server;
    ExcelExportOptions options = Driving(server);
    // The first report, which comes before any Value, cancels, so no block is recorded.
    options.Progress = [](const ExportProgress&) { return false; };
    EXPECT_THROW(ExportGridToExcel(FuncGrid(2, 2), "t", "/tmp/t.xls", options), ExportCancelled);
    EXPECT_TRUE(server.blocks.empty());
    ASSERT_FALSE(server.calls.empty());
    EXPECT_EQ(server.calls.back().op, Op::Application_Quit);
}

}  // namespace
}  // namespace qelm::exporttest
