// qelmshot FILE TABLE OUT.png: builds the viewer's window, opens FILE through
// the window's own open command (the open dialog answered with FILE), selects
// TABLE in the tree and saves the window as an image. scripts/screenshot.sh
// runs it under Xvfb for the picture in docs/.
#include <QApplication>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>
#include <clocale>
#include <cstdio>
#include <memory>

#include "Fonts.h"
#include "Main.h"
#include "xpButton.h"

namespace {

// Runs the event loop for `ms` milliseconds.
void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool WaitExposed(QWidget& window) {
    QElapsedTimer clock;
    clock.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed())) {
        if (clock.elapsed() > 5000) return false;
        Wait(20);
    }
    return true;
}

QTreeWidgetItem* FindNode(QTreeWidgetItem* node, const QString& text) {
    if (TTreeView::Level(node) == 2 && node->text(0) == text) return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (auto* found = FindNode(node->child(i), text)) return found;
    return nullptr;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::setlocale(LC_ALL, "");
    QApplication application(argc, argv);
    if (argc != 4) {
        std::fputs("usage: qelmshot FILE TABLE OUT.png\n", stderr);
        return 2;
    }
    const QString file = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString table = QString::fromLocal8Bit(argv[2]);
    RegisterFonts();
    // A window as a first run shows it: settings in a folder of its own.
    const QTemporaryDir config;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    TfrmMain frmMain;
    frmMain.show();
    if (!WaitExposed(frmMain)) {
        std::fputs("qelmshot: the window was not shown\n", stderr);
        return 1;
    }
    frmMain.OpenDialog1->SetRunner(std::make_unique<FixedAnswerRunner>(file));
    frmMain.btnOpenFile->click();
    QTreeWidgetItem* node = nullptr;
    for (int i = 0; i < frmMain.tree->topLevelItemCount() && !node; ++i)
        node = FindNode(frmMain.tree->topLevelItem(i), table);
    if (!node) {
        std::fprintf(stderr, "qelmshot: no table \"%s\" in the tree\n", argv[2]);
        return 1;
    }
    frmMain.tree->expandItem(node->parent());
    frmMain.tree->setCurrentItem(node);
    frmMain.tree->setFocus();
    Wait(300);
    if (!frmMain.grab().save(QString::fromLocal8Bit(argv[3]))) {
        std::fprintf(stderr, "qelmshot: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
