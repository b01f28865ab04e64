#pragma once
// The open and save dialogs as the window uses them: a filter of
// "description|mask" pairs, a proposed file name, an initial folder and a few
// options; `Execute` shows the dialog and tells whether a file was chosen.
// Showing is done by a runner, which tests replace with a double.
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QWidget;
class TFileDialog;

// The folder the dialogs start in for an executable in `executableFolder`:
// that folder while the user may write there (a build, a copy of its own),
// else the user's home folder (an installed program's folder).
QString DialogStartFolder(const QString& executableFolder);

class FileDialogRunner {
public:
    virtual ~FileDialogRunner() = default;
    // The chosen file's full path, or nothing when the user cancelled.
    virtual std::optional<QString> Run(const TFileDialog& dialog) = 0;
    // The filter chosen in the dialog just run, from 1; 0 when the runner
    // cannot tell (the chosen name's extension tells then).
    virtual int ChosenFilter() const { return 0; }
};

class TFileDialog : public QObject {
    Q_OBJECT
public:
    enum class Kind { Open, Save };

    TFileDialog(Kind kind, QObject* owner);
    ~TFileDialog() override;

    Kind DialogKind() const { return FKind; }

    QString Filter;      // "description|mask|description|mask..."
    QString FileName;    // proposed name before, chosen path after `Execute`
    QString InitialDir;
    // Before `Execute` the filter shown first, from 1; after it the filter
    // chosen: the one picked in the dialog, or, when the runner cannot tell,
    // the one whose "*.ext" mask the chosen name ends in (else unchanged).
    int FilterIndex = 1;
    // Open: the path and the file must exist. Save: ask before overwriting.
    bool HideReadOnly = true;
    bool PathMustExist = true;
    bool FileMustExist = false;
    bool OverwritePrompt = false;
    bool EnableSizing = true;

    // The filter as Qt's name filters: "description (mask mask)". The dialog
    // hides the bracketed masks again, so it lists the descriptions alone.
    QStringList NameFilters() const;

    bool Execute();
    void SetRunner(std::unique_ptr<FileDialogRunner> runner);

private:
    Kind FKind;
    std::unique_ptr<FileDialogRunner> FRunner;
};

class TOpenDialog final : public TFileDialog {
    Q_OBJECT
public:
    explicit TOpenDialog(QObject* owner) : TFileDialog(Kind::Open, owner) {}
};

class TSaveDialog final : public TFileDialog {
    Q_OBJECT
public:
    explicit TSaveDialog(QObject* owner) : TFileDialog(Kind::Save, owner) {}
};

// Shows a QFileDialog over `parent`.
class QtFileDialogRunner final : public FileDialogRunner {
public:
    explicit QtFileDialogRunner(QWidget* parent) : parent_(parent) {}
    std::optional<QString> Run(const TFileDialog& dialog) override;
    int ChosenFilter() const override { return chosen_; }

private:
    QWidget* parent_;
    int chosen_ = 0;
};

// Answers every dialog with one path, as if the user had chosen it: for the
// tools that drive the window without a person (benchmark, screenshot).
class FixedAnswerRunner final : public FileDialogRunner {
public:
    explicit FixedAnswerRunner(QString path) : path_(std::move(path)) {}
    std::optional<QString> Run(const TFileDialog&) override { return path_; }

private:
    QString path_;
};
