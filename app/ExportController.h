#pragma once
// The window's exports: the save dialog offers the formats of the table of
// formats, then the export runs beside the window on a pass thread while the
// hourglass shows, the shared progress bar tells how far it has come, the
// commands that would start other work wait and Esc cancels it; a box tells
// its outcome. What an export reads cannot change under it: the database is
// shared and never changes, the grid is read through a snapshot taken when
// the export starts.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Database.h"
#include "ExportFormats.h"
#include "ExportProgress.h"
#include "PassThread.h"

class ActivityProgress;
class MessageBoxes;
class QWidget;
class TSaveDialog;
class TStringGridModel;

class ExportController final : public QObject {
    Q_OBJECT
public:
    struct Parts {
        QWidget* window;                  // its actions wait, and so do drops on it
        std::vector<QWidget*> waiting;    // the controls that wait while an export runs
        TSaveDialog* dialog;              // asks where the export goes
        ActivityProgress* progress;       // the window's progress bar
        std::function<MessageBoxes&()> boxes;
        std::function<void()> starting;   // called before an export starts (a display gives way)
        std::function<bool()> ask;        // runs the save dialog (and remembers its folder)
        std::function<void(const QString&)> tell;  // the status line's message
    };
    ExportController(Parts parts, QObject* parent);

    // The grid as `model` shows it, into a workbook of the grid's formats;
    // the shown table's name names the worksheets and the proposed file.
    // With no table shown, a box says there is nothing to export.
    void ExportGrid(const TStringGridModel& model, std::shared_ptr<const qelm::Database> db);
    // The pages of the table named `name`, as they are in the file.
    void ExportPages(const QString& name, std::shared_ptr<const qelm::Database> db);
    // Every table, into one file of the whole-database formats, with the
    // manifest that names `source` (the file as it was opened); `baseName`
    // is proposed for the file; the box counts `findings` (the open file's
    // damage) among the warnings.
    void ExportDatabase(const QString& baseName, const QString& source, const QStringList& findings,
                        std::shared_ptr<const qelm::Database> db);

    bool Running() const { return pass_ != nullptr; }
    void Cancel();
    // Called on an export's thread at each report of its progress (a test
    // holds an export there).
    void SetSeam(PassThread::Seam seam) { seam_ = std::move(seam); }

private:
    // The format and the file the user chose in the save dialog, offered
    // the file formats that read `input` and `name` with the first one's
    // extension; nothing when the user cancelled.
    struct Target {
        const qelm::ExportFormatInfo* format;
        QString shownPath;  // as the dialog gave it
        std::string path;
    };
    std::optional<Target> AskTarget(qelm::ExportInput input, const QString& name);
    // Runs `work` on a pass thread while the window goes on; true once it
    // ended well. What it throws goes on, but for a cancel: false then, the
    // user having been told.
    bool Run(const std::function<void(const qelm::ExportProgressSink&)>& work);

    Parts parts_;
    PassThread* pass_ = nullptr;  // the export running, if any
    PassThread::Seam seam_;
};
