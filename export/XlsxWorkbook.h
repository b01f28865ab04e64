#pragma once
// An xlsx workbook written in one pass, for both xlsx exports: worksheets
// whose XML is made cell by cell straight into the deflate pipeline (never
// held whole, never in a temporary file), then the parts that describe them
// (content types, relationships, the workbook's sheet list, the styles) as
// fixed texts with the sheets' names filled in.
//
// Cells: numbers in decimal (integers as they are, other values in the
// shortest text that reads back as the same double, by std::to_chars, so
// neither printf nor the locale is involved), texts as inline strings. Rows
// carry their number; a cell carries its reference only after a column left
// empty (a cell without one is the one after its neighbour).
//
// Memory: the pipeline's chunks, and per worksheet its name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "AtomicFile.h"
#include "DeflatePipeline.h"
#include "ZipArchive.h"

namespace qelm {

struct XlsxWorkbookOptions {
    unsigned Threads = 0;  // compressing threads; 0: one per processor, at most four
    std::size_t ChunkBytes = DeflatePipeline::DefaultChunkBytes;
    std::uint64_t Zip64From = ZipArchive::Zip64Limit;  // lower in tests: the ZIP64 forms for small sizes
};

class XlsxWorkbook {
public:
    // The cell styles of the styles part, in its order.
    enum class Style : std::uint8_t {
        General = 0,
        DateTime = 1,  // yyyy-mm-dd hh:mm:ss
        Header = 2,    // bold
        Text = 3,      // the "@" format: what is typed in stays text
    };

    // Checks the target and creates the temporary file beside it.
    XlsxWorkbook(const std::string& path, const OutputOptions& output, const XlsxWorkbookOptions& options = {});

    // A worksheet named `name` (UTF-8, legal and unique already). Its first
    // `textColumns` columns are formatted as text.
    void BeginSheet(const std::string& name, std::uint32_t textColumns = 0);
    // Row `row` (0-based) of the sheet, after the rows before it; a row
    // given no cells is left out.
    void BeginRow(std::uint32_t row) {
        row_ = row;
        nextCol_ = 0;
        rowOpen_ = false;
    }
    // Cells of the row, in increasing columns (0-based).
    void Number(std::uint32_t col, std::int64_t value, Style style = Style::General);
    void Number(std::uint32_t col, double value, Style style = Style::General);
    // UTF-8; empty leaves the cell empty. Characters XML cannot carry, CR,
    // and underscores that would read as the format's _xHHHH_ escape are
    // written as that escape.
    void Text(std::uint32_t col, std::string_view utf8, Style style = Style::General);
    void EndRow();
    void EndSheet();

    // Writes the remaining parts and the archive's directory and puts the
    // workbook in place. Without it, nothing is left behind.
    void Commit();

    const std::string& Path() const { return file_.Path(); }

private:
    // Writes at `p` the row's start if the row has none yet, then the cell's
    // start with its reference (after a column left empty), its style, then
    // `rest` (its type, or the start of what it holds) and a '>'; returns
    // the end.
    char* OpenCell(char* p, std::uint32_t col, Style style, std::string_view rest);
    void FixedParts();

    AtomicFile file_;
    ZipArchive zip_;
    DeflatePipeline pipeline_;  // after the archive it writes: stopped first
    std::vector<std::string> sheets_;
    bool sheetOpen_ = false;
    std::uint32_t row_ = 0, nextCol_ = 0;
    bool rowOpen_ = false;
};

// Appends `utf8` as the text of an XML element in the workbook format's
// escaping: & < > as entities; CR and the characters XML 1.0 cannot carry
// (controls other than TAB and LF) as _xHHHH_; an underscore that begins
// "_xHHHH_" as _x005F_, so such a literal reads back as written.
void AppendXlsxText(std::string& out, std::string_view utf8);

}  // namespace qelm
