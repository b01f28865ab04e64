#include "XlsxWorkbook.h"

#include <array>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace qelm {

namespace {

constexpr std::string_view XmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

constexpr std::string_view ContentTypesHead =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
constexpr std::string_view SheetContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";

constexpr std::string_view PackageRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";

constexpr std::string_view WorkbookHead =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
constexpr std::string_view WorkbookRelsHead =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";

// The cell formats in the order of XlsxWorkbook::Style: general, the date
// format (the first custom number format is 164), bold, text (built-in 49).
constexpr std::string_view Styles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd hh:mm:ss\"/></numFmts>"
    "<fonts count=\"2\">"
    "<font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
    "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"4\">"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "</cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

// The width Excel gives a column of the default font (8.43 characters and
// its padding); a column element needs one, or the column is hidden.
constexpr std::string_view DefaultColumnWidth = "9.140625";

// What each byte needs in a text: 0 nothing, 1 an entity or an escape, 2 an
// underscore (an escape only before "xHHHH_"), 3 a lead byte of U+FFFE or
// U+FFFF (which XML cannot carry).
constexpr std::array<std::uint8_t, 256> TextClasses = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[std::size_t(c)] = c == '\t' || c == '\n' ? 0 : 1;
    t['&'] = t['<'] = t['>'] = 1;
    t['_'] = 2;
    t[0xEF] = 3;
    return t;
}();

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

void AppendEscape(std::string& out, unsigned code) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    const char text[] = {'_', 'x', Hex[(code >> 12) & 15], Hex[(code >> 8) & 15], Hex[(code >> 4) & 15], Hex[code & 15],
                         '_'};
    out.append(text, sizeof text);
}

// An attribute value: the name of a sheet (controls are never in one).
void AppendAttribute(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
}

template <typename T>
void AppendNumber(std::string& out, T value) {
    char buf[32];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

}  // namespace

void AppendXlsxText(std::string& out, std::string_view text) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::uint8_t cls = TextClasses[b];
        if (cls == 0) continue;
        if (cls == 2 && !(i + 6 < text.size() && text[i + 1] == 'x' && IsHex(text[i + 2]) && IsHex(text[i + 3]) &&
                          IsHex(text[i + 4]) && IsHex(text[i + 5]) && text[i + 6] == '_'))
            continue;
        if (cls == 3 && !(i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                          (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE))
            continue;
        out.append(text, from, i - from);
        switch (b) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '_': AppendEscape(out, '_'); break;
            case 0xEF:
                AppendEscape(out, 0xFFFE + (static_cast<unsigned char>(text[i + 2]) & 1));
                i += 2;
                break;
            default: AppendEscape(out, b); break;  // CR and the other controls
        }
        from = i + 1;
    }
    out.append(text, from, text.size() - from);
}

XlsxWorkbook::XlsxWorkbook(const std::string& path, const OutputOptions& output, const XlsxWorkbookOptions& options)
    : file_(path, output), zip_(file_, options.Zip64From), pipeline_(zip_, options.Threads, options.ChunkBytes) {}

void XlsxWorkbook::BeginSheet(const std::string& name, std::uint32_t textColumns) {
    if (sheetOpen_) throw std::logic_error("a worksheet begins before the last one ended");
    sheets_.push_back(name);
    sheetOpen_ = true;
    pipeline_.BeginPart("xl/worksheets/sheet" + std::to_string(sheets_.size()) + ".xml");
    std::string& out = pipeline_.Buffer();
    out += XmlDeclaration;
    out += "<worksheet xmlns=\"";
    out += MainNs;
    out += "\" xmlns:r=\"";
    out += RelNs;
    out += "\">";
    if (textColumns > 0) {
        out += "<cols><col min=\"1\" max=\"";
        AppendNumber(out, textColumns);
        out += "\" width=\"";
        out += DefaultColumnWidth;
        out += "\" style=\"3\"/></cols>";
    }
    out += "<sheetData>";
    pipeline_.Written();
}

