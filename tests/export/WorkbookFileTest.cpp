// Workbooks the built-in server saves, read back with python3-xlrd: texts,
// worksheet names, the text format, long strings continued over several
// records, numbered workbooks and failed saves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>
#include <stdexcept>
#include <string>

#include "AnsiText.h"
#include "ExcelExport.h"
#include "FuncGrid.h"
#include "TestSupport.h"

namespace qelm::exporttest {
namespace {

class SavedWorkbook : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveXlrd()) GTEST_SKIP() << "/usr/bin/python3 cannot import xlrd (Debian package python3-xlrd)";
    }
    ScratchDir dir;
};

// Windows-1251 text of a UTF-8 literal.
std::string Ansi(const char* utf8) { return Utf8ToAnsiExact(utf8).value(); }

TEST_F(SavedWorkbook, TextsNamesAndTheTextFormat) {
    const std::vector<std::vector<std::string>> cells = {
        {"Field", Ansi("Имя"), "001"},
        {"01.02.2003", "", Ansi("Ёлка №5")},
        {"1E5", "=1+1", "tab\there"},
    };
    const std::string path = dir.File("users.xls");
    const auto outcome = ExportGridToExcel(FuncGrid(3, 3, [&](std::size_t r, std::size_t c) { return cells[r][c]; }),
                                           Ansi("Контакты"), path);
    EXPECT_TRUE(outcome.Saved);
    EXPECT_EQ(CheckBiffStructure(dir, path), "");
    const XlsBook book = ReadWithXlrd(dir, path);
    ASSERT_EQ(book.sheets.size(), 1u);
    const XlsSheet& s = book.sheets[0];
    EXPECT_EQ(s.name, "Контакты1");
    EXPECT_EQ(s.rows, 3);
    EXPECT_EQ(s.cols, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
            const XlsCell* cell = s.Find(r, c);
            ASSERT_NE(cell, nullptr);
            const std::string expected = AnsiToUtf8(cells[r][c]);
            // An empty text leaves the cell empty, but formatted as text.
            EXPECT_EQ(cell->ctype, expected.empty() ? 6 : 1);
            EXPECT_EQ(cell->value, expected);
            EXPECT_EQ(cell->format, "@");
        }
}

TEST_F(SavedWorkbook, WorksheetsOf256ColumnsAndTheEmptyColumnsAfterTheGrid) {
    const std::string path = dir.File("wide.xls");
    ExportGridToExcel(FuncGrid(2, 257, [](std::size_t r, std::size_t c) { return std::to_string(c) + ":" + std::to_string(r); }),
                      "wide", path);
    EXPECT_EQ(CheckBiffStructure(dir, path), "");
    const XlsBook book = ReadWithXlrd(dir, path);
    ASSERT_EQ(book.sheets.size(), 2u);
    EXPECT_EQ(book.sheets[0].name, "wide1");
    EXPECT_EQ(book.sheets[1].name, "wide2");
    EXPECT_EQ(book.sheets[0].Find(1, 255)->value, "255:1");
    const XlsSheet& second = book.sheets[1];
    EXPECT_EQ(second.Find(0, 0)->value, "256:0");
    EXPECT_EQ(second.Find(1, 0)->value, "256:1");
    // The rest of the block is formatted as text and holds nothing.
    EXPECT_EQ(second.cols, 256);
    const XlsCell* last = second.Find(1, 255);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->ctype, 6);
    EXPECT_EQ(last->format, "@");
}

TEST_F(SavedWorkbook, StringsContinuedOverManyRecordsReadBackWhole) {
    // Lengths and alphabets that make strings start, split and end at every
    // kind of place in the SST and its CONTINUE records: one byte per
    // character for Latin texts, two for Cyrillic ones.
    const auto text = [](std::size_t r, std::size_t) {
        const std::size_t len = (r * 37) % 700 + (r % 5 == 0 ? 3000 : 0);
        std::string s;
        for (std::size_t i = 0; i < len; ++i)
            s += (r % 3 == 0) ? char(0xC0 + (i + r) % 64) : char('a' + (i + r) % 26);
        return s + "#" + std::to_string(r);
    };
    const std::string path = dir.File("sst.xls");
    ExportGridToExcel(FuncGrid(600, 1, text), "s", path);
    EXPECT_EQ(CheckBiffStructure(dir, path), "");
    const XlsBook book = ReadWithXlrd(dir, path);
    ASSERT_EQ(book.sheets.size(), 1u);
    for (int r = 0; r < 600; ++r) {
        const XlsCell* cell = book.sheets[0].Find(r, 0);
        ASSERT_NE(cell, nullptr) << r;
        ASSERT_EQ(cell->value, AnsiToUtf8(text(std::size_t(r), 0))) << r;
    }
}

