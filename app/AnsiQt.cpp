#include "AnsiQt.h"

#include <QFile>
#include <array>

#include "AnsiText.h"

namespace {
// The UTF-16 unit of every Windows-1251 byte, looked up once.
const std::array<char16_t, 256>& UnitOf() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = qelm::AnsiCharToUnicode(static_cast<unsigned char>(b));
        return t;
    }();
    return table;
}

void Convert(QChar* out, std::string_view ansi) {
    const std::array<char16_t, 256>& unit = UnitOf();
    for (const char c : ansi) *out++ = QChar(unit[static_cast<unsigned char>(c)]);
}
}  // namespace

QString FromAnsi(std::string_view ansi) {
    QString text(static_cast<qsizetype>(ansi.size()), Qt::Uninitialized);
    Convert(text.data(), ansi);
    return text;
}

void AppendAnsi(QString& text, std::string_view ansi) {
    const qsizetype at = text.size();
    text.resize(at + static_cast<qsizetype>(ansi.size()));
    Convert(text.data() + at, ansi);
}

std::string ToAnsi(const QString& text) {
    std::string ansi;
    ansi.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) ansi += qelm::AnsiCharFromUnicode(c.unicode());
    return ansi;
}

std::string FileSystemPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