namespace {

// The longest cell head: a row's start and a cell with its reference, its
// style and its type (a text's own head included), with room to spare.
constexpr std::size_t CellHeadRoom = 96;

char* Put(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// "A", ..., "Z", "AA", ...: a column's letters.
char* PutColumnName(char* p, std::uint32_t col) {
    char letters[4];
    std::size_t n = 0;
    for (std::uint32_t c = col + 1; c > 0; c = (c - 1) / 26) letters[n++] = static_cast<char>('A' + (c - 1) % 26);
    while (n > 0) *p++ = letters[--n];
    return p;
}

}  // namespace

// A cell's head is made in a buffer on the stack and appended once: most
// cells are a few bytes, and appending piece by piece costs more than the
// bytes themselves.
char* XlsxWorkbook::OpenCell(char* p, std::uint32_t col, Style style, std::string_view rest) {
    char* const end = p + CellHeadRoom;
    if (!rowOpen_) {
        p = Put(p, "<row r=\"");
        p = std::to_chars(p, end, row_ + 1).ptr;
        p = Put(p, "\">");
        rowOpen_ = true;
    }
    p = Put(p, "<c");
    if (col != nextCol_) {
        p = Put(p, " r=\"");
        p = PutColumnName(p, col);
        p = std::to_chars(p, end, row_ + 1).ptr;
        *p++ = '"';
    }
    nextCol_ = col + 1;
    if (style != Style::General) {
        p = Put(p, " s=\"");
        *p++ = static_cast<char>('0' + static_cast<int>(style));
        *p++ = '"';
    }
    p = Put(p, rest);
    *p++ = '>';
    return p;
}

void XlsxWorkbook::Number(std::uint32_t col, std::int64_t value, Style style) {
    char buf[CellHeadRoom + 48];
    char* p = OpenCell(buf, col, style, "><v");
    p = std::to_chars(p, buf + sizeof buf, value).ptr;
    p = Put(p, "</v></c>");
    pipeline_.Buffer().append(buf, static_cast<std::size_t>(p - buf));
}

void XlsxWorkbook::Number(std::uint32_t col, double value, Style style) {
    char buf[CellHeadRoom + 48];
    char* p = OpenCell(buf, col, style, "><v");
    p = std::to_chars(p, buf + sizeof buf, value).ptr;  // the shortest text that reads back as `value`
    p = Put(p, "</v></c>");
    pipeline_.Buffer().append(buf, static_cast<std::size_t>(p - buf));
}

void XlsxWorkbook::Text(std::uint32_t col, std::string_view utf8, Style style) {
    if (utf8.empty()) return;
    // Spaces, tabs and line breaks at either end are part of the text.
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    char buf[CellHeadRoom];
    char* p = OpenCell(buf, col, style,
                       isSpace(utf8.front()) || isSpace(utf8.back()) ? " t=\"inlineStr\"><is><t xml:space=\"preserve\""
                                                                     : " t=\"inlineStr\"><is><t");
    std::string& out = pipeline_.Buffer();
    out.append(buf, static_cast<std::size_t>(p - buf));
    AppendXlsxText(out, utf8);
    out += "</t></is></c>";
    // A long text may fill a chunk on its own.
    pipeline_.Written();
}

void XlsxWorkbook::EndRow() {
    if (rowOpen_) pipeline_.Buffer() += "</row>";
    rowOpen_ = false;
    pipeline_.Written();
}

void XlsxWorkbook::EndSheet() {
    if (!sheetOpen_) throw std::logic_error("a worksheet ends that did not begin");
    pipeline_.Buffer() += "</sheetData></worksheet>";
    pipeline_.EndPart();
    sheetOpen_ = false;
}

void XlsxWorkbook::FixedParts() {
    // A workbook has at least one worksheet.
    if (sheets_.empty()) {
        BeginSheet("Sheet1");
        EndSheet();
    }
    // Each part: its fixed text, with a line per worksheet where it lists
    // them (the buffer fetched afresh after each line, which may send it off).
    const auto part = [&](std::string name, std::string_view head, const auto& line, std::string_view tail) {
        pipeline_.BeginPart(std::move(name));
        pipeline_.Buffer() += XmlDeclaration;
        pipeline_.Buffer() += head;
        for (std::size_t i = 0; i < sheets_.size(); ++i) {
            line(pipeline_.Buffer(), i);
            pipeline_.Written();
        }
        pipeline_.Buffer() += tail;
        pipeline_.EndPart();
    };
    const auto none = [](std::string&, std::size_t) {};
    part("[Content_Types].xml", ContentTypesHead,
         [](std::string& out, std::size_t i) {
             out += "<Override PartName=\"/xl/worksheets/sheet";
             AppendNumber(out, i + 1);
             out += ".xml\" ContentType=\"";
             out += SheetContentType;
             out += "\"/>";
         },
         "</Types>");
    part("_rels/.rels", PackageRels, none, {});
    part("xl/workbook.xml", WorkbookHead,
         [&](std::string& out, std::size_t i) {
             out += "<sheet name=\"";
             AppendAttribute(out, sheets_[i]);
             out += "\" sheetId=\"";
             AppendNumber(out, i + 1);
             out += "\" r:id=\"rId";
             AppendNumber(out, i + 1);
             out += "\"/>";
         },
         "</sheets></workbook>");
    // The worksheets are rId1.., the styles the one after them.
    const std::string stylesRel = "<Relationship Id=\"rId" + std::to_string(sheets_.size() + 1) + "\" Type=\"" +
                                  std::string(RelNs) + "/styles\" Target=\"styles.xml\"/></Relationships>";
    part("xl/_rels/workbook.xml.rels", WorkbookRelsHead,
         [](std::string& out, std::size_t i) {
             out += "<Relationship Id=\"rId";
             AppendNumber(out, i + 1);
             out += "\" Type=\"";
             out += RelNs;
             out += "/worksheet\" Target=\"worksheets/sheet";
             AppendNumber(out, i + 1);
             out += ".xml\"/>";
         },
         stylesRel);
    part("xl/styles.xml", Styles, none, {});
}

void XlsxWorkbook::Commit() {
    if (sheetOpen_) EndSheet();
    FixedParts();
    pipeline_.Drain();
    zip_.Finish();
    file_.Commit();
}

}  // namespace qelm
