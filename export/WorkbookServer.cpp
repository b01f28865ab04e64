/*
 * Implements the in-memory automation server. Every handle it returns (books, one book, sheets,
 * one sheet, a range) holds a shared pointer to the one ServerState plus the workbook or worksheet
 * it refers to, and calls CheckRunning before acting. BooksHandle::Add creates a workbook with one
 * sheet and makes it active; sheets and ranges are then reached by 1-based index and A1
 * references. WorkbookComplete writes a finished workbook to a pending file and frees its cells,
 * and SaveAs then commits that file, copies an already written file, or writes straight from the
 * cells. After Quit, every call through any handle throws.
 */
#include "WorkbookServer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <stdexcept>

#include "AnsiText.h"
#include "FileError.h"
#include "SheetName.h"
#include "Workbook.h"

namespace qelm {

// What became of a workbook's file. A workbook written out before its save
// waits in `pending` (a finished temporary file beside `pendingFor`); or
// the writing failed, and `failure` is what its save reports.
struct BookFile {
    std::unique_ptr<AtomicFile> pending;
    std::string pendingFor;
    std::string savedTo;  // the last file it was saved to
    std::exception_ptr failure;
    // Set by WorkbookComplete whether the writing succeeded or failed, so SaveAs never writes this
    // workbook from its cells again.
    bool written = false;  // its cells are gone
};

// Shared by the server and every handle it gives out. `books` and `files` are parallel:
// BooksHandle::Add appends to both, and a workbook's 1-based index minus one selects both entries.
struct ServerState {
    OutputOptions output;
    std::vector<std::shared_ptr<Workbook>> books;
    std::vector<BookFile> files;  // one per workbook
    std::shared_ptr<Workbook> active;
    // The book is kept beside the sheet so that the RangeHandle built by Selection can reach that
    // workbook's string table; a whole-sheet selection has an empty rect.
    struct {
        std::shared_ptr<Workbook> book;
        std::shared_ptr<Worksheet> sheet;
        CellRect rect;
    } selection;
    // Set only by Quit and never cleared, so a server ends once.
    bool ended = false;

    void CheckRunning() const {
        if (ended) throw std::runtime_error("The workbook server has already quit.");
    }
};

namespace {

using StatePtr = std::shared_ptr<ServerState>;

// Tries "Sheet" followed by the sheet count plus one, then counts up until no sheet has exactly
// that name; with sheets "Sheet1" and "Sheet3" it tries "Sheet3", which is taken, then returns
// "Sheet4".
std::u16string DefaultSheetName(const Workbook& book) {
    for (std::size_t n = book.sheets.size() + 1;; ++n) {
        std::u16string name = u"Sheet";
        // std::to_string yields ASCII digits, which are widened one at a time.
        for (char c : std::to_string(n)) name += char16_t(c);
        bool taken = false;
        for (const auto& s : book.sheets) taken = taken || s->Name() == name;
        if (!taken) return name;
    }
}

// "A1" to "IV65536", letters in either case.
std::pair<std::uint32_t, std::uint32_t> ParseCell(std::u16string_view ref) {
    std::size_t i = 0;
    std::uint32_t col = 0;
    // Reads at most three letters and stops at the first character that is not a letter.
    for (; i < ref.size() && i < 3; ++i) {
        char16_t c = ref[i];
        if (c >= u'a' && c <= u'z') c -= 32;
        if (c < u'A' || c > u'Z') break;
        // Letters count in base 26 with no zero digit: "IV" is 9 * 26 + 22 = 256.
        col = col * 26 + (c - u'A' + 1);
    }
    std::uint32_t row = 0;
    const std::size_t digits = i;
    // Up to six digits follow; a seventh digit, like a fourth letter, is left unread and fails the
    // end check below.
    for (; i < ref.size() && i - digits < 6 && ref[i] >= u'0' && ref[i] <= u'9'; ++i) row = row * 10 + (ref[i] - u'0');
    // Rejects a reference with no letters, no digits, leftover characters, row 0, or a row or
    // column past the limits. "B3" returns (2, 1), row first and both zero-based.
    if (col == 0 || i == digits || i != ref.size() || row < 1 || row > SheetRowLimit || col > SheetColLimit)
        throw std::invalid_argument("\"" + Utf16ToUtf8(ref) + "\" is not a cell of a worksheet.");
    return {row - 1, col - 1};
}

// One rectangle of one worksheet. The workbook is held for its string table.
class RangeHandle final : public ExcelRange {
public:
    RangeHandle(StatePtr state, std::shared_ptr<Workbook> book, std::shared_ptr<Worksheet> sheet, CellRect rect)
        : state_(std::move(state)), book_(std::move(book)), sheet_(std::move(sheet)), rect_(rect) {}

