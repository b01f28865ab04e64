/*
 * Builds the notice for a split export from the first and last paths' folder and names and the
 * count of paths; an empty list gives an empty string.
 */
#include "SplitExportMessage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Paths are file system bytes and are decoded as such.
QFileInfo Info(const std::string& path) { return QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))); }

}  // namespace

QString SplitExportMessage(const std::vector<std::string>& paths) {
    if (paths.empty()) return {};
    const QFileInfo first = Info(paths.front()), last = Info(paths.back());
    return QStringLiteral("Таблица не поместилась в одну книгу Excel и записана в несколько файлов.\n\n"
                          "Папка: %1\nФайлы: с %2 по %3\nВсего файлов: %4")
        .arg(QDir::toNativeSeparators(first.absolutePath()), first.fileName(), last.fileName())
        .arg(paths.size());
}
