// The viewer's entry: the application object, the one window, the event loop.
#include <QApplication>
#include <clocale>

#include "Fonts.h"
#include "Main.h"
#include "QtTranslations.h"

int main(int argc, char* argv[]) {
    // Dates and times are shown in the user's regional formats.
    std::setlocale(LC_ALL, "");
    QApplication application(argc, argv);
    InstallQtTranslations(application);
    RegisterFonts();
    TfrmMain frmMain;
    frmMain.show();
    return application.exec();
}
