#include "ExportController.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include "ActivityProgress.h"
#include "AnsiQt.h"
#include "BusyCursor.h"
#include "Catalog.h"
#include "DatabaseExport.h"
#include "ExcelExport.h"
#include "ExportFormats.h"
#include "ExportMessages.h"
#include "FileDialog.h"
#include "FormatFilter.h"
#include "GridSnapshot.h"
#include "Manifest.h"
#include "MessageBoxes.h"
#include "SplitExportMessage.h"
#include "StringGridModel.h"

namespace {

// While an export runs, the commands that would start other work (opening
// a file, showing a table, another export) are off; they come back as they
// were, and the focus where it was.
class CommandsWaiting {
public:
    CommandsWaiting(QWidget* window, const std::vector<QWidget*>& widgets) : window_(window) {
        focus_ = QApplication::focusWidget();
        for (QWidget* w : widgets) widgets_.emplace_back(w, w->isEnabled());
        for (QAction* a : window->actions()) actions_.emplace_back(a, a->isEnabled());
        for (auto& [w, enabled] : widgets_) w->setEnabled(false);
        for (auto& [a, enabled] : actions_) a->setEnabled(false);
        window->setAcceptDrops(false);
    }
    CommandsWaiting(const CommandsWaiting&) = delete;
    CommandsWaiting& operator=(const CommandsWaiting&) = delete;
    ~CommandsWaiting() {
        for (auto& [w, enabled] : widgets_)
            if (w) w->setEnabled(enabled);
        for (auto& [a, enabled] : actions_)
            if (a) a->setEnabled(enabled);
        window_->setAcceptDrops(true);
        if (focus_ && focus_->isEnabled()) focus_->setFocus();
    }

private:
    QWidget* window_;
    QPointer<QWidget> focus_;
    std::vector<std::pair<QPointer<QWidget>, bool>> widgets_;
    std::vector<std::pair<QPointer<QAction>, bool>> actions_;
};

}  // namespace

ExportController::ExportController(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {}

void ExportController::Cancel() {
    if (pass_ != nullptr) pass_->Stop();
}

std::optional<ExportController::Target> ExportController::AskTarget(qelm::ExportInput input, const QString& name) {
    const FormatFilter formats(input, qelm::ExportTarget::File);
    formats.Prepare(*parts_.dialog, name);
    if (!parts_.ask()) return std::nullopt;
    return Target{&formats.Chosen(*parts_.dialog), parts_.dialog->FileName, FileSystemPath(parts_.dialog->FileName)};
}

void ExportController::ExportGrid(const TStringGridModel& model, std::shared_ptr<const qelm::Database> db) {
    // The grid's own table names the export, whatever the tree selects.
    const qelm::Table* shown = model.ShownTable();
    if (shown == nullptr) {
        parts_.boxes().Information(NothingToExportMessage());
        return;
    }
    const std::string baseName = shown->Name();
    const std::optional<Target> target = AskTarget(qelm::ExportInput::Grid, FromAnsi(baseName));
    if (!target) return;
    const qelm::ExportFormatInfo& format = *target->format;
    qelm::GridExportOptions options;
    options.Output.Database = db->Pages.Source();  // never over the file being read
    // The export reads the grid as it is now, through a reading of its own.
    const GridSnapshot grid(model);
    const std::uint64_t records = model.SortableRecords();  // the recovered ones shown among them
    qelm::GridExportOutcome outcome;
    const bool done = Run([&](const qelm::ExportProgressSink& progress) {
        options.Progress = progress;
        outcome = format.ExportGrid(grid, baseName, target->path, options);
    });
    if (!done) return;
    parts_.tell(SavedMessage(target->shownPath, records));
    MessageBoxes& boxes = parts_.boxes();
    if (outcome.CutCells > 0) boxes.Information(FromAnsi(qelm::CutCellsMessage(outcome.CutCells)));
    // Several workbooks are more than one line can name.
    if (outcome.Files.size() > 1) boxes.Information(SplitExportMessage(outcome.Files));
}

void ExportController::ExportPages(const QString& name, std::shared_ptr<const qelm::Database> db) {
    const std::optional<Target> target = AskTarget(qelm::ExportInput::Pages, name);
    if (!target) return;
    const qelm::ExportFormatInfo& format = *target->format;
    const std::string table = ToAnsi(name);
    qelm::OutputOptions output;
    output.Database = db->Pages.Source();  // never over the file being read
    std::uint64_t records = 0;
    const bool done = Run([&](const qelm::ExportProgressSink& progress) {
        format.ExportPages(*db, table, target->path, progress, output);
        // The records the written pages hold.
        if (const qelm::Table* t = qelm::FindTable(*db, table)) records = qelm::CountRecords(*db, *t);
    });
    if (done) parts_.tell(SavedMessage(target->shownPath, records));
}

void ExportController::ExportDatabase(const QString& baseName, const QString& source, const QStringList& findings,
                                      std::shared_ptr<const qelm::Database> db) {
    const std::optional<Target> target = AskTarget(qelm::ExportInput::Database, baseName);
    if (!target) return;
    qelm::ExportOptions options;
    options.Format = target->format->Name;
    options.Overwrite = true;  // the dialog has asked; the database itself is always refused
    // The manifest beside the export names the window, its version and the
    // file as it was opened.
    std::vector<std::string> commandLine;
    for (const QString& argument : QCoreApplication::arguments()) commandLine.push_back(argument.toStdString());
    qelm::Provenance provenance = qelm::StartProvenance("qelmview", QELM_VERSION_TEXT, std::move(commandLine));
    const std::string sourcePath = FileSystemPath(source);
    qelm::ExportSummary summary;
    const bool done = Run([&](const qelm::ExportProgressSink& progress) {
        options.Progress = progress;
        summary = qelm::ExportDatabaseWithManifest(*db, sourcePath, target->path, options, provenance);
    });
    if (!done) return;
    parts_.tell(SavedMessage(target->shownPath, summary.Records()));
    parts_.boxes().Information(DatabaseExportMessage(summary, findings));
}

bool ExportController::Run(const std::function<void(const qelm::ExportProgressSink&)>& work) {
    if (parts_.starting) parts_.starting();
    std::exception_ptr error;
    {
        BusyCursor busy;
        const CommandsWaiting waiting(parts_.window, parts_.waiting);
        QEventLoop loop;
        PassThread pass(
            [&](PassThread& self) {
                work([&](const qelm::ExportProgress& p) { return self.Report(p.Done, p.Total); });
            },
            [&] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); }, seam_);
        pass_ = &pass;
        parts_.progress->Begin(&pass, [&] { return pass.Fraction(); });
        // The loop also ends when the application quits: the export is
        // cancelled then, and waited for.
        loop.exec();
        pass.Stop();
        pass.Wait();
        parts_.progress->End(&pass);
        pass_ = nullptr;
        error = pass.Error();
    }
    if (!error) return true;
    try {
        std::rethrow_exception(error);
    } catch (const qelm::ExportCancelled&) {
        if (parts_.window->isVisible()) parts_.boxes().Information(ExportCancelledMessage());
    }
    return false;
}
