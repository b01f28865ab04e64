#include "Main.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>
#include <QUrl>
#include <algorithm>
#include <exception>

#include "ActivityProgress.h"
#include "AnsiQt.h"
#include "Catalog.h"
#include "ExportController.h"
#include "ExportFormats.h"
#include "Fonts.h"
#include "Label3D.h"
#include "PageImage.h"
#include "PassThread.h"
#include "StatusLine.h"
#include "TableGrid.h"
#include "Manifest.h"
#include "VersionInfo.h"
#include "XPGraphUtil.h"
#include "xpButton.h"

namespace {

// The window as designed: client area, and the frame the layout counts on.
constexpr QSize ClientSize(692, 538);
constexpr QSize Frame(8, 27);
// Distances of the anchored controls to the client area's edges.
constexpr int Margin = 8;
constexpr int GridBottomGap = 44;
// The bottom buttons' offsets from the outer size.
constexpr int ButtonsFromBottom = 62;
constexpr int CloseFromRight = 92;

// Background gradient: GradientLight at the bottom, GradientDark at the top.
constexpr quint8 VerticalGradient = 1;
constexpr int MaxBands = 255;

constexpr int TableLevel = 2;

// A display that measures its table within this long shows complete at
// once; a longer one goes on beside the window.
constexpr std::chrono::milliseconds QuickDisplay(40);
// How often the display's progress is shown.
constexpr int ProgressInterval = 50;
// The rows measured for the first widths of a display: the header rows and
// about a screen of records.
constexpr std::size_t FirstRows = qelm::HeaderRowCount + 64;
// The progress bar's place between the bottom buttons.
constexpr int ProgressGap = 8;
constexpr int ProgressHeight = 17;
// Between the grid and the find bar below it.
constexpr int FindBarGap = 2;

// Files of "Последние файлы" that are gone and were dropped from it.
QString GoneFromRecentMessage(const QStringList& paths) {
    return QStringLiteral("Файл не найден, убран из последних: %1").arg(paths.join(QStringLiteral(", ")));
}

void DeleteChildren(QTreeWidgetItem* node) {
    while (node->childCount() > 0) std::unique_ptr<QTreeWidgetItem>(node->takeChild(node->childCount() - 1));
}

// Runs `work` on a pass thread while the window goes on repainting; input
// waits until the work is done. What `work` throws goes on.
template <typename Work>
void RunAside(Work&& work) {
    QEventLoop loop;
    PassThread pass([&](PassThread&) { work(); },
                    [&] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    pass.Wait();
    if (pass.Error()) std::rethrow_exception(pass.Error());
}

}  // namespace

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent), FBoxes(std::make_unique<QtMessageBoxes>(this)) {
    const TAppFonts& fonts = RegisterFonts();
    setWindowTitle(QString::fromUtf16(StoredCaption));
    setFont(fonts.Window);
    setBackgroundRole(QPalette::Button);
    resize(ClientSize);
    setMinimumSize(MinimumClientSize);

    OpenDialog1 = new TOpenDialog(this);
    // After the database's own name, every file: a renamed or copied
    // database (qelm_data.00.bak, backup.00) opens as well.
    OpenDialog1->Filter = QStringLiteral("qelm_data.00|*qelm_data.00|Все файлы (*)|*");
    OpenDialog1->FileMustExist = true;
    OpenDialog1->SetRunner(std::make_unique<QtFileDialogRunner>(this));

    tree = new TTreeView(this);
    tree->setFrameShape(QFrame::Box);
    tree->setFrameShadow(QFrame::Plain);
    QTreeWidgetItem* root = tree->AddChild(nullptr, QStringLiteral("DB"));
    tree->AddChild(root, QStringLiteral("System Tables"));
    tree->AddChild(root, QStringLiteral("User Tables"));
    root->setExpanded(false);

    gridFields = new TStringGrid(this);

    btnOpenFile = new TxpButton(QStringLiteral("Открыть файл..."), this);
    btnClose = new TxpButton(QStringLiteral("Закрыть"), this);
    btnExport = new TxpButton(QStringLiteral("Экспорт таблицы в Excel..."), this);
    for (TxpButton* b : {btnOpenFile, btnClose, btnExport}) {
        b->setFont(fonts.Window);
        b->setFocusPolicy(Qt::StrongFocus);
    }

    SaveDialog1 = new TSaveDialog(this);
    // As loaded: the grid's first format.
    SaveDialog1->Filter = QString::fromStdString(qelm::DialogFilter(*qelm::ExportFormatsOf(qelm::ExportInput::Grid).front()));
    SaveDialog1->OverwritePrompt = true;
    SaveDialog1->SetRunner(std::make_unique<QtFileDialogRunner>(this));

    PopupMenu1 = new QMenu(this);
    // A popup is a window of its own and takes no font from its parent.
    PopupMenu1->setFont(fonts.Window);
    mnRawExport = PopupMenu1->addAction(QStringLiteral("Экспорт raw-данных..."));
    mnDatabaseExport = PopupMenu1->addAction(QStringLiteral("Экспорт всей базы..."));
    PopupMenu1->addSeparator();
    mnUnicodeText = PopupMenu1->addAction(QStringLiteral("Показывать текст в Юникоде"));
    mnUnicodeText->setCheckable(true);
    mnShowDeleted = PopupMenu1->addAction(QStringLiteral("Показывать удалённые записи"));
    mnShowDeleted->setCheckable(true);
    mnShowDeleted->setChecked(FSettings.ShowDeleted());
    PopupMenu1->addSeparator();
    mnRecentFiles = PopupMenu1->addMenu(QStringLiteral("Последние файлы"));
    mnRecentFiles->setFont(fonts.Window);

    lblFileName = new TLabel3D(this);
    lblFileName->setFont(fonts.Label);
    lblFileName->SetTransparent(true);
    // A path shows as it is: an ampersand in it underlines nothing.
    lblFileName->SetShowAccelChar(false);

    prgDisplay = new QProgressBar(this);
    prgDisplay->setRange(0, 1000);
    prgDisplay->setTextVisible(false);
    prgDisplay->setFocusPolicy(Qt::NoFocus);
    prgDisplay->hide();
    // The display, a sort of the grid by a column and an export share the bar.
    FActivities = new ActivityProgress(prgDisplay, ProgressInterval, this);
    connect(gridFields, &TStringGrid::SortStarted, this,
            [this] { FActivities->Begin(gridFields, [this] { return gridFields->SortDone(); }); });
    connect(gridFields, &TStringGrid::SortEnded, this, [this] { FActivities->End(gridFields); });
    // The progress bar and the hourglass are an export's: a display still
    // measuring its columns ends as Esc would end it.
    FExports = new ExportController({this, {tree, btnOpenFile, btnExport}, SaveDialog1, FActivities,
                                     [this]() -> MessageBoxes& { return *FBoxes; }, [this] { CancelDisplay(); },
                                     [this] { return ExecuteSaveDialog(); },
                                     [this](const QString& message) { lblStatus->SetMessage(message); }},
                                    this);
    lblStatus = new TStatusLine(this);
    lblStatus->setFont(fonts.Window);
    // The bar and the status line share one place: the bar while it shows.
    prgDisplay->installEventFilter(this);
    connect(gridFields, &TStringGrid::CurrentCellChanged, this, &TfrmMain::ShowPosition);
    connect(gridFields, &TStringGrid::SortFailed, this, [this](const QString& message) { FBoxes->Error(message); });

    // The find bar, and the keys that run it anywhere in the window.
    pnlFind = new TFindBar(*gridFields, this);
    connect(pnlFind, &TFindBar::VisibilityChanged, this, &TfrmMain::ApplyAnchors);
    pnlFind->SetErrorHandler([this](std::exception_ptr error) { RunCommand(*FBoxes, [&] { std::rethrow_exception(error); }); });
    const auto addShortcut = [this](const QKeySequence& keys, void (TFindBar::*command)()) {
        auto* action = new QAction(this);
        action->setShortcut(keys);
        addAction(action);
        connect(action, &QAction::triggered, pnlFind, command);
    };
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), &TFindBar::Open);
    addShortcut(QKeySequence(Qt::Key_F3), &TFindBar::FindNext);
    addShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), &TFindBar::FindPrevious);

    btnOpenFile->setGeometry(8, 8, 109, 27);
    btnClose->setGeometry(608, 503, 76, 27);
    btnExport->setGeometry(208, 503, 153, 27);
    ApplyAnchors();
    PlaceProgress();

    setTabOrder(tree, gridFields);
    setTabOrder(gridFields, btnOpenFile);
    setTabOrder(btnOpenFile, btnClose);
    setTabOrder(btnClose, btnExport);

    connect(btnOpenFile, &QAbstractButton::clicked, this, [this] { Run(&TfrmMain::btnOpenFileClick); });
    // Ctrl+O anywhere in the window runs the open command.
    auto* openShortcut = new QAction(this);
    openShortcut->setShortcut(QKeySequence::Open);
    addAction(openShortcut);
    connect(openShortcut, &QAction::triggered, this, [this] { Run(&TfrmMain::btnOpenFileClick); });
    setAcceptDrops(true);
    connect(btnClose, &QAbstractButton::clicked, this, [this] { Run(&TfrmMain::btnCloseClick); });
    connect(btnExport, &QAbstractButton::clicked, this, [this] { Run(&TfrmMain::btnExportClick); });
    connect(tree, &QTreeWidget::itemSelectionChanged, this, [this] { Run(&TfrmMain::treeChange); });
    connect(tree, &TTreeView::Clicked, this, [this] { Run(&TfrmMain::treeClick); });
    connect(tree, &TTreeView::PopupRequested, this, [this](const QPoint& at) { PopupMenu1->popup(at); });
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { Run(&TfrmMain::PopupMenu1Popup); });
    connect(mnRawExport, &QAction::triggered, this, [this] { Run(&TfrmMain::mnRawExportClick); });
    connect(mnDatabaseExport, &QAction::triggered, this, [this] { Run(&TfrmMain::mnDatabaseExportClick); });
    connect(mnUnicodeText, &QAction::toggled, this, [this](bool on) {
        RunCommand(*FBoxes, [&] { SetUnicodeText(on); });
    });
    connect(mnShowDeleted, &QAction::triggered, this, [this] { Run(&TfrmMain::mnShowDeletedClick); });
    gridFields->SetCellToolTip([this](std::size_t row, std::size_t col) { return RecoveredToolTip(row, col); });

    Run(&TfrmMain::FormCreate);
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::Run(void (TfrmMain::*handler)()) { RunCommand(*FBoxes, [&] { (this->*handler)(); }); }

