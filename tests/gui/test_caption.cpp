// The caption from the version block embedded in this test executable.
#include "GuiTest.h"
#include "GuiTestMain.h"

using namespace guitest;

class Caption : public QObject {
    Q_OBJECT
private slots:
    void readsProductNameAndFileVersion();
};

void Caption::readsProductNameAndFileVersion() {
    Window w;  // shown
    QCOMPARE(w.form->windowTitle(), QStringLiteral("qelm_data.00 Viewer v1.0.1.6"));
    QVERIFY(w.shown.errors.isEmpty());
    // Shown again, the block is read again and gives the same caption.
    w.form->setWindowTitle(QString::fromUtf16(TfrmMain::StoredCaption));
    w.form->hide();
    w.form->show();
    QCOMPARE(w.form->windowTitle(), QStringLiteral("qelm_data.00 Viewer v1.0.1.6"));
}

QELM_GUI_TEST(Caption)
#include "test_caption.moc"
