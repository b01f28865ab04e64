#pragma once
// The viewer's one window: the path of the open file, the tree of its tables,
// the grid that shows one table, three buttons, the two file dialogs and the
// tree's context menu.
#include <QWidget>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "AppSettings.h"
#include "BusyCursor.h"
#include "Database.h"
#include "FileDialog.h"
#include "FileHealth.h"
#include "FindBar.h"
#include "MeasuringPass.h"
#include "MessageBoxes.h"
#include "PassThread.h"
#include "RecordRecovery.h"
#include "StringGrid.h"
#include "TreeView.h"

class ActivityProgress;
class ExportController;
class QAction;
class QMenu;
class QProgressBar;
class QTimer;
class TLabel3D;
class TStatusLine;
class TxpButton;

class TfrmMain final : public QWidget {
    Q_OBJECT
public:
    // Creates the window with its components and runs `FormCreate`.
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    TOpenDialog* OpenDialog1;
    TTreeView* tree;
    TStringGrid* gridFields;
    TxpButton* btnOpenFile;
    TxpButton* btnClose;
    TxpButton* btnExport;
    TSaveDialog* SaveDialog1;
    QMenu* PopupMenu1;
    QAction* mnRawExport;
    QAction* mnDatabaseExport;
    // "Показывать текст в Юникоде": the grid shows the texts from the typed
    // values (UTF-8) instead of as Windows-1251 shows them; remembered.
    QAction* mnUnicodeText;
    // "Показывать удалённые записи": a table's recovered records after its
    // live ones; remembered in the settings.
    QAction* mnShowDeleted;
    // The files opened last ("Последние файлы"), filled as the menu opens.
    QMenu* mnRecentFiles;
    TLabel3D* lblFileName;
    // How far the display of a table has come; shown only while it runs.
    QProgressBar* prgDisplay;
    // The status line between the bottom buttons; the progress bar takes
    // its place while it shows.
    TStatusLine* lblStatus;
    // The find bar (Ctrl+F, F3, Shift+F3); while it shows, it takes a strip
    // at the bottom of the grid's place.
    TFindBar* pnlFind = nullptr;

    // The stored caption, until `FormShow` sets the version caption.
    static constexpr const char16_t* StoredCaption = u"qelm_data.00 Viewer";

    void FormCreate();
    void FormShow();
    void FormPaint();
    void FormResize();
    void btnOpenFileClick();
    // The open command for a path that comes from elsewhere than the open
    // dialog (the command line): the same steps, errors in the error box.
    void OpenFile(const QString& path);
    void btnCloseClick();
    void btnExportClick();
    void treeChange();
    void treeClick();
    void PopupMenu1Popup();
    void mnRawExportClick();
    void mnDatabaseExportClick();
    void mnShowDeletedClick();
    // The tooltip of a recovered record's number (column 0): its offset,
    // page, method, confidence and reasons; empty for any other cell.
    QString RecoveredToolTip(std::size_t row, std::size_t col);
    void AutoSizeColumns(TStringGrid& grid);
    void AutoSizeColumn(TStringGrid& grid, int column);

    // A display runs from the click until its columns are measured; the
    // rows show from its start. Esc or another table's display cancels it.
    bool Displaying() const { return FDisplay != nullptr; }
    void CancelDisplay();
    // How a display decodes its rows (a test counts the passes through it);
    // by default MeasuringPass::DefaultDecode.
    void SetDecodePass(MeasuringPass::Decode decode) { FDecodePass = std::move(decode); }
    // The grid's text mode as the check item sets it: the table shown is
    // shown again in it.
    void SetUnicodeText(bool on);

    // An export runs beside the window from its dialog's answer to its
    // message: the window repaints and answers input meanwhile, the
    // commands that would start other work wait, and Esc cancels it.
    bool Exporting() const;
    void CancelExport();
    // Called on an export's thread at each report of its progress (a test
    // holds an export there).
    void SetExportSeam(PassThread::Seam seam);

    const qelm::Database& Database() const { return *FDatabase; }
    // The structural check of the open file, run when it was opened.
    const FileHealth& Health() const { return FHealth; }
    MessageBoxes& Boxes() { return *FBoxes; }
    void SetMessageBoxes(std::unique_ptr<MessageBoxes> boxes) { FBoxes = std::move(boxes); }

    // The smallest client area that keeps every control reachable.
    static constexpr QSize MinimumClientSize{560, 260};

    // The outer size the layout is measured from: the client area and a
    // frame of 8 by 27 pixels, whatever frame the window manager draws.
    QSize OuterSize() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A file dropped on the window is opened like one chosen in the dialog.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The window's size and place are remembered as it closes.
    void closeEvent(QCloseEvent* event) override;

private:
    // The save dialog, its folder remembered when a file is chosen.
    bool ExecuteSaveDialog();
    // Fills "Последние файлы", the files that are gone dropped.
    void FillRecentFiles();
    // A file of "Последние файлы" chosen: opened, or dropped when gone.
    void OpenRecentFile(const QString& path);
    // The display's end: the measured widths go to the columns (those
    // measured so far when it was cancelled); an error goes on.
    void FinishDisplay();
    // Drops a running display without taking its widths.
    void StopDisplay();
    void PlaceProgress();
    // The status line's first line, from the shown table and the current cell.
    void ShowPosition();
    // Runs a handler; what it throws goes to the error box.
    void Run(void (TfrmMain::*handler)());
    void ApplyAnchors();
    // The open command after its dialog: loads `path` and fills the tree.
    void LoadFile(const QString& path);
    // The recovered records of `table` of the open file, searched for once.
    std::shared_ptr<const qelm::RecoveredLocators> RecoveredOf(const qelm::Table& table);

    // Shared with the grid and a running display, which keep the file they
    // show when another one is opened.
    std::shared_ptr<qelm::Database> FDatabase = std::make_shared<qelm::Database>();
    MeasuringPass::Decode FDecodePass;  // empty: the default
    std::unique_ptr<MeasuringPass> FDisplay;
    std::unique_ptr<BusyCursor> FDisplayCursor;
    std::vector<int> FFirstWidest;  // the widest texts of the display's first rows
    ActivityProgress* FActivities;
    // The widest texts of each table of the open file measured whole, per
    // text mode, with and without its recovered records: a table shown
    // again takes them instead of another measuring pass.
    std::unordered_map<const qelm::Table*, std::vector<int>> FMeasured[2][2];
    std::unordered_map<const qelm::Table*, std::vector<int>>& Measured() {
        return FMeasured[gridFields->Model().TextMode() == qelm::TextMode::Unicode ? 1 : 0]
                        [gridFields->Model().Recovered() ? 1 : 0];
    }
    std::unique_ptr<MessageBoxes> FBoxes;
    // The search for deleted records in the open file, made when first
    // needed, and what it found per table.
    std::unique_ptr<qelm::RecordRecovery> FRecovery;
    std::unordered_map<const qelm::Table*, std::shared_ptr<const qelm::RecoveredLocators>> FRecovered;
    ExportController* FExports;
    bool FPlaced = false;
    AppSettings FSettings;
    FileHealth FHealth;
};