QSize TfrmMain::OuterSize() const { return size() + Frame; }

void TfrmMain::FormCreate() {
    // The folders the dialogs were last used in; the first time the
    // executable's folder, without a trailing separator ("/" stays).
    const QString folder = DialogStartFolder(QCoreApplication::applicationDirPath());
    const auto remembered = [&](const QString& last) { return !last.isEmpty() && QDir(last).exists() ? last : folder; };
    OpenDialog1->InitialDir = remembered(FSettings.OpenFolder());
    SaveDialog1->InitialDir = remembered(FSettings.SaveFolder());
    mnUnicodeText->setChecked(FSettings.UnicodeText());
    // The window where it was when it last closed (centred the first time).
    if (const QByteArray geometry = FSettings.WindowGeometry(); !geometry.isEmpty() && restoreGeometry(geometry))
        FPlaced = true;
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    FSettings.SetWindowGeometry(saveGeometry());
    QWidget::closeEvent(event);
}

bool TfrmMain::ExecuteSaveDialog() {
    if (!SaveDialog1->Execute()) return false;
    const QString folder = QFileInfo(SaveDialog1->FileName).absolutePath();
    SaveDialog1->InitialDir = folder;
    FSettings.SetSaveFolder(folder);
    return true;
}

void TfrmMain::FillRecentFiles() {
    mnRecentFiles->clear();
    QStringList gone;
    for (const QString& path : FSettings.RecentFiles()) {
        if (!QFileInfo::exists(path)) {
            FSettings.RemoveRecentFile(path);
            gone << QDir::toNativeSeparators(path);
            continue;
        }
        QAction* item = mnRecentFiles->addAction(QDir::toNativeSeparators(path));
        connect(item, &QAction::triggered, this, [this, path] { OpenRecentFile(path); });
    }
    mnRecentFiles->setEnabled(!mnRecentFiles->isEmpty());
    if (!gone.isEmpty()) lblStatus->SetMessage(GoneFromRecentMessage(gone));
}

