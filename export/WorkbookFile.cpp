// Saving a workbook: the BIFF8 "Workbook" stream (the workbook globals, then
// one substream per worksheet) inside an OLE2 compound file, written with
// libgsf. Every cell the export makes is a LABELSST cell pointing into the
// shared string table; cells formatted as text use a cell XF with the
// built-in number format 49, "@".
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "AtomicFile.h"
#include "BiffWriter.h"
#include "FileError.h"
#include "Workbook.h"

namespace qelm {

namespace {

// Record identifiers.
enum : std::uint16_t {
    BofId = 0x0809,
    EofId = 0x000A,
    InterfaceHdrId = 0x00E1,
    MmsId = 0x00C1,
    InterfaceEndId = 0x00E2,
    WriteAccessId = 0x005C,
    CodePageId = 0x0042,
    DsfId = 0x0161,
    TabIdId = 0x013D,
    FnGroupCountId = 0x009C,
    WindowProtectId = 0x0019,
    ProtectId = 0x0012,
    PasswordId = 0x0013,
    Prot4RevId = 0x01AF,
    Prot4RevPassId = 0x01BC,
    BackupId = 0x0040,
    HideObjId = 0x008D,
    Window1Id = 0x003D,
    Date1904Id = 0x0022,
    CalcPrecisionId = 0x000E,
    RefreshAllId = 0x01B7,
    BookBoolId = 0x00DA,
    FontId = 0x0031,
    XfId = 0x00E0,
    StyleId = 0x0293,
    UsesElfsId = 0x0160,
    BoundSheetId = 0x0085,
    CountryId = 0x008C,
    ExtSstId = 0x00FF,
    CalcModeId = 0x000D,
    CalcCountId = 0x000C,
    RefModeId = 0x000F,
    IterationId = 0x0011,
    DeltaId = 0x0010,
    SaveRecalcId = 0x005F,
    PrintHeadersId = 0x002A,
    PrintGridlinesId = 0x002B,
    GridSetId = 0x0082,
    GutsId = 0x0080,
    DefaultRowHeightId = 0x0225,
    WsBoolId = 0x0081,
    DefColWidthId = 0x0055,
    DimensionsId = 0x0200,
    Window2Id = 0x023E,
};

// The XF table: 0 to 14 and 16 to 20 are style XFs (Normal, the outline
// levels' styles, Comma, Currency, Percent), 15 the default cell format,
// 21 the cell format of text cells.
constexpr std::uint16_t GeneralCellXf = 15;
constexpr std::uint16_t TextCellXf = 21;
constexpr std::uint16_t TextFormat = 49;  // built-in number format "@"

void Bof(BiffStream& out, std::uint16_t kind) {
    // BIFF8, build and year of the format's first release, no file history.
    out.Record(BofId, RecordData().U16(0x0600).U16(kind).U16(0x0DBB).U16(0x07CC).U32(0).U32(0x00000006));
}

void Simple16(BiffStream& out, std::uint16_t id, std::uint16_t value) { out.Record(id, RecordData().U16(value)); }

// An XF record: font, number format, type and protection, then alignment,
// borders and pattern in their default state.
RecordData Xf(std::uint16_t font, std::uint16_t format, bool style, std::uint8_t usedAttributes) {
    RecordData d;
    d.U16(font).U16(format);
    // Locked; a style XF has the style bit and parent 0xFFF, a cell XF parent 0 (Normal).
    d.U16(style ? 0xFFF5 : 0x0001);
    d.U8(0x20);  // horizontal general, vertical bottom
    d.U8(0).U8(0).U8(usedAttributes);
    d.U32(0).U32(0);
    d.U16(0x20C0);  // pattern colours: system window text and background
    return d;
}

void WriteGlobalsHead(BiffStream& out, const Workbook& book) {
    Bof(out, 0x0005);
    Simple16(out, InterfaceHdrId, 1200);
    Simple16(out, MmsId, 0);
    out.Record(InterfaceEndId, RecordData());
    RecordData access;
    access.String(u"qelmview");
    access.Vector().resize(112, 0x20);  // the user name, padded with spaces
    out.Record(WriteAccessId, access);
    Simple16(out, CodePageId, 1200);  // strings are Unicode
    Simple16(out, DsfId, 0);
    RecordData tabs;
    for (std::size_t i = 0; i < book.sheets.size() && tabs.Bytes().size() + 2 <= MaxRecordData; ++i)
        tabs.U16(std::uint16_t(i + 1));
    out.Record(TabIdId, tabs);
    Simple16(out, FnGroupCountId, 14);
    Simple16(out, WindowProtectId, 0);
    Simple16(out, ProtectId, 0);
    Simple16(out, PasswordId, 0);
    Simple16(out, Prot4RevId, 0);
    Simple16(out, Prot4RevPassId, 0);
    Simple16(out, BackupId, 0);
    Simple16(out, HideObjId, 0);
    // WINDOW1: position and size in twips, tab bar shown, the active
    // worksheet, one worksheet selected, the tab bar's share of the width.
    out.Record(Window1Id, RecordData()
                              .U16(0x0168)
                              .U16(0x001E)
                              .U16(0x3FCF)
                              .U16(0x2A4E)
                              .U16(0x0038)
                              .U16(std::uint16_t(book.activeSheet))
                              .U16(0)
                              .U16(1)
                              .U16(0x0258));
    Simple16(out, Date1904Id, 0);
    Simple16(out, CalcPrecisionId, 1);
    Simple16(out, RefreshAllId, 0);
    Simple16(out, BookBoolId, 0);
    // Five fonts (index 4 is never referenced), 10-point Arial, regular.
    for (int i = 0; i < 5; ++i)
        out.Record(FontId, RecordData().U16(200).U16(0).U16(0x7FFF).U16(400).U16(0).U8(0).U8(0).U8(0).U8(0).ShortString(u"Arial"));
    out.Record(XfId, Xf(0, 0, true, 0x00));
    for (std::uint16_t i = 1; i <= 14; ++i) out.Record(XfId, Xf(i <= 2 ? 1 : i <= 4 ? 2 : 0, 0, true, 0xF4));
    out.Record(XfId, Xf(0, 0, false, 0x00));
    for (std::uint16_t format : {0x2B, 0x29, 0x2C, 0x2A, 0x09}) out.Record(XfId, Xf(1, format, true, 0xF8));
    out.Record(XfId, Xf(0, TextFormat, false, 0x04));  // differs from Normal in its number format
    // Built-in styles: Normal, Comma, Comma [0], Currency, Currency [0], Percent.
    const std::pair<std::uint16_t, std::uint8_t> styles[] = {{0, 0}, {16, 3}, {17, 6}, {18, 4}, {19, 7}, {20, 5}};
    for (const auto& [xf, builtIn] : styles)
        out.Record(StyleId, RecordData().U16(std::uint16_t(0x8000 | xf)).U8(builtIn).U8(0xFF));
    Simple16(out, UsesElfsId, 0);
}

// Writes one worksheet's substream; returns the number of LABELSST cells.
std::uint32_t WriteSheet(BiffStream& out, const Worksheet& sheet, bool active) {
    Bof(out, 0x0010);
    Simple16(out, CalcModeId, 1);
    Simple16(out, CalcCountId, 100);
    Simple16(out, RefModeId, 1);
    Simple16(out, IterationId, 0);
    out.Record(DeltaId, RecordData().U32(0xD2F1A9FC).U32(0x3F50624D));  // 0.001
    Simple16(out, SaveRecalcId, 1);
    Simple16(out, PrintHeadersId, 0);
    Simple16(out, PrintGridlinesId, 0);
    Simple16(out, GridSetId, 1);
    out.Record(GutsId, RecordData().U32(0).U32(0));
    out.Record(DefaultRowHeightId, RecordData().U16(0).U16(255));
    Simple16(out, WsBoolId, 0x04C1);
    Simple16(out, DefColWidthId, 8);

    const std::uint32_t rows = sheet.UsedRows();
    const std::uint32_t cols = sheet.UsedCols();
    if (rows > SheetRowLimit || cols > SheetColLimit) throw std::length_error("worksheet larger than " + std::to_string(SheetRowLimit) + " x " + std::to_string(SheetColLimit));
    const bool empty = rows == 0 || cols == 0;
    out.Record(DimensionsId,
               RecordData().U32(0).U32(empty ? 0 : rows).U16(0).U16(std::uint16_t(empty ? 0 : cols)).U16(0));

    std::uint32_t labels = 0;
    for (std::uint32_t r = 0; r < rows; ++r) {
        std::uint32_t c = 0;
        while (c < cols) {
            const std::uint32_t isst = sheet.Cell(r, c);
            const bool text = sheet.IsText(r, c);
            if (isst != Worksheet::NoCell) {
                out.LabelSst(std::uint16_t(r), std::uint16_t(c), text ? TextCellXf : GeneralCellXf, isst);
                ++labels;
                ++c;
            } else if (text) {
                // Empty cells formatted as text keep their format in BLANK cells.
                std::uint32_t end = c + 1;
                while (end < cols && sheet.Cell(r, end) == Worksheet::NoCell && sheet.IsText(r, end)) ++end;
                out.Blanks(std::uint16_t(r), std::uint16_t(c), std::uint16_t(end - c), TextCellXf);
                c = end;
            } else {
                ++c;
            }
        }
    }
    // WINDOW2: grid lines, headers, zeros, outline symbols, default header
    // colour; the active worksheet is also selected and shown.
    out.Record(Window2Id, RecordData()
                              .U16(active ? 0x06B6 : 0x00B6)
                              .U16(0)
                              .U16(0)
                              .U32(0x40)
                              .U16(0)
                              .U16(0)
                              .U32(0));
    out.Record(EofId, RecordData());
    return labels;
}

// The globals: workbook settings, fonts, formats and styles, one
// BOUNDSHEET per worksheet, the shared strings, EOF.
void WriteGlobals(BiffStream& out, const Workbook& book, const std::vector<std::uint32_t>& sheetOffsets,
                  std::uint32_t labels) {
    WriteGlobalsHead(out, book);
    for (std::size_t i = 0; i < book.sheets.size(); ++i)
        out.Record(BoundSheetId, RecordData().U32(sheetOffsets[i]).U8(0).U8(0).ShortString(book.sheets[i]->Name()));
    out.Record(CountryId, RecordData().U16(1).U16(1));  // user interface and system: United States
    // EXTSST keeps at most 128 buckets of at least 8 strings.
    const std::size_t count = book.strings.Count();
    const std::size_t bucket = std::max<std::size_t>(8, (count + 127) / 128);
    const auto buckets = WriteSst(out, count, book.strings.Stored(), labels, bucket);
    RecordData ext;
    ext.U16(std::uint16_t(bucket));
    for (const SstBucket& b : buckets) ext.U32(b.streamPos).U16(b.recordOffset).U16(0);
    out.Record(ExtSstId, ext);
    out.Record(EofId, RecordData());
}

[[noreturn]] void CannotSave(const std::string& path, const std::string& reason) {
    throw FileError("Cannot save the workbook", path, reason);
}

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The compound file written into the temporary file `tempPath`; errors name
// `path`, the workbook's own file. The temporary file is the AtomicFile's:
// a failed save leaves it for the AtomicFile to remove.
class CompoundFile {
public:
    CompoundFile(const std::string& path, const std::string& tempPath) : path_(path) {
        static std::once_flag initialised;
        std::call_once(initialised, [] { gsf_init(); });
        file_.reset(std::fopen(tempPath.c_str(), "wb"));
        if (!file_) CannotSave(path, SystemReason(errno));
        sink_.reset(gsf_output_stdio_new_FILE(tempPath.c_str(), file_.get(), TRUE));
        if (!sink_) Fail(0, nullptr);
        outfile_.reset(gsf_outfile_msole_new(sink_.get()));
        stream_.reset(gsf_outfile_new_child(GSF_OUTFILE(outfile_.get()), "Workbook", FALSE));
        if (!outfile_ || !stream_) Fail(0, nullptr);
    }
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    void Write(std::span<const std::uint8_t> bytes) {
        errno = 0;
        if (!gsf_output_write(stream_.get(), bytes.size(), bytes.data())) Fail(errno, gsf_output_error(stream_.get()));
    }

