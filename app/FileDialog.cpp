#include "FileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

QString DialogStartFolder(const QString& executableFolder) {
    // Writable as the file system answers for this user (root included: a
    // read-only mount or a missing folder says no).
    if (QFileInfo(executableFolder).isDir() && QFileInfo(executableFolder).isWritable()) return executableFolder;
    return QDir::homePath();
}

TFileDialog::TFileDialog(Kind kind, QObject* owner) : QObject(owner), FKind(kind) {}

TFileDialog::~TFileDialog() = default;

QStringList TFileDialog::NameFilters() const {
    QStringList filters;
    const QStringList parts = Filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        QString masks = parts[i + 1];
        masks.replace(u';', u' ');
        filters << description + QStringLiteral(" (") + masks + QLatin1Char(')');
    }
    return filters;
}

bool TFileDialog::Execute() {
    const std::optional<QString> chosen = FRunner ? FRunner->Run(*this) : std::nullopt;
    if (!chosen) return false;
    FileName = *chosen;
    return true;
}

void TFileDialog::SetRunner(std::unique_ptr<FileDialogRunner> runner) { FRunner = std::move(runner); }

std::optional<QString> QtFileDialogRunner::Run(const TFileDialog& dialog) {
    QFileDialog box(parent_);
    const bool save = dialog.DialogKind() == TFileDialog::Kind::Save;
    box.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    box.setFileMode(dialog.FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    box.setOption(QFileDialog::ReadOnly, false);
    box.setOption(QFileDialog::DontConfirmOverwrite, !dialog.OverwritePrompt);
    // The list shows the descriptions alone, as they are written.
    box.setOption(QFileDialog::HideNameFilterDetails, true);
    box.setSizeGripEnabled(dialog.EnableSizing);
    box.setNameFilters(dialog.NameFilters());
    if (!dialog.InitialDir.isEmpty()) box.setDirectory(dialog.InitialDir);
    if (!dialog.FileName.isEmpty()) box.selectFile(dialog.FileName);
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = box.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.first();
}