void TfrmMain::OpenRecentFile(const QString& path) {
    if (!QFileInfo::exists(path)) {
        FSettings.RemoveRecentFile(path);
        lblStatus->SetMessage(GoneFromRecentMessage({QDir::toNativeSeparators(path)}));
        return;
    }
    OpenFile(path);
}

void TfrmMain::FormShow() {
    // Owned by the window: should a lookup fail, it goes with the window.
    auto* info = new TVersionInfo(this);
    const std::string product = info->ProductName();
    const std::string version = info->FileVersion();
    setWindowTitle(FromAnsi(product + " v" + version));
    delete info;
}

void TfrmMain::FormPaint() {
    QPainter canvas(this);
    const QSize outer = OuterSize();
    const int bands = std::min(height() / 2, MaxBands);
    FillBandedGradient(canvas, QRect(QPoint(0, 0), outer), GradientLight, GradientDark, VerticalGradient,
                       static_cast<quint8>(bands));
}

void TfrmMain::FormResize() {
    const QSize outer = OuterSize();
    btnExport->move(btnExport->x(), outer.height() - ButtonsFromBottom);
    btnClose->move(outer.width() - CloseFromRight, btnClose->y());
    btnClose->move(btnClose->x(), outer.height() - ButtonsFromBottom);
}

