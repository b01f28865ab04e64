/*
 * Turns the arguments into one action and answers help, version and usage errors on the terminal.
 * For a file, it queues the window's open command for when the event loop runs. AnswerOnTerminal
 * has nothing to print for Open and returns 0.
 */
#include "CommandLine.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <cstdio>
#include <exception>
#include <string>

#include "AnsiText.h"
#include "Main.h"
#include "PageImage.h"
#include "VersionInfoCore.h"

namespace {

constexpr const char* Usage =
    "usage: qelmview [FILE]\n"
    "\n"
    "Shows the tables of a qelm_data.00 database file in a window. FILE, when given,\n"
    "is opened at start the way the open button opens a file; \"-\" reads it from\n"
    "standard input.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the program's name and version and exit\n"
    "\n"
    "Qt's own options (-platform NAME, -style NAME, ...) are accepted as well.\n"
    "Exit status: 0 when the window is closed, 2 on a usage error.\n";

// Succeeds only when the UTF-8 text is both written and flushed. Help and version turn a false
// result into exit status 1, while Error ignores it.
bool Print(std::FILE* out, const QString& text) {
    return std::fputs(text.toUtf8().constData(), out) >= 0 && std::fflush(out) == 0;
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    QStringList files;
    QString error;
    // Cleared by the first "--": every later argument, "-x" or "--help" alike, is then taken as a
    // FILE.
    bool options = true;
    for (const QString& argument : arguments) {
        if (options && argument == QLatin1String("--")) {
            options = false;
        } else if (options && (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            return {CommandLine::Action::Help, {}, {}};
        } else if (options && argument == QLatin1String("--version")) {
            return {CommandLine::Action::Version, {}, {}};
        } else if (options && argument.startsWith(u'-') && argument != QLatin1String("-")) {
            // Only the first unknown option is reported, but the loop goes on, so a later "--help"
            // still wins: "-x --help" gives Help.
            if (error.isEmpty()) error = QStringLiteral("unknown option \"%1\"").arg(argument);
        } else {
            files << argument;
        }
    }
    // Checked after the loop, so help and version anywhere before "--" beat these errors; "a b"
    // reports 2 given.
    if (error.isEmpty() && files.size() > 1)
        error = QStringLiteral("one FILE at most, %1 given").arg(files.size());
    // An empty argument is counted as a FILE by the loop and rejected here.
    if (error.isEmpty() && !files.isEmpty() && files.front().isEmpty()) error = QStringLiteral("FILE is empty");
    if (!error.isEmpty()) return {CommandLine::Action::Error, {}, error};

    CommandLine command;
    if (!files.isEmpty()) {
        const QString& file = files.front();
        // The window's label shows the full path of the open file, as the
        // open dialog gives it.
        command.file = file == QLatin1String(qelm::StandardInputPath.data(), qelm::StandardInputPath.size())
                           ? file
                           : QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    }
    return command;
}

int AnswerOnTerminal(const CommandLine& command) {
    switch (command.action) {
    case CommandLine::Action::Open:
        return 0;
    case CommandLine::Action::Help:
        return Print(stdout, QString::fromLatin1(Usage)) ? 0 : 1;
    case CommandLine::Action::Version:
        // The window's caption, from this executable's own version block.
        try {
            qelm::version::VersionInfoCore info;
            const std::string productName = info.ProductName();
            const std::string caption = productName + " v" + info.FileVersion();
            return Print(stdout, QString::fromStdString(qelm::AnsiToUtf8(caption)) + u'\n') ? 0 : 1;
        } catch (const std::exception& e) {
            Print(stderr, QStringLiteral("qelmview: %1\n").arg(QString::fromUtf8(e.what())));
            return 1;
        }
    case CommandLine::Action::Error:
        Print(stderr, QStringLiteral("qelmview: %1\nTry 'qelmview --help'.\n").arg(command.error));
        return 2;
    }
    return 2;
}

void OpenAtStart(TfrmMain& window, const CommandLine& command) {
    if (command.action != CommandLine::Action::Open || command.file.isEmpty()) return;
    // Queued, so the call runs once the event loop dispatches it. The file is copied into the
    // lambda, so the command may be gone by then, but the window must outlive the call.
    QMetaObject::invokeMethod(
        &window, [&window, file = command.file] { window.OpenFile(file); }, Qt::QueuedConnection);
}
