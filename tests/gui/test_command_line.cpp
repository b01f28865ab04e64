// The viewer's command line: what it asks for, the file opened at start
// through the window's open command, and the built qelmview answering --help
// and --version on the terminal without a display.
#include <QDir>
#include <QProcess>

#include "BuiltExecutables.h"
#include "CommandLine.h"
#include "GuiTest.h"
#include "GuiTestMain.h"

using namespace guitest;
using Action = CommandLine::Action;

// Makes Action known to the meta-type system, so it can be a data column and be fetched with
// QFETCH.
Q_DECLARE_METATYPE(CommandLine::Action)

namespace {

// exitCode stays -1, and out and err stay empty, when the run times out or crashes, so any check
// for exit code 0 or 2 fails.
struct Run {
    int exitCode = -1;
    QByteArray out, err;
};

// Runs the built viewer; `display` false takes away every way to a display,
// so that a run which asks for one fails.
Run RunViewer(const QStringList& arguments, bool display) {
    // Both display variables are removed either way. With display true, the offscreen platform
    // lets the application start with no display server at all.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), display ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QString::fromLocal8Bit(QelmviewPath), arguments);
    Run run;
    // A run that does not finish within LongWait, or that ends abnormally, is killed and waited
    // for, so no process outlives the test. The caller then gets the default Run.
    if (!process.waitForFinished(LongWait) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // Both channels are read only after the process has finished, so they hold all of its output.
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

}  // namespace

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void parses_data();
    void parses();
    void fileOpensThroughTheOpenCommand();
    void unreadableFileGoesToTheErrorBox();
    void noFileOpensNothing();
    void versionPrintsTheCaptionWithoutADisplay();
    void helpPrintsUsageWithoutADisplay();
    void usageErrorsExitWithTwo_data();
    void usageErrorsExitWithTwo();
};

void CommandLineTest::parses_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("file");   // Open: the file, with <cwd> for the current folder
    QTest::addColumn<QString>("error");  // Error: a part of the message

    // No arguments give Open with an empty file. The noFileOpensNothing test shows that this opens
    // nothing.
    QTest::newRow("nothing") << QStringList{} << Action::Open << QString() << QString();
    QTest::newRow("absolute") << QStringList{"/data/qelm_data.00"} << Action::Open << "/data/qelm_data.00" << QString();
    QTest::newRow("relative") << QStringList{"db/qelm_data.00"} << Action::Open << "<cwd>/db/qelm_data.00" << QString();
    QTest::newRow("dots cleaned") << QStringList{"./a/../qelm_data.00"} << Action::Open << "<cwd>/qelm_data.00"
                                  << QString();
    // A lone dash stays as it is and is not made absolute.
    QTest::newRow("standard input") << QStringList{"-"} << Action::Open << "-" << QString();
    QTest::newRow("help") << QStringList{"--help"} << Action::Help << QString() << QString();
    QTest::newRow("-h") << QStringList{"-h"} << Action::Help << QString() << QString();
    QTest::newRow("version") << QStringList{"--version"} << Action::Version << QString() << QString();
    // Help and version win over a file or an unknown option given before them. When both are
    // given, the one that comes first wins.
    QTest::newRow("help after a file") << QStringList{"x", "--help"} << Action::Help << QString() << QString();
    QTest::newRow("version after a bad option") << QStringList{"--bogus", "--version"} << Action::Version
                                                << QString() << QString();
    QTest::newRow("first of help and version") << QStringList{"--version", "--help"} << Action::Version << QString()
                                               << QString();
    // After --, every argument is a file name, even one that looks like an option, and it is made
    // absolute against the current folder.
    QTest::newRow("after --, a file") << QStringList{"--", "--help"} << Action::Open << "<cwd>/--help" << QString();
    QTest::newRow("after --, a dash file") << QStringList{"--", "-x"} << Action::Open << "<cwd>/-x" << QString();
    // An error is matched only by a part of its message: the quoted argument, the count of files
    // given, or the word "empty".
    QTest::newRow("unknown option") << QStringList{"--bogus", "f"} << Action::Error << QString() << "\"--bogus\"";
    QTest::newRow("option with a value") << QStringList{"--version=2"} << Action::Error << QString()
                                         << "\"--version=2\"";
    QTest::newRow("two files") << QStringList{"a", "b"} << Action::Error << QString() << "2 given";
    QTest::newRow("empty file name") << QStringList{""} << Action::Error << QString() << "empty";
}

void CommandLineTest::parses() {
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(QString, file);
    QFETCH(QString, error);
    const CommandLine command = ParseCommandLine(arguments);
    QCOMPARE(command.action, action);
    // replace changes the fetched copy. An expected empty file has no <cwd> in it and stays empty.
    QCOMPARE(command.file, file.replace(QStringLiteral("<cwd>"), QDir::currentPath()));
    // Only Error carries a message; every other action must leave it empty.
    if (action == Action::Error)
        QVERIFY2(command.error.contains(error), qPrintable(command.error));
    else
        QVERIFY(command.error.isEmpty());
}