void TfrmMain::ApplyAnchors() {
    const int w = width(), h = height();
    lblFileName->setGeometry(130, 14, std::max(0, w - 130 - Margin), 17);
    tree->setGeometry(8, 43, 191, std::max(0, h - 43 - Margin));
    const int gridWidth = std::max(0, w - 208 - Margin), gridHeight = std::max(0, h - 43 - GridBottomGap);
    if (pnlFind == nullptr || pnlFind->isHidden()) {
        gridFields->setGeometry(208, 43, gridWidth, gridHeight);
        return;
    }
    // The find bar takes the bottom of the grid's place: no cell is hidden
    // under it, and the row of buttons below keeps its room.
    const int barTop = 43 + std::max(0, gridHeight - TFindBar::BarHeight);
    pnlFind->setGeometry(208, barTop, gridWidth, TFindBar::BarHeight);
    gridFields->setGeometry(208, 43, gridWidth, std::max(0, barTop - FindBarGap - 43));
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    if (!FPlaced) {
        FPlaced = true;
        if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    }
    Run(&TfrmMain::FormShow);
}

void TfrmMain::paintEvent(QPaintEvent*) { Run(&TfrmMain::FormPaint); }

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ApplyAnchors();
    Run(&TfrmMain::FormResize);
    PlaceProgress();
}