TEST_F(SavedWorkbook, LongCellsKeep32767Characters) {
    const auto text = [](std::size_t, std::size_t c) {
        switch (c) {
            case 0: return std::string(32767, 'x');
            case 1: return std::string(32767, '\xE6');  // ж: two bytes each in the workbook
            default: return std::string(40000, '\xFF') + "tail";  // я, cut
        }
    };
    const std::string path = dir.File("long.xls");
    const auto outcome = ExportGridToExcel(FuncGrid(1, 3, text), "l", path);
    EXPECT_EQ(outcome.CutCells, 1u);
    EXPECT_EQ(CheckBiffStructure(dir, path), "");
    const XlsBook book = ReadWithXlrd(dir, path);
    const XlsSheet& s = book.sheets.at(0);
    EXPECT_EQ(s.Find(0, 0)->value, std::string(32767, 'x'));
    EXPECT_EQ(s.Find(0, 1)->value, AnsiToUtf8(std::string(32767, '\xE6')));
    EXPECT_EQ(s.Find(0, 2)->value, AnsiToUtf8(std::string(32767, '\xFF')));
}

TEST_F(SavedWorkbook, MoreThan65536RowsGiveNumberedWorkbooks) {
    std::filesystem::create_directory(dir.File("my.data"));
    const std::string path = dir.File("my.data/rows.xls");
    ExportGridToExcel(FuncGrid(65537, 1, [](std::size_t r, std::size_t) { return std::to_string(r); }), "rows", path);
    EXPECT_FALSE(std::filesystem::exists(path));
    const XlsBook first = ReadWithXlrd(dir, dir.File("my.data/rows1.xls"));
    const XlsBook second = ReadWithXlrd(dir, dir.File("my.data/rows2.xls"));
    EXPECT_EQ(first.sheets.at(0).name, "rows1");
    EXPECT_EQ(first.sheets[0].rows, 65536);
    EXPECT_EQ(first.sheets[0].Find(65535, 0)->value, "65535");
    const XlsSheet& s = second.sheets.at(0);
    EXPECT_EQ(s.name, "rows1");
    EXPECT_EQ(s.Find(0, 0)->value, "65536");
    EXPECT_EQ(s.Find(0, 0)->format, "@");
    // Grid row 65536 is the last: below it the block is empty text cells.
    EXPECT_EQ(s.rows, 65536);
    EXPECT_EQ(s.Find(65535, 0)->ctype, 6);
}

// A save that fails (here: a folder has taken the second workbook's name
// after the workbooks were filled) is reported with the path; the workbook
// saved before it stays, the later one is never saved, and no temporary
// file is left behind.
TEST_F(SavedWorkbook, FailedSaveNamesThePathAndKeepsEarlierWorkbooks) {
    ExcelExportOptions options;
    options.Steps = [&](const ExcelExportStep& step) {
        if (step.kind == ExcelExportStep::Kind::WorksheetFilled && step.workbook == 3)
            std::filesystem::create_directory(dir.File("out2.xls"));
    };
    try {
        ExportGridToExcel(FuncGrid(131073, 1, [](std::size_t r, std::size_t) { return std::to_string(r); }), "o",
                          dir.File("out.xls"), options);
        FAIL() << "a failed save must be reported";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write to \"" + dir.File("out2.xls") + "\": it is not a regular file.");
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Dir())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"out1.xls", "out2.xls"}));
    EXPECT_EQ(ReadWithXlrd(dir, dir.File("out1.xls")).sheets.at(0).Find(1, 0)->value, "1");
}

}  // namespace
}  // namespace qelm::exporttest
