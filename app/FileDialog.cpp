/*
 * Turns the window's "description|mask" filter into Qt name filters, shows the dialog through a
 * replaceable runner, and writes the chosen path and filter back into the dialog's public fields.
 * Execute asks the runner for a path, takes the filter the runner reports when it reports one, and
 * otherwise works out the filter from the chosen name's extension. The Qt runner also keeps the
 * extension of the proposed name in step with whatever filter the user picks.
 */
#include "FileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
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
    // Items are taken in pairs, and a trailing odd item is ignored; "Excel|*.xlsx|All|*.*;*" gives
    // "Excel (*.xlsx)" and "All (*.* *)".
    const QStringList parts = Filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        QString masks = parts[i + 1];
        masks.replace(u';', u' ');
        filters << description + QStringLiteral(" (") + masks + QLatin1Char(')');
    }
    return filters;
}

namespace {

// The extension of a "*.ext" mask with its dot, else an empty string.
QString MaskExtension(const QString& mask) {
    // The size check rejects a bare "*."; "*.xlsx" gives ".xlsx", while "*.*" gives an empty
    // string because its extension holds '*'.
    if (!mask.startsWith(QStringLiteral("*.")) || mask.size() < 3) return {};
    const QString ext = mask.mid(1);
    return ext.contains(u'*') || ext.contains(u'?') || ext.contains(u';') ? QString() : ext;
}

// Each filter's "*.ext" extension, in order ("" for other masks).
QStringList FilterExtensions(const QString& filter) {
    QStringList extensions;
    const QStringList parts = filter.split(u'|');
    // One entry per pair, so entry i belongs to the name filter at index i and to FilterIndex i+1.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) extensions << MaskExtension(parts[i + 1]);
    return extensions;
}

}  // namespace

bool TFileDialog::Execute() {
    // Without a runner nothing is shown, and the dialog's fields stay unchanged.
    const std::optional<QString> chosen = FRunner ? FRunner->Run(*this) : std::nullopt;
    if (!chosen) return false;
    FileName = *chosen;
    if (const int picked = FRunner->ChosenFilter(); picked > 0) {
        FilterIndex = picked;
    } else {
        const QStringList extensions = FilterExtensions(Filter);
        // The last matching filter wins, so with ".gz" and ".tar.gz" both present, "a.tar.gz"
        // takes whichever of the two comes later; when nothing matches, FilterIndex keeps its
        // earlier value.
        for (qsizetype i = 0; i < extensions.size(); ++i)
            if (!extensions[i].isEmpty() && FileName.endsWith(extensions[i], Qt::CaseInsensitive))
                FilterIndex = static_cast<int>(i + 1);
    }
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
    const QStringList nameFilters = dialog.NameFilters();
    box.setNameFilters(nameFilters);
    // An index outside 1..count leaves Qt's own first selection in place.
    if (dialog.FilterIndex >= 1 && dialog.FilterIndex <= nameFilters.size())
        box.selectNameFilter(nameFilters[dialog.FilterIndex - 1]);
    if (!dialog.InitialDir.isEmpty()) box.setDirectory(dialog.InitialDir);
    if (!dialog.FileName.isEmpty()) box.selectFile(dialog.FileName);
    // Another filter picked: a proposed name that ends in one filter's
    // extension takes the new filter's, so the name and the format agree.
    const QStringList extensions = FilterExtensions(dialog.Filter);
    // The lambda captures locals by reference; this holds because the connection dies with the box
    // before Run returns.
    QObject::connect(&box, &QFileDialog::filterSelected, &box, [&](const QString& picked) {
        const qsizetype to = nameFilters.indexOf(picked);
        auto* edit = box.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (to < 0 || to >= extensions.size() || extensions[to].isEmpty() || edit == nullptr) return;
        const QString name = edit->text();
        for (const QString& ext : extensions)
            if (!ext.isEmpty() && name.endsWith(ext, Qt::CaseInsensitive)) {
                // Example: the name "data.csv" with the extensions ".xlsx" and ".csv", after
                // picking the first filter, becomes "data.xlsx".
                edit->setText(name.left(name.size() - ext.size()) + extensions[to]);
                return;
            }
    });
    // Cleared before showing, so a cancelled dialog reports 0.
    chosen_ = 0;
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    // indexOf gives -1 for an unknown filter, which becomes 0, meaning the runner cannot tell.
    chosen_ = static_cast<int>(nameFilters.indexOf(box.selectedNameFilter())) + 1;
    const QStringList files = box.selectedFiles();
    // An accepted dialog with no selected file counts as a cancel.
    if (files.isEmpty()) return std::nullopt;
    return files.first();
}