void TfrmMain::PlaceProgress() {
    const int left = btnExport->x() + btnExport->width() + ProgressGap;
    const int right = btnClose->x() - ProgressGap;
    prgDisplay->setGeometry(left, btnExport->y() + (btnExport->height() - ProgressHeight) / 2, std::max(0, right - left),
                            ProgressHeight);
    lblStatus->setGeometry(left, btnExport->y(), std::max(0, right - left), btnExport->height());
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == prgDisplay && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        lblStatus->setVisible(event->type() == QEvent::Hide);
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::ShowPosition() {
    const TStringGridModel& model = gridFields->Model();
    const qelm::TableRowSource* source = model.Source();
    if (source == nullptr) {
        lblStatus->SetRecords(std::nullopt);
        lblStatus->SetPosition(std::nullopt);
        lblStatus->SetDeleted(std::nullopt);
        return;
    }
    lblStatus->SetRecords(source->RecordCount());
    lblStatus->SetDeleted(mnShowDeleted->isChecked() ? std::optional(source->RecoveredCount()) : std::nullopt);
    // The current row's place among the records as shown (sorted or not).
    const int row = gridFields->Row();
    if (source->RecordCount() == 0 || row < static_cast<int>(qelm::HeaderRowCount))
        lblStatus->SetPosition(std::nullopt);
    else
        lblStatus->SetPosition(static_cast<std::uint64_t>(row) - qelm::HeaderRowCount + 1);
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (Exporting()) {
            CancelExport();
            return;
        }
        if (Displaying() || pnlFind->Searching()) {
            pnlFind->Cancel();
            CancelDisplay();
            return;
        }
        if (gridFields->Sorting()) {
            gridFields->CancelSort();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

namespace {

// The first local file a drag carries, or an empty string.
QString DroppedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) return url.toLocalFile();
    return {};
}

}  // namespace

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppedFile(event->mimeData()).isEmpty()) return;
    event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    OpenFile(path);
}

void TfrmMain::btnOpenFileClick() {
    if (!OpenDialog1->Execute()) return;
    FSettings.SetOpenFolder(QFileInfo(OpenDialog1->FileName).absolutePath());
    LoadFile(OpenDialog1->FileName);
}

void TfrmMain::OpenFile(const QString& path) {
    RunCommand(*FBoxes, [&] { LoadFile(path); });
}

void TfrmMain::LoadFile(const QString& path) {
    // A database of its own: the grid may still show a table of the one
    // open now. The file is read beside the window, which goes on painting.
    auto db = std::make_shared<qelm::Database>();
    RunAside([&] { qelm::LoadPages(db->Pages, FileSystemPath(path)); });
    FDatabase = std::move(db);
    // The label names the file whose tables the tree shows: it changes only
    // once the new file is loaded.
    lblFileName->SetCaption(path);
    // Nothing of the file open before stays in sight: the grid goes back to
    // its start, so no table of one file shows (or is exported) under
    // another's name.
    StopDisplay();
    gridFields->Clear();
    for (auto& byMode : FMeasured)
        for (auto& measured : byMode) measured.clear();
    FRecovered.clear();
    FRecovery.reset();
    lblStatus->SetMessage({});
    FSettings.AddRecentFile(path);
    // Both dialogs start in the open database's folder.
    OpenDialog1->InitialDir = SaveDialog1->InitialDir = QFileInfo(path).absolutePath();
    qelm::BuildTableMap(*FDatabase);

    tree->SetSortType(TTreeView::stNone);
    for (const int index : {1, 2}) {
        QTreeWidgetItem* group = tree->NodeAt(index);
        if (group == nullptr) continue;
        QTreeWidgetItem* selected = tree->Selected();
        if (selected != nullptr && selected->parent() == group) tree->setCurrentItem(group);
        DeleteChildren(group);
        group->setExpanded(false);
    }
    QTreeWidgetItem* systemTables = tree->NodeAt(1);
    QTreeWidgetItem* userTables = tree->NodeAt(2);
    qelm::BuildCatalog(*FDatabase, [&](const std::string& name, bool isSystem) {
        tree->AddChild(isSystem ? systemTables : userTables, FromAnsi(name));
    });
    tree->SetSortType(TTreeView::stText);
    // A damaged file, or one that is no such database at all, says so in
    // the status line (the tree shows what could be read of it).
    FHealth = FileHealth::Of(*FDatabase);
    lblStatus->SetMessage(FHealth.Message());
    QTreeWidgetItem* root = tree->topLevelItem(0);
    root->setExpanded(true);
    for (int i = 0; i < root->childCount(); ++i) root->child(i)->setExpanded(true);
}