    void Select() override {
        state_->CheckRunning();
        state_->selection = {book_, sheet_, rect_};
    }
    void SetNumberFormat(std::u16string_view format) override {
        state_->CheckRunning();
        if (format == u"@") {
            // "@" marks the rectangle as text, and "General" clears that mark; any other format
            // throws.
            sheet_->SetTextFormat(rect_, true);
        } else if (format == u"General") {
            sheet_->SetTextFormat(rect_, false);
        } else {
            throw std::invalid_argument("The built-in workbook server knows the number formats \"@\" and "
                                        "\"General\" only, not \"" + Utf16ToUtf8(format) + "\".");
        }
    }
    void SetValue(const BlockArray& block) override {
        state_->CheckRunning();
        sheet_->SetValues(rect_, block, book_->strings);
    }

private:
    StatePtr state_;
    std::shared_ptr<Workbook> book_;
    std::shared_ptr<Worksheet> sheet_;
    CellRect rect_;
};

class SheetHandle final : public ExcelWorksheet {
public:
    // sheets.at throws if the index is out of range; index_ is zero-based.
    SheetHandle(StatePtr state, std::shared_ptr<Workbook> book, std::size_t index)
        : state_(std::move(state)), book_(std::move(book)), index_(index), sheet_(book_->sheets.at(index)) {}

    void Select() override {
        state_->CheckRunning();
        book_->activeSheet = index_;
        // Selecting a worksheet selects the whole sheet, given as an empty rect.
        state_->selection = {book_, sheet_, CellRect{}};
    }
    void SetName(std::u16string_view name) override {
        state_->CheckRunning();
        // Only the other sheets are checked, so a sheet may be renamed to its own name.
        std::vector<std::u16string_view> others;
        for (const auto& s : book_->sheets)
            if (s != sheet_) others.push_back(s->Name());
        CheckSheetName(name, others);
        sheet_->Rename(std::u16string(name));
    }
    std::unique_ptr<ExcelRange> Range(std::u16string_view first, std::u16string_view last) override {
        state_->CheckRunning();
        const auto [r1, c1] = ParseCell(first);
        const auto [r2, c2] = ParseCell(last);
        // Either corner may come first. "C5" to "A2" gives rows 4 and 1 and columns 2 and 0, so
        // the rect starts at row 1, column 0 and spans 4 rows and 3 columns.
        const CellRect rect{std::min(r1, r2), std::min(c1, c2), (r1 > r2 ? r1 - r2 : r2 - r1) + 1,
                            (c1 > c2 ? c1 - c2 : c2 - c1) + 1};
        return std::make_unique<RangeHandle>(state_, book_, sheet_, rect);
    }
    std::unique_ptr<ExcelRange> Range(std::u16string_view cell) override { return Range(cell, cell); }

private:
    StatePtr state_;
    std::shared_ptr<Workbook> book_;
    std::size_t index_;
    std::shared_ptr<Worksheet> sheet_;
};

// Used by BookHandle and by the server's active-workbook Worksheets. It turns the 1-based index
// into a zero-based one and throws when no workbook is active.
std::unique_ptr<ExcelWorksheet> SheetOf(const StatePtr& state, const std::shared_ptr<Workbook>& book,
                                        std::int32_t index) {
    state->CheckRunning();
    if (!book) throw std::runtime_error("No workbook is open.");
    if (index < 1 || std::size_t(index) > book->sheets.size())
        throw std::out_of_range("The workbook has no worksheet " + std::to_string(index) + ".");
    return std::make_unique<SheetHandle>(state, book, std::size_t(index) - 1);
}

class SheetsHandle final : public ExcelWorksheets {
public:
    SheetsHandle(StatePtr state, std::shared_ptr<Workbook> book) : state_(std::move(state)), book_(std::move(book)) {}

    void Add() override {
        state_->CheckRunning();
        if (!book_) throw std::runtime_error("No workbook is open.");
        // The new sheet goes at the end, so its 1-based index is the new sheet count.
        book_->sheets.push_back(std::make_shared<Worksheet>(DefaultSheetName(*book_)));
    }

private:
    StatePtr state_;
    std::shared_ptr<Workbook> book_;
};

// A copy of the file at `from` as the file `to`, whole or not at all.
void CopyWorkbookFile(const std::string& from, const std::string& to, const OutputOptions& output) try {
    // The target is opened before the source, and Commit is reached only after the whole source
    // has been read and written.
    AtomicFile target(to, output);
    const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw FileError("Cannot save the workbook", to, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    std::vector<std::uint8_t> buffer(std::size_t(1) << 20);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw FileError("Cannot save the workbook", to, errno);
        if (n == 0) break;
        target.Write(Bytes(buffer.data(), std::size_t(n)));
    }
    target.Commit();
} catch (const std::runtime_error& e) {
    // Runtime errors are rethrown in the form of a save error.
    throw AsSaveError(e);
}

class BookHandle final : public ExcelWorkbook {
public:
    BookHandle(StatePtr state, std::size_t index)
        : state_(std::move(state)), index_(index), book_(state_->books.at(index)) {}

