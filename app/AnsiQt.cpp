#include "AnsiQt.h"

#include <QFile>
#include <array>
#include <cstdint>
#include <cstring>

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

// Bytes below 0x80 are the same in Windows-1251 and Latin-1, so Qt's own
// Latin-1 widening does most of the work; the others are put right after.
void FixHighBytes(QChar* out, std::string_view ansi) {
    const std::array<char16_t, 256>& unit = UnitOf();
    for (std::size_t i = 0; i < ansi.size(); ++i) {
        const auto b = static_cast<unsigned char>(ansi[i]);
        if (b >= 0x80) out[i] = QChar(unit[b]);
    }
}
}  // namespace

QString FromAnsi(std::string_view ansi) {
    QString text = QString::fromLatin1(ansi.data(), static_cast<qsizetype>(ansi.size()));
    FixHighBytes(text.data(), ansi);
    return text;
}

void AppendAnsi(QString& text, std::string_view ansi) {
    const qsizetype at = text.size();
    text.append(QLatin1StringView(ansi.data(), static_cast<qsizetype>(ansi.size())));
    FixHighBytes(text.data() + at, ansi);
}

QChar* WriteAnsi(QChar* out, std::string_view ansi) {
    const std::array<char16_t, 256>& unit = UnitOf();
    const char* p = ansi.data();
    const char* const end = p + ansi.size();
    // Eight bytes at a time: plain ASCII (no byte with the top bit set)
    // widens as it is, the rest goes through the table.
    for (; end - p >= 8; p += 8, out += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if ((word & 0x8080808080808080u) == 0) {
            for (int k = 0; k < 8; ++k) out[k] = QChar(static_cast<char16_t>(static_cast<unsigned char>(p[k])));
        } else {
            for (int k = 0; k < 8; ++k) out[k] = QChar(unit[static_cast<unsigned char>(p[k])]);
        }
    }
    for (; p < end; ++p) *out++ = QChar(unit[static_cast<unsigned char>(*p)]);
    return out;
}

std::string ToAnsi(const QString& text) {
    std::string ansi;
    ansi.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) ansi += qelm::AnsiCharFromUnicode(c.unicode());
    return ansi;
}

std::string FileSystemPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