void TfrmMain::SetUnicodeText(bool on) {
    if (mnUnicodeText->isChecked() != on) {
        mnUnicodeText->setChecked(on);  // comes back here through `toggled`
        return;
    }
    FSettings.SetUnicodeText(on);
    const qelm::TextMode mode = on ? qelm::TextMode::Unicode : qelm::TextMode::Ansi;
    if (mode == gridFields->Model().TextMode()) return;
    // A display measuring the texts of the other mode gives way.
    StopDisplay();
    gridFields->SetTextMode(mode);
    // The table shown is shown again, as a click on it shows it.
    if (gridFields->Model().ShownTable() != nullptr) treeClick();
}

void TfrmMain::btnCloseClick() { close(); }

void TfrmMain::treeChange() { treeClick(); }

void TfrmMain::treeClick() {
    const QTreeWidgetItem* node = tree->Selected();
    if (node == nullptr || TTreeView::Level(node) != TableLevel) return;
    // A display still running gives way to this one.
    StopDisplay();
    auto busy = std::make_unique<BusyCursor>();
    const qelm::Table* table = qelm::FindTable(*FDatabase, ToAnsi(node->text(0)));
    if (table == nullptr) return;

    gridFields->SetFixedCols(1);
    gridFields->SetFixedRows(static_cast<int>(qelm::HeaderRowCount));
    // Every row is there from here on, decoded when it comes into view.
    gridFields->Model().Show(FDatabase, *table, mnShowDeleted->isChecked() ? RecoveredOf(*table) : nullptr);
    ShowPosition();
    if (const auto measured = Measured().find(table); measured != Measured().end()) {
        // Measured whole before: the same widths, at once.
        gridFields->SetColumnWidths(measured->second);
        gridFields->SetCurrentCell(static_cast<int>(qelm::HeaderRowCount), 1);
        return;
    }
    FFirstWidest = gridFields->SizeColumnsToFirstRows(FirstRows);
    gridFields->SetCurrentCell(static_cast<int>(qelm::HeaderRowCount), 1);

    // The columns' widths need every row once: measured beside the window,
    // the hourglass and the progress showing until it is done.
    const qelm::TableRowSource& source = *gridFields->Model().Source();
    FDisplay = std::make_unique<MeasuringPass>(
        FDatabase, *table, gridFields->Model().Recovered(), gridFields->Measure(),
        FDecodePass ? FDecodePass : MeasuringPass::DefaultDecode(), source.RowCount());
    connect(FDisplay.get(), &MeasuringPass::Ended, this, [this] { Run(&TfrmMain::FinishDisplay); });
    FDisplayCursor = std::move(busy);
    if (FDisplay->Thread().WaitEnded(QuickDisplay)) {
        FinishDisplay();
        return;
    }
    const MeasuringPass* display = FDisplay.get();
    FActivities->Begin(display, [display] {
        return static_cast<double>(display->Thread().Done()) /
               static_cast<double>(std::max<std::uint64_t>(display->RowCount(), 1));
    });
}

void TfrmMain::CancelDisplay() {
    if (!FDisplay) return;
    FDisplay->Thread().Stop();
    Run(&TfrmMain::FinishDisplay);
}

void TfrmMain::FinishDisplay() {
    if (!FDisplay) return;
    FDisplay->Thread().Wait();
    const std::unique_ptr<MeasuringPass> pass = std::move(FDisplay);
    FActivities->End(pass.get());
    FDisplayCursor.reset();
    // An error leaves the columns as they were.
    if (pass->Thread().Error()) std::rethrow_exception(pass->Thread().Error());
    std::vector<int> widest = pass->Widest();
    if (pass->Completed()) Measured()[gridFields->Model().ShownTable()] = widest;
    if (!pass->Completed()) {
        // Cancelled: the rows measured so far, the first rows among them.
        widest.resize(std::max(widest.size(), FFirstWidest.size()), 0);
        for (std::size_t c = 0; c < FFirstWidest.size(); ++c) widest[c] = std::max(widest[c], FFirstWidest[c]);
    }
    gridFields->SetColumnWidths(std::move(widest));
}

