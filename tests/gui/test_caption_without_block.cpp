// An executable without a version block: the error box, and the caption the
// window stores.
#include <QMessageBox>

#include "GuiTest.h"
#include "GuiTestMain.h"

using namespace guitest;

class CaptionWithoutBlock : public QObject {
    Q_OBJECT
private slots:
    void showsTheErrorAndKeepsTheStoredCaption();
};

void CaptionWithoutBlock::showsTheErrorAndKeepsTheStoredCaption() {
    const ConfigFolder config;
    TfrmMain form;
    Shown shown;
    form.SetMessageBoxes(std::make_unique<RecordingBoxes>(shown));
    form.show();
    QCOMPARE(shown.errors, QStringList{QStringLiteral("Error in detecting VersionInfo size!")});
    QVERIFY(form.isVisible());
    QCOMPARE(form.windowTitle(), QStringLiteral("qelm_data.00 Viewer"));
}

QELM_GUI_TEST(CaptionWithoutBlock)
#include "test_caption_without_block.moc"