    void Close() {
        errno = 0;
        if (!gsf_output_close(stream_.get())) Fail(errno, gsf_output_error(stream_.get()));
        if (!gsf_output_close(GSF_OUTPUT(outfile_.get()))) Fail(errno, gsf_output_error(GSF_OUTPUT(outfile_.get())));
        // Closing the compound file closes its sink as well.
        if (!gsf_output_is_closed(sink_.get()) && !gsf_output_close(sink_.get()))
            Fail(errno, gsf_output_error(sink_.get()));
        if (std::fflush(file_.get()) != 0) Fail(errno, nullptr);
        std::FILE* f = file_.release();
        if (std::fclose(f) != 0) Fail(errno, nullptr);
    }

private:
    [[noreturn]] void Fail(int err, const GError* error) {
        const std::string reason = err != 0 ? SystemReason(err) : error ? std::string(error->message)
                                                                  : std::string("The file could not be written.");
        stream_.reset();
        outfile_.reset();
        sink_.reset();
        file_.reset();
        CannotSave(path_, reason);
    }

    const std::string& path_;
    std::unique_ptr<std::FILE, FileClose> file_;
    GPtr<GsfOutput> sink_;
    GPtr<GsfOutfile> outfile_;
    GPtr<GsfOutput> stream_;
};

}  // namespace

std::runtime_error AsSaveError(const std::runtime_error& error) {
    const std::string_view message = error.what();
    for (const std::string_view prefix : {std::string_view("Cannot create file "), std::string_view("Cannot write file ")})
        if (message.substr(0, prefix.size()) == prefix)
            return std::runtime_error("Cannot save the workbook " + std::string(message.substr(prefix.size())));
    return error;
}

std::unique_ptr<AtomicFile> WriteWorkbook(const Workbook& book, const std::string& path, const OutputOptions& output) {
    // The globals name the stream position of every worksheet's BOF, so
    // the globals and each worksheet are measured first, then written.
    std::vector<std::uint64_t> sheetSizes;
    std::uint32_t labels = 0;
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        BiffStream counter = BiffStream::Counter();
        labels += WriteSheet(counter, *book.sheets[i], i == book.activeSheet);
        sheetSizes.push_back(counter.Position());
    }
    std::vector<std::uint32_t> sheetOffsets(book.sheets.size(), 0);
    BiffStream globalsCounter = BiffStream::Counter();
    WriteGlobals(globalsCounter, book, sheetOffsets, labels);
    std::uint64_t position = globalsCounter.Position();
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        if (position > 0xFFFFFFFFu) CannotSave(path, "The workbook would be larger than 4 GB.");
        sheetOffsets[i] = std::uint32_t(position);
        position += sheetSizes[i];
    }

    std::unique_ptr<AtomicFile> target;
    try {
        target = std::make_unique<AtomicFile>(path, output);
    } catch (const std::runtime_error& e) {
        throw AsSaveError(e);
    }
    CompoundFile file(path, target->TempPath());
    BiffStream out([&](std::span<const std::uint8_t> bytes) { file.Write(bytes); });
    WriteGlobals(out, book, sheetOffsets, labels);
    for (std::size_t i = 0; i < book.sheets.size(); ++i) WriteSheet(out, *book.sheets[i], i == book.activeSheet);
    out.Flush();
    file.Close();
    try {
        target->Close();
    } catch (const std::runtime_error& e) {
        throw AsSaveError(e);
    }
    return target;
}

void SaveWorkbook(const Workbook& book, const std::string& path, const OutputOptions& output) {
    const std::unique_ptr<AtomicFile> file = WriteWorkbook(book, path, output);
    try {
        file->Commit();
    } catch (const std::runtime_error& e) {
        throw AsSaveError(e);
    }
}

}  // namespace qelm