void TfrmMain::StopDisplay() {
    if (!FDisplay) return;
    FActivities->End(FDisplay.get());
    FDisplay.reset();
    FDisplayCursor.reset();
}

void TfrmMain::AutoSizeColumns(TStringGrid& grid) { grid.AutoSizeColumns(0, static_cast<std::size_t>(grid.ColCount())); }

void TfrmMain::AutoSizeColumn(TStringGrid& grid, int column) {
    grid.AutoSizeColumns(static_cast<std::size_t>(column), static_cast<std::size_t>(column) + 1);
}

void TfrmMain::PopupMenu1Popup() {
    const QTreeWidgetItem* node = tree->Selected();
    mnRawExport->setEnabled(node != nullptr && TTreeView::Level(node) == TableLevel);
    mnDatabaseExport->setEnabled(FDatabase->Pages.Source().Known);
    FillRecentFiles();
}

void TfrmMain::btnExportClick() {
    FExports->ExportGrid(gridFields->Model(), FDatabase);
}

void TfrmMain::mnRawExportClick() {
    const QTreeWidgetItem* node = tree->Selected();
    if (node == nullptr) return;
    FExports->ExportPages(node->text(0), FDatabase);
}

void TfrmMain::mnShowDeletedClick() {
    FSettings.SetShowDeleted(mnShowDeleted->isChecked());
    // The table shown is shown again, as a click on it shows it: with or
    // without its recovered records, its columns fitting the rows shown.
    StopDisplay();
    if (gridFields->Model().ShownTable() != nullptr) treeClick();
}

std::shared_ptr<const qelm::RecoveredLocators> TfrmMain::RecoveredOf(const qelm::Table& table) {
    auto& found = FRecovered[&table];
    if (!found) {
        const BusyCursor busy;
        if (!FRecovery) FRecovery = std::make_unique<qelm::RecordRecovery>(*FDatabase);
        found = std::make_shared<const qelm::RecoveredLocators>(FRecovery->Locate(table));
    }
    return found;
}

QString TfrmMain::RecoveredToolTip(std::size_t row, std::size_t col) {
    const TStringGridModel& model = gridFields->Model();
    const qelm::RecoveredLocator* at = col == 0 ? model.RecoveredAt(row) : nullptr;
    if (at == nullptr || model.ShownTable() == nullptr || !FRecovery || model.ShownDatabase() != FDatabase) return {};
    const std::uint64_t number = static_cast<std::uint64_t>(at - model.Recovered()->data()) + 1;
    const qelm::RecoveredInfo info = FRecovery->Describe(*model.ShownTable(), *at, number);
    return QStringLiteral("Удалённая запись У%1\nСмещение: %2\nСтраница: %3\nСпособ: %4\nДостоверность: %5\nПричины: %6")
        .arg(number)
        .arg(info.Offset)
        .arg(info.PageIndex)
        .arg(QString::fromUtf8(qelm::RecoveryMethodName(info.Method)))
        .arg(QString::fromUtf8(qelm::ConfidenceName(info.Level)))
        .arg(QString::fromStdString(info.Reasons));
}

void TfrmMain::mnDatabaseExportClick() {
    if (!FDatabase->Pages.Source().Known) return;
    FExports->ExportDatabase(QFileInfo(lblFileName->Caption()).completeBaseName(), lblFileName->Caption(),
                             FHealth.Findings(), FDatabase);
}

bool TfrmMain::Exporting() const { return FExports->Running(); }

void TfrmMain::CancelExport() { FExports->Cancel(); }

void TfrmMain::SetExportSeam(PassThread::Seam seam) { FExports->SetSeam(std::move(seam)); }
