// The grid's xlsx export read back with openpyxl: every cell as the grid's
// text and as a text cell, the worksheets a large grid continues on, cells
// cut to what a cell holds, the refusals, and a cancel that leaves nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "ExportProgress.h"
#include "ExportReadBack.h"
#include "FuncGrid.h"
#include "GridXlsxExport.h"
#include "XlsxExport.h"

namespace qelm::exporttest {
namespace {

std::vector<std::string> FilesIn(const Workspace& ws) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(ws.Dir())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(GridXlsxExport, EveryCellIsTheGridsTextAsText) {
    if (!HaveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    Workspace ws;
    // Texts a spreadsheet would take for numbers, dates or formulas stay
    // texts; Windows-1251 becomes Unicode; an empty cell stays empty.
    const std::vector<std::string> texts = {"007", "1E5", "=1+1", "2024-01-02", "", "\xCF\xF0\xE8\xE2\xE5\xF2 \xA8",
                                            " lead", "a\"b'c<d>&"};
    const FuncGrid grid(3, texts.size(), [&](std::size_t r, std::size_t c) {
        return r == 1 ? texts[c] : FuncGrid::Default(r, c);
    });
    const GridXlsxOutcome outcome = ExportGridToXlsx(grid, "\xE7\xE0\xE4\xE0\xF7\xE8", ws.File("g.xlsx"));
    EXPECT_EQ(outcome.CutCells, 0u);
    // The workbook alone: the library's temporary files are gone.
    EXPECT_EQ(FilesIn(ws), std::vector<std::string>{"g.xlsx"});
    const std::vector<XlsxSheet> sheets = ReadXlsxWithOpenpyxl(ws, ws.File("g.xlsx"));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "задачи");
    EXPECT_EQ(outcome.Sheets, std::vector<std::string>{"задачи"});
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < texts.size(); ++c) {
            const std::string want = AnsiToUtf8(grid.Cell(r, c));
            const XlsxCell* cell = sheets[0].Find(int(r + 1), int(c + 1));
            if (want.empty()) {
                EXPECT_EQ(cell, nullptr) << r << "," << c;
                continue;
            }
            ASSERT_NE(cell, nullptr) << r << "," << c;
            EXPECT_EQ(cell->value, want);
            EXPECT_EQ(cell->type, "s") << want;
            EXPECT_EQ(cell->pyType, "str") << want;
            EXPECT_EQ(cell->format, "@") << want;
        }
}

// Past a worksheet's rows or columns the grid goes on in further worksheets
// of the same workbook: for each block of rows one per block of columns,
// the blocks' cells in place, no row repeated.
TEST(GridXlsxExport, LargeGridContinuesOnFurtherWorksheets) {
    if (!HaveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    Workspace ws;
    GridXlsxOptions options;
    options.SheetRows = 4;
    options.SheetCols = 3;
    const FuncGrid grid(9, 5);
    const GridXlsxOutcome outcome = ExportGridToXlsx(grid, "t", ws.File("t.xlsx"), options);
    const std::vector<std::string> names = {"t", "t (2)", "t (3)", "t (4)", "t (5)", "t (6)"};
    EXPECT_EQ(outcome.Sheets, names);
    const std::vector<XlsxSheet> sheets = ReadXlsxWithOpenpyxl(ws, ws.File("t.xlsx"));
    ASSERT_EQ(sheets.size(), names.size());
    std::size_t cells = 0;
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        EXPECT_EQ(sheets[s].name, names[s]);
        const std::size_t row0 = (s / 2) * 4, col0 = (s % 2) * 3;
        EXPECT_EQ(sheets[s].rows, int(std::min<std::size_t>(4, 9 - row0))) << s;
        EXPECT_EQ(sheets[s].cols, int(std::min<std::size_t>(3, 5 - col0))) << s;
        for (const XlsxCell& c : sheets[s].cells) {
            EXPECT_EQ(c.value, FuncGrid::Default(row0 + std::size_t(c.row) - 1, col0 + std::size_t(c.col) - 1));
            ++cells;
        }
    }
    EXPECT_EQ(cells, 9u * 5u);
}

TEST(GridXlsxExport, LongTextsAreCutAndCounted) {
    if (!HaveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    Workspace ws;
    const std::vector<std::size_t> lengths = {32767, 32768, 40000};
    const GridXlsxOutcome outcome = ExportGridToXlsx(
        FuncGrid(1, lengths.size(), [&](std::size_t, std::size_t c) { return std::string(lengths[c], '\xE0'); }), "t",
        ws.File("t.xlsx"));
    EXPECT_EQ(outcome.CutCells, 2u);
    const std::vector<XlsxSheet> sheets = ReadXlsxWithOpenpyxl(ws, ws.File("t.xlsx"));
    ASSERT_EQ(sheets.size(), 1u);
    for (std::size_t c = 0; c < lengths.size(); ++c) {
        const XlsxCell* cell = sheets[0].Find(1, int(c + 1));
        ASSERT_NE(cell, nullptr);
        std::string want;
        for (std::size_t k = 0; k < 32767; ++k) want += "а";
        EXPECT_EQ(cell->value, want) << c;
    }
}

// A grid in Unicode mode: its UTF-8 texts as they are, characters the code
// page lacks included; a long one cut to the UTF-16 units a cell holds,
// never within a pair of surrogates.
TEST(GridXlsxExport, Utf8GridTextsAsTheyAre) {
    if (!HaveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    Workspace ws;
    std::string longText(32766, 'a');
    longText += "😀b";  // the pair would end past the limit
    const std::vector<std::string> texts = {"日本 Café № 5", "Иванов", "", longText, std::string(32767, 'x')};
    FuncGrid grid(1, texts.size(), [&](std::size_t, std::size_t c) { return texts[c]; });
    const GridXlsxOutcome outcome = ExportGridToXlsx(grid.InUtf8(), "t", ws.File("u.xlsx"));
    EXPECT_EQ(outcome.CutCells, 1u);
    const std::vector<XlsxSheet> sheets = ReadXlsxWithOpenpyxl(ws, ws.File("u.xlsx"));
    ASSERT_EQ(sheets.size(), 1u);
    const std::vector<std::string> want = {texts[0], texts[1], "", std::string(32766, 'a'), texts[4]};
    for (std::size_t c = 0; c < want.size(); ++c) {
        const XlsxCell* cell = sheets[0].Find(1, int(c + 1));
        if (want[c].empty()) {
            EXPECT_EQ(cell, nullptr);
            continue;
        }
        ASSERT_NE(cell, nullptr) << c;
        EXPECT_EQ(cell->value, want[c]) << c;
    }
}

// Reports at each worksheet's start and every 4096 rows; a cancel leaves no
// file, not even the library's own temporary ones, and the target as it was.
TEST(GridXlsxExport, ReportsAndCancel) {
    Workspace ws;
    const std::string target = ws.File("t.xlsx");
    testsupport::WriteAll(target, "kept");
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    GridXlsxOptions options;
    options.SheetRows = 5000;
    options.Progress = [&](const ExportProgress& p) {
        reports.emplace_back(p.Done, p.Total);
        return reports.size() < 3;
    };
    EXPECT_THROW(ExportGridToXlsx(FuncGrid(9000, 2), "t", target, options), ExportCancelled);
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {{0, 9000}, {4096, 9000}, {5000, 9000}};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(FilesIn(ws), std::vector<std::string>{"t.xlsx"});
    EXPECT_EQ(testsupport::ReadAll(target), "kept");

    // Not cancelled: the last report says every row is written.
    reports.clear();
    options.Progress = [&](const ExportProgress& p) {
        reports.emplace_back(p.Done, p.Total);
        return true;
    };
    ExportGridToXlsx(FuncGrid(9000, 2), "t", target, options);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), (std::pair<std::uint64_t, std::uint64_t>{9000, 9000}));
    EXPECT_NE(testsupport::ReadAll(target), "kept");
}

// The database being read is never a target, through any name; nor is a
// folder; an existing file is replaced only when allowed.
TEST(GridXlsxExport, RefusedTargets) {
    Workspace ws;
    testsupport::WriteAll(ws.File("db"), "database bytes");
    std::filesystem::create_symlink(ws.File("db"), ws.File("link.xlsx"));
    std::filesystem::create_directory(ws.File("folder.xlsx"));
    struct stat st{};
    ASSERT_EQ(::stat(ws.File("db").c_str(), &st), 0);
    GridXlsxOptions options;
    options.Output.Database = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
    for (const std::string name : {"db", "link.xlsx", "folder.xlsx"})
        EXPECT_THROW(ExportGridToXlsx(FuncGrid(2, 2), "t", ws.File(name), options), std::runtime_error) << name;
    EXPECT_EQ(testsupport::ReadAll(ws.File("db")), "database bytes");
    options.Output.Overwrite = false;
    testsupport::WriteAll(ws.File("old.xlsx"), "old");
    EXPECT_THROW(ExportGridToXlsx(FuncGrid(2, 2), "t", ws.File("old.xlsx"), options), std::runtime_error);
    EXPECT_EQ(testsupport::ReadAll(ws.File("old.xlsx")), "old");
    EXPECT_EQ(FilesIn(ws), (std::vector<std::string>{"db", "folder.xlsx", "link.xlsx", "old.xlsx"}));
}


// Under a locale whose decimal separator is a comma (the window runs in the
// user's) both workbook writers still write numbers a reader takes: the
// column widths, the margins, the record numbers and the dates.
TEST(GridXlsxExport, DecimalCommaLocaleWritesReadableWorkbooks) {
    if (!HaveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    if (std::setlocale(LC_ALL, "ru_RU.UTF-8") == nullptr) GTEST_SKIP() << "no ru_RU.UTF-8 locale";
    struct Restore {
        ~Restore() { std::setlocale(LC_ALL, "C"); }
    } restore;
    Workspace ws;
    ExportGridToXlsx(FuncGrid(2, 2), "t", ws.File("grid.xlsx"));
    SchemaFixture f({"task"});
    std::vector<TableReport> reports;
    WriteAllTables(*MakeXlsxWriter(ws.File("db.xlsx"), {false, {}}), f.schemas, Records(), reports);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(ReadXlsxWithOpenpyxl(ws, ws.File("grid.xlsx")).at(0).cells.size(), 4u);
    const std::vector<XlsxSheet> db = ReadXlsxWithOpenpyxl(ws, ws.File("db.xlsx"));
    ASSERT_EQ(db.size(), 1u);
    const XlsxCell* when = db[0].Find(2, 4);
    ASSERT_NE(when, nullptr);
    EXPECT_EQ(when->pyType, "datetime");
}

}  // namespace
}  // namespace qelm::exporttest
