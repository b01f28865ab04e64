// The built-in workbook server's own rules: worksheet names as Excel
// allows them, cell references, and a server that has quit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "AnsiText.h"
#include "ExcelExport.h"
#include "FuncGrid.h"
#include "ScratchDir.h"
#include "SheetName.h"
#include "WorkbookServer.h"

namespace qelm::exporttest {
namespace {

// A name to try on a worksheet and the fragment its refusal must contain; an empty fragment means
// the name must be accepted.
struct NameCase {
    std::u16string name;
    std::string refusal;  // part of the message; empty when the name is taken
};

class SheetNames : public ::testing::TestWithParam<NameCase> {};

// Indexes are 1-based. The workbook gets a second worksheet named "Контакты" and the first one is
// renamed, so the clash cases test names against a sibling sheet.
TEST_P(SheetNames, TakenOrRefusedWithAReason) {
    const NameCase& c = GetParam();
    WorkbookServer server;
    server.Workbooks()->Add(WorksheetTemplate);
    server.Worksheets()->Add();
    server.Workbooks(1)->Worksheets(2)->SetName(u"Контакты");
    const auto rename = [&] { server.Workbooks(1)->Worksheets(1)->SetName(c.name); };
    // An accepted name ends the case here; only refused names reach the message checks below.
    if (c.refusal.empty()) {
        EXPECT_NO_THROW(rename());
        return;
    }
    try {
        rename();
        FAIL() << "the name must be refused";
    } catch (const std::runtime_error& e) {
        // Every refusal carries the common prefix, and the case's own fragment names the reason.
        EXPECT_NE(std::string(e.what()).find("Cannot name the worksheet"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
    }
}

// A name of 31 characters is accepted and one of 32 is refused. An apostrophe inside a name is
// fine, but one at either end is not. Each forbidden character is quoted in its message. Names
// clash regardless of case, and the message quotes the other sheet's name as it is spelled.
INSTANTIATE_TEST_SUITE_P(
    Cases, SheetNames,
    ::testing::Values(NameCase{u"users1", ""}, NameCase{std::u16string(31, u'ж'), ""},
                      NameCase{u"it's", ""}, NameCase{u"Sheet2", ""},
                      NameCase{std::u16string(32, u'a'), "at most 31"}, NameCase{u"", "cannot be empty"},
                      NameCase{u"a:b", "\":\""}, NameCase{u"a\\b", "\"\\\""}, NameCase{u"a/b", "\"/\""},
                      NameCase{u"a?b", "\"?\""}, NameCase{u"a*b", "\"*\""}, NameCase{u"a[b", "\"[\""},
                      NameCase{u"a]b", "\"]\""}, NameCase{u"'quoted", "apostrophe"},
                      NameCase{u"quoted'", "apostrophe"},
                      NameCase{u"КОНТАКТЫ", "another worksheet of the workbook is named \"Контакты\""},
                      NameCase{u"контакты", "another worksheet"}));

// Names need only be unique within one workbook.
TEST(SheetNames, TheSameNameInAnotherWorkbookIsFine) {
    WorkbookServer server;
    server.Workbooks()->Add(WorksheetTemplate);
    server.Workbooks()->Add(WorksheetTemplate);
    server.Workbooks(1)->Worksheets(1)->SetName(u"users1");
    EXPECT_NO_THROW(server.Workbooks(2)->Worksheets(1)->SetName(u"users1"));
    // Renaming a worksheet to its own name is no clash.
    EXPECT_NO_THROW(server.Workbooks(2)->Worksheets(1)->SetName(u"USERS1"));
}

// Each forbidden character, control character and edge apostrophe becomes '_' before the suffix is
// appended. The result is cut to 31 characters including the suffix: 32 'n' plus "1" gives 30 'n'
// and then "1".
TEST(SheetNames, TableNamesAreMadeLegalAndTheNumberKept) {
    // Names no worksheet may have become ones it may: the export writes its
    // workbook through the built-in server, which refuses any illegal name.
    const struct {
        std::string base;  // Windows-1251, as the grid's table name
        std::u16string legal;
    } cases[] = {
        {"a/b\\c[d]:e*f?g", u"a_b_c_d__e_f_g1"},
        {"'quoted'", u"_quoted_1"},
        {"\x03" "ctl\x7F", u"_ctl_1"},
        {std::string(32, 'n'), std::u16string(30, u'n') + u"1"},
        {"History", u"History1"},
        {"", u"_1"},
        {"\xCA\xEE\xED\xF2\xE0\xEA\xF2\xFB", u"Контакты1"},
    };
    const testsupport::ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(LegalSheetName(AnsiToUtf16(c.base), u"1"), c.legal);
        const std::string path = dir.File("t.xls");
        // The file from the previous case is removed, so the access check below proves that this
        // export created it.
        std::remove(path.c_str());
        EXPECT_NO_THROW(ExportGridToExcel(FuncGrid(1, 1), c.base, path));
        EXPECT_EQ(::access(path.c_str(), F_OK), 0);
    }
    // The xlsx sheets' names: the same rules, and the reserved name avoided.
    EXPECT_EQ(LegalSheetName(u"history", u""), u"history_");
    EXPECT_EQ(LegalSheetName(u"'", u""), u"_");
    // A 5-character suffix leaves room for 26 'x', making 31 in all.
    EXPECT_EQ(LegalSheetName(std::u16string(40, u'x'), u" (12)"), std::u16string(26, u'x') + u" (12)");
    const std::u16string emoji = std::u16string(29, u'e') + u"\xD83D\xDE00";  // a pair across the cut
    // A cut at 30 units would split the surrogate pair, so the whole pair is dropped: 29 'e' plus
    // "7".
    EXPECT_EQ(LegalSheetName(emoji, u"7"), std::u16string(29, u'e') + u"7");
    EXPECT_THROW(CheckSheetName(u"HISTORY", {}), std::runtime_error);
}

TEST(WorkbookServerRules, CellReferencesAndIndexes) {
    WorkbookServer server;
    server.Workbooks()->Add(WorksheetTemplate);
    auto sheet = server.Workbooks(1)->Worksheets(1);
    // References run from A1 to IV65536, and column letters may be lowercase.
    EXPECT_NO_THROW(sheet->Range(u"A1", u"IV65536"));
    EXPECT_NO_THROW(sheet->Range(u"iv1"));
    // These are rejected in order: empty, row 0, column past IV, row past 65536, digits before
    // letters, letters after the row, and four letters.
    const std::u16string bad[] = {u"", u"A0", u"IW1", u"A65537", u"1A", u"A1B", u"AAAA1"};
    for (std::size_t i = 0; i < std::size(bad); ++i) EXPECT_THROW(sheet->Range(bad[i]), std::invalid_argument) << "case " << i;
    EXPECT_THROW(server.Workbooks(2), std::out_of_range);
    EXPECT_THROW(server.Workbooks(1)->Worksheets(2), std::out_of_range);
    EXPECT_THROW(server.Workbooks(0), std::out_of_range);
    // Only WorksheetTemplate is accepted as a template.
    EXPECT_THROW(server.Workbooks()->Add(-4109), std::invalid_argument);
}

TEST(WorkbookServerRules, ValueMustFitTheRange) {
    WorkbookServer server;
    server.Workbooks()->Add(WorksheetTemplate);
    BlockArray block(2, 3);
    // A 2-by-3 block does not fit A1:B3, which is 3 rows by 2 columns, but it fits B2:D3.
    EXPECT_THROW(server.Workbooks(1)->Worksheets(1)->Range(u"A1", u"B3")->SetValue(block), std::invalid_argument);
    EXPECT_NO_THROW(server.Workbooks(1)->Worksheets(1)->Range(u"B2", u"D3")->SetValue(block));
}

TEST(WorkbookServerRules, NothingWorksAfterQuit) {
    WorkbookServer server;
    server.Workbooks()->Add(WorksheetTemplate);
    auto book = server.Workbooks(1);
    server.Quit();
    EXPECT_THROW(server.Workbooks(1), std::runtime_error);
    const testsupport::ScratchDir dir;
    // A workbook handle taken before Quit also refuses to save.
    EXPECT_THROW(book->SaveAs(dir.File("after-quit.xls")), std::runtime_error);
}

}  // namespace
}  // namespace qelm::exporttest
