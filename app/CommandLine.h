#pragma once
// What the viewer's command line asks for: a file to open at start, or an
// answer on the terminal (the help, the version, a usage error) instead of
// the window.
#include <QString>
#include <QStringList>

class TfrmMain;

struct CommandLine {
    enum class Action { Open, Help, Version, Error };
    Action action = Action::Open;
    // Open: the file to open once the window is shown, as an absolute path
    // ("-" stays "-": standard input); empty when none is given.
    QString file;
    // Error: what is wrong, in one line.
    QString error;
};

// Reads the arguments that follow the program's name. "--help" (or "-h") and
// "--version" win wherever they stand before a "--"; anything else that
// starts with "-" (but "-" itself) is an unknown option; at most one FILE.
// Qt's own options (-platform, -style, ...) are gone from the list once the
// application object has read them, so the list is read again then.
CommandLine ParseCommandLine(const QStringList& arguments);

// Answers Help and Version on standard output and Error on standard error
// (with a pointer to --help). Returns the exit status: 0, 1 when the
// version cannot be read or the output not written, 2 for a usage error.
int AnswerOnTerminal(const CommandLine& command);

// Opens the command line's file in `window` through its open command as soon
// as the event loop runs, so that an error lands in the usual error box over
// the shown window. Does nothing when no file is given.
void OpenAtStart(TfrmMain& window, const CommandLine& command);
