// The hourglass: whatever cursor was set before, every way out of a long
// command leaves no override cursor, errors included.
#include "GuiTest.h"
#include "GuiTestMain.h"

using namespace guitest;

class Cursor : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void afterEveryWayOut_data();
    void afterEveryWayOut();

private:
    // A fresh window for each data row: init builds it and cleanup drops it, so no row sees
    // another row's saved files or errors.
    std::unique_ptr<TaskShown> shown_;
};

void Cursor::init() {
    // If a QVERIFY fails in init, QtTest does not run that row's test function.
    shown_ = std::make_unique<TaskShown>(3);
    QVERIFY(shown_->task != nullptr);
}

void Cursor::cleanup() {
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    shown_.reset();
}

void Cursor::afterEveryWayOut_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("errors");
    QTest::newRow("table shown") << "show" << 0;
    QTest::newRow("no table of that name") << "unknown" << 0;
    QTest::newRow("raw export written") << "raw" << 0;
    QTest::newRow("raw export fails") << "raw-fails" << 1;
    QTest::newRow("excel export written") << "excel" << 0;
    QTest::newRow("excel export fails") << "excel-fails" << 1;
    QTest::newRow("xlsx export written") << "xlsx" << 0;
    QTest::newRow("xlsx export fails") << "xlsx-fails" << 1;
    QTest::newRow("database export written") << "database" << 0;
    QTest::newRow("database export fails") << "database-fails" << 1;
}

void Cursor::afterEveryWayOut() {
    QFETCH(QString, way);
    QFETCH(int, errors);
    Window& w = shown_->w;
    QTreeWidgetItem* task = shown_->task;
    // A path under folders that do not exist, so writing to it fails. Each failing row answers the
    // save dialog with it, and its error must name it.
    const QString unwritable = shown_->tmp.Path(QStringLiteral("no/such/folder/out"));
    // Two override cursors are stacked before the command. The check below passes only if the
    // command leaves none at all, not just if it pops the one it set.
    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    QGuiApplication::setOverrideCursor(QCursor(Qt::IBeamCursor));
    if (way == QLatin1String("show")) {
        w.form->treeClick();
        w.WaitDisplayed();
    } else if (way == QLatin1String("unknown")) {
        // Renaming the item to a name no table has takes the path for an unknown table, which must
        // report no error either.
        task->setText(0, QStringLiteral("nosuchtable"));
        w.form->treeClick();
        w.WaitDisplayed();
    } else if (way.startsWith(QLatin1String("raw"))) {
        w.save.answers.push_back(way == QLatin1String("raw") ? shown_->tmp.Path(QStringLiteral("task.tbl")) : unwritable);
        w.form->mnRawExport->trigger();
    } else if (way.startsWith(QLatin1String("database"))) {
        w.save.answers.push_back(way == QLatin1String("database") ? shown_->tmp.Path(QStringLiteral("all.sqlite")) : unwritable);
        w.form->mnDatabaseExport->trigger();
    } else if (way.startsWith(QLatin1String("xlsx"))) {
        // The xlsx rows click the same button as the excel rows; only the suffix of the answered
        // name sets them apart, so the failing path keeps .xlsx too.
        w.save.answers.push_back(way == QLatin1String("xlsx") ? shown_->tmp.Path(QStringLiteral("task.xlsx"))
                                                               : unwritable + QStringLiteral(".xlsx"));
        w.form->btnExport->click();
    } else {
        w.save.answers.push_back(way == QLatin1String("excel") ? shown_->tmp.Path(QStringLiteral("task.xls")) : unwritable);
        w.form->btnExport->click();
    }
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(w.shown.errors.size(), errors);
    if (errors > 0) QVERIFY2(w.shown.errors[0].contains(unwritable), qPrintable(w.shown.errors[0]));
}

QELM_GUI_TEST(Cursor)
#include "test_cursor.moc"
