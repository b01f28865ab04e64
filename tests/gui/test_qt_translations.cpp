// Qt's standard texts follow the user's locale: under a Russian locale the
// dialogs' buttons are Russian, as the window's own captions are.
#include <QDialogButtonBox>
#include <QPushButton>
#include <QtTest>

#include "GuiTestMain.h"
#include "QtTranslations.h"

class QtTranslations : public QObject {
    Q_OBJECT
private slots:
    void russianLocaleGetsRussianDialogs();
};

void QtTranslations::russianLocaleGetsRussianDialogs() {
    auto cancelText = [] {
        QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
        return box.button(QDialogButtonBox::Cancel)->text();
    };
    // The C locale has nothing to translate to: Qt's own English stays.
    QVERIFY(!InstallQtTranslations(*QCoreApplication::instance(), QLocale::c()));
    QCOMPARE(cancelText(), QStringLiteral("Cancel"));

    // The tests run under LC_ALL=ru_RU.UTF-8, which is the user's locale here.
    QCOMPARE(QLocale().name(), QStringLiteral("ru_RU"));
    QVERIFY(InstallQtTranslations(*QCoreApplication::instance()));
    QCOMPARE(cancelText(), QStringLiteral("Отмена"));
    QDialogButtonBox box(QDialogButtonBox::Open);
    QCOMPARE(box.button(QDialogButtonBox::Open)->text(), QStringLiteral("Открыть"));
}

QELM_GUI_TEST(QtTranslations)
#include "test_qt_translations.moc"