void CommandLineTest::fileOpensThroughTheOpenCommand() {
    DatabaseBuilder b;
    AddIntTable(b, "calendar", 200, 2);
    TempFile tmp;
    const QString path = Save(b, tmp);
    // Named relative to the current folder, as in a shell.
    const QString previous = QDir::currentPath();
    // The relative name is resolved against the current folder when it is parsed. The temporary
    // folder is current only around the parse, so the file must already be absolute to match the
    // path Save returned.
    QVERIFY(QDir::setCurrent(tmp.dir.path()));
    const CommandLine command = ParseCommandLine({QStringLiteral("qelm_data.00")});
    QVERIFY(QDir::setCurrent(previous));

    Window w;
    OpenAtStart(*w.form, command);
    // Once the event loop runs, not before: the open is a posted call, and
    // it has run (the file loaded) once the posted events are delivered.
    QVERIFY(w.form->lblFileName->Caption().isEmpty());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(w.form->lblFileName->Caption(), path);
    QCOMPARE(w.Children(QStringLiteral("User Tables")), QStringList{"calendar"});
    QVERIFY(w.form->tree->topLevelItem(0)->isExpanded());
    QVERIFY(w.shown.errors.isEmpty());
    QVERIFY(w.open.seen.empty());  // no dialog was run
}

void CommandLineTest::unreadableFileGoesToTheErrorBox() {
    TempFile tmp;
    // Nothing in this test creates this file, so opening it fails.
    const QString missing = tmp.Path();
    Window w;
    OpenAtStart(*w.form, ParseCommandLine({missing}));
    QCoreApplication::sendPostedEvents();
    // Exactly one error box names the path. The file label and the loaded pages stay empty, so a
    // failed open leaves the window as it was.
    QCOMPARE(w.shown.errors.size(), 1);
    QVERIFY2(w.shown.errors[0].contains(missing), qPrintable(w.shown.errors[0]));
    QVERIFY(w.form->lblFileName->Caption().isEmpty());
    QVERIFY(w.form->Database().Pages.empty());
}

void CommandLineTest::noFileOpensNothing() {
    // Empty arguments give Open with no file, and "--bogus x" gives Error. Neither may raise an
    // error box or set the file label.
    for (const QStringList& arguments : {QStringList{}, QStringList{"--bogus", "x"}}) {
        Window w;
        OpenAtStart(*w.form, ParseCommandLine(arguments));
        // What a posted open would have done, it has done by now.
        QCoreApplication::sendPostedEvents();
        QVERIFY(w.shown.errors.isEmpty());
        QVERIFY(w.form->lblFileName->Caption().isEmpty());
    }
}

void CommandLineTest::versionPrintsTheCaptionWithoutADisplay() {
    // With display false, --version must print and exit before anything needs a display. It prints
    // the caption text with QELM_VERSION_TEXT and a newline, and writes nothing to stderr.
    const Run run = RunViewer({QStringLiteral("--version")}, false);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, QByteArray("qelm_data.00 Viewer v" QELM_VERSION_TEXT "\n"));
    QCOMPARE(run.exitCode, 0);
}

void CommandLineTest::helpPrintsUsageWithoutADisplay() {
    for (const char* option : {"--help", "-h"}) {
        // A file after the option does not stop the usage from being printed, and the exit code is
        // still 0.
        const Run run = RunViewer({QString::fromLatin1(option), QStringLiteral("file")}, false);
        QCOMPARE(run.err, QByteArray());
        QVERIFY2(run.out.startsWith("usage: qelmview [FILE]\n"), run.out.constData());
        QVERIFY(run.out.contains("--version"));
        QCOMPARE(run.exitCode, 0);
    }
}

void CommandLineTest::usageErrorsExitWithTwo_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("unknown option") << QStringList{"--bogus"} << QByteArray("unknown option \"--bogus\"");
    // Qt's own options are the application object's, not FILEs.
    QTest::newRow("two files and Qt's option") << QStringList{"-style", "fusion", "a", "b"}
                                               << QByteArray("one FILE at most, 2 given");
}

void CommandLineTest::usageErrorsExitWithTwo() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    // These runs get the offscreen display, because Qt's own options are taken by the application
    // object before the arguments are checked, as the second row relies on.
    const Run run = RunViewer(arguments, true);
    QCOMPARE(run.out, QByteArray());
    // The message goes to stderr after the program's name, points to --help, and leaves stdout
    // empty.
    QVERIFY2(run.err.contains("qelmview: " + message + "\n"), run.err.constData());
    QVERIFY(run.err.contains("--help"));
    QCOMPARE(run.exitCode, 2);
}

QELM_GUI_TEST(CommandLineTest)
#include "test_command_line.moc"
