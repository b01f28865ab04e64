#pragma once
// The viewer's one window: the path of the open file, the tree of its tables,
// the grid that shows one table, three buttons, the two file dialogs and the
// tree's context menu.
#include <QWidget>
#include <memory>

#include "Database.h"
#include "FileDialog.h"
#include "MessageBoxes.h"
#include "StringGrid.h"
#include "TreeView.h"

class QAction;
class QMenu;
class TLabel3D;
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
    TLabel3D* lblFileName;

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
    void AutoSizeColumns(TStringGrid& grid);
    void AutoSizeColumn(TStringGrid& grid, int column);

    const qelm::Database& Database() const { return FDatabase; }
    MessageBoxes& Boxes() { return *FBoxes; }
    void SetMessageBoxes(std::unique_ptr<MessageBoxes> boxes) { FBoxes = std::move(boxes); }

    // The outer size the layout is measured from: the client area and a
    // frame of 8 by 27 pixels, whatever frame the window manager draws.
    QSize OuterSize() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A file dropped on the window is opened like one chosen in the dialog.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Runs a handler; what it throws goes to the error box.
    void Run(void (TfrmMain::*handler)());
    void ApplyAnchors();
    // The open command after its dialog: loads `path` and fills the tree.
    void LoadFile(const QString& path);

    qelm::Database FDatabase;
    std::unique_ptr<MessageBoxes> FBoxes;
    bool FPlaced = false;
};
