// The viewer's entry: the command line, the application object, the one
// window, the event loop.
#include <QApplication>
#include <QStringList>
#include <clocale>

#include "CommandLine.h"
#include "Fonts.h"
#include "Main.h"
#include "QtTranslations.h"

int main(int argc, char* argv[]) {
    // Dates and times are shown in the user's regional formats.
    std::setlocale(LC_ALL, "");
    // --help and --version answer on the terminal before anything asks for a
    // display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (const CommandLine early = ParseCommandLine(arguments);
        early.action == CommandLine::Action::Help || early.action == CommandLine::Action::Version)
        return AnswerOnTerminal(early);

    QApplication application(argc, argv);
    InstallQtTranslations(application);
    const CommandLine command = ParseCommandLine(QApplication::arguments().mid(1));
    if (command.action != CommandLine::Action::Open) return AnswerOnTerminal(command);
    RegisterFonts();
    TfrmMain frmMain;
    frmMain.show();
    OpenAtStart(frmMain, command);
    return application.exec();
}
