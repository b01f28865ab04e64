#include "AnsiQt.h"

#include <QFile>

#include "AnsiText.h"

QString FromAnsi(std::string_view ansi) { return QString::fromStdU16String(qelm::AnsiToUtf16(ansi)); }

std::string ToAnsi(const QString& text) {
    std::string ansi;
    ansi.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) ansi += qelm::AnsiCharFromUnicode(c.unicode());
    return ansi;
}

std::string FileSystemPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