    std::unique_ptr<ExcelWorksheet> Worksheets(std::int32_t index) override { return SheetOf(state_, book_, index); }
    std::unique_ptr<ExcelWorksheet> WorkSheets(std::int32_t index) override { return SheetOf(state_, book_, index); }
    void SaveAs(const std::string& fileName) override {
        state_->CheckRunning();
        BookFile& file = state_->files.at(index_);
        // A write failure recorded by WorkbookComplete is reported by every SaveAs of this
        // workbook.
        if (file.failure) std::rethrow_exception(file.failure);
        if (file.pending && file.pendingFor == fileName) {
            try {
                file.pending->Commit();
            } catch (const std::runtime_error& e) {
                throw AsSaveError(e);
            }
            // After the commit, savedTo holds the file, and later saves copy from there.
            file.pending.reset();
        } else if (file.written) {
            // Saved under another name than announced, or saved again: the
            // cells are gone, the file written has the workbook.
            CopyWorkbookFile(file.pending ? file.pending->TempPath() : file.savedTo, fileName, state_->output);
        } else {
            // Not yet written: the workbook is written from its cells.
            SaveWorkbook(*book_, fileName, state_->output);
        }
        // Reached only when the save succeeded, since every failure above throws.
        file.savedTo = fileName;
    }

private:
    StatePtr state_;
    std::size_t index_;
    std::shared_ptr<Workbook> book_;
};

class BooksHandle final : public ExcelWorkbooks {
public:
    explicit BooksHandle(StatePtr state) : state_(std::move(state)) {}

    void Add(std::int16_t templateKind) override {
        state_->CheckRunning();
        if (templateKind != WorksheetTemplate)
            throw std::invalid_argument("The built-in workbook server makes workbooks of worksheets only.");
        auto book = std::make_shared<Workbook>();
        book->sheets.push_back(std::make_shared<Worksheet>(u"Sheet1"));
        state_->books.push_back(book);
        // Keeps `files` parallel to `books`.
        state_->files.emplace_back();
        state_->active = std::move(book);
    }

private:
    StatePtr state_;
};

}  // namespace

WorkbookServer::WorkbookServer(const OutputOptions& output) : state_(std::make_shared<ServerState>()) {
    state_->output = output;
}
WorkbookServer::~WorkbookServer() = default;

// Nothing is ever shown and nobody is ever asked: both switches are accepted as they are.
void WorkbookServer::SetDisplayAlerts(bool) { state_->CheckRunning(); }
void WorkbookServer::SetVisible(bool) { state_->CheckRunning(); }

std::unique_ptr<ExcelWorkbooks> WorkbookServer::Workbooks() {
    state_->CheckRunning();
    return std::make_unique<BooksHandle>(state_);
}

std::unique_ptr<ExcelWorkbook> WorkbookServer::Workbooks(std::int32_t index) {
    state_->CheckRunning();
    // Workbook indexes are 1-based.
    if (index < 1 || std::size_t(index) > state_->books.size())
        throw std::out_of_range("There is no workbook " + std::to_string(index) + ".");
    return std::make_unique<BookHandle>(state_, std::size_t(index) - 1);
}

void WorkbookServer::WorkbookComplete(std::int32_t index, const std::string& fileName) {
    state_->CheckRunning();
    // Unlike Workbooks(index), an unknown index is ignored rather than thrown.
    if (index < 1 || std::size_t(index) > state_->books.size()) return;
    const std::size_t i = std::size_t(index) - 1;
    BookFile& file = state_->files[i];
    Workbook& book = *state_->books[i];
    // Each workbook is written at most once.
    if (file.written || file.failure) return;
    // A failure to write it is what its save will report, in its turn: the
    // workbooks saved before it are saved all the same.
    try {
        file.pending = WriteWorkbook(book, fileName, state_->output);
        file.pendingFor = fileName;
    } catch (...) {
        file.failure = std::current_exception();
    }
    // Marked as written even after a failure.
    file.written = true;
    for (const auto& sheet : book.sheets) sheet->Release();
    // The string table is replaced by an empty one to free its memory.
    book.strings = SharedStrings();
}

std::unique_ptr<ExcelWorksheets> WorkbookServer::Worksheets() {
    state_->CheckRunning();
    // The active workbook may be null; SheetsHandle::Add then throws.
    return std::make_unique<SheetsHandle>(state_, state_->active);
}

std::unique_ptr<ExcelWorksheet> WorkbookServer::Worksheets(std::int32_t index) {
    return SheetOf(state_, state_->active, index);
}

std::unique_ptr<ExcelRange> WorkbookServer::Selection() {
    state_->CheckRunning();
    const auto& s = state_->selection;
    // Nothing is selected until some Select call runs.
    if (!s.sheet) throw std::runtime_error("Nothing is selected.");
    return std::make_unique<RangeHandle>(state_, s.book, s.sheet, s.rect);
}

// Quitting drops every workbook, saved or not: the memory goes back at once.
void WorkbookServer::Quit() {
    state_->CheckRunning();
    // Handles still alive keep their Workbook and Worksheet objects through their own pointers,
    // but every method on them now throws in CheckRunning.
    state_->ended = true;
    state_->books.clear();
    state_->files.clear();  // removes the temporary files of the workbooks never saved
    state_->active.reset();
    state_->selection = {};
}

}  // namespace qelm
