#include "SafeFileName.h"

#include <array>

#include "AnsiText.h"

namespace qelm {

namespace {

// Longest file name part taken from a table name, in bytes. Folder entries
// hold 255 bytes; this leaves room for a " (N)" suffix, the extension and
// the temporary name's dot and random tail while a file is being written.
constexpr std::size_t MaxStemBytes = 200;

// The next character of `s` at `i` (advanced past it), or U+FFFD for a byte
// that starts no well-formed sequence (the byte is skipped).
char32_t NextChar(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += static_cast<std::size_t>(len);
    return cp;
}

char32_t FoldChar(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;     // À..Þ
    if (c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) return c + 0x20;  // Α..Ω
    if (c >= 0x0410 && c <= 0x042F) return c + 0x20;              // А..Я
    if (c >= 0x0400 && c <= 0x040F) return c + 0x50;              // Ѐ..Џ
    if (c >= 0x0460 && c <= 0x04BF && c % 2 == 0) return c + 1;   // Ѡ..Ҿ, Ґ among them
    return c;
}

// Characters no file name may hold on one of the common file systems.
bool Unsafe(char32_t c) {
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) return true;
    switch (c) {
        case U'/': case U'\\': case U':': case U'*': case U'?': case U'"': case U'<': case U'>': case U'|':
            return true;
        default: return false;
    }
}

// Device names Windows reserves whatever the extension: CON, PRN, AUX, NUL,
// COM1..COM9, LPT1..LPT9.
bool ReservedDeviceName(std::string_view stem) {
    const std::string folded = FoldCase(stem);
    static constexpr std::array<std::string_view, 4> Plain = {"con", "prn", "aux", "nul"};
    for (std::string_view r : Plain)
        if (folded == r) return true;
    return folded.size() == 4 && (folded.starts_with("com") || folded.starts_with("lpt")) && folded[3] >= '1' &&
           folded[3] <= '9';
}

}  // namespace

std::string FoldCase(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) AppendUtf8(out, FoldChar(NextChar(utf8, i)));
    return out;
}

std::string_view Utf8Prefix(std::string_view utf8, std::size_t maxBytes) {
    if (utf8.size() <= maxBytes) return utf8;
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    return utf8.substr(0, end);
}

std::string SafeFileNames::Make(std::string_view tableName, std::string_view extension) {
    std::string stem;
    for (std::size_t i = 0; i < tableName.size();) {
        const char32_t c = NextChar(tableName, i);
        if (Unsafe(c)) stem += '_';
        else AppendUtf8(stem, c);
    }
    // A leading dot hides the file (and makes "." and ".."); Windows drops
    // trailing dots and blanks, so "a." and "a" would meet.
    if (!stem.empty() && stem.front() == '.') stem.front() = '_';
    stem = std::string(Utf8Prefix(stem, MaxStemBytes));
    while (!stem.empty() && (stem.back() == '.' || stem.back() == ' ')) stem.pop_back();
    if (stem.empty()) stem = "_";
    if (ReservedDeviceName(stem)) stem += '_';

    std::string name = stem + std::string(extension);
    for (unsigned n = 2; !taken_.insert(FoldCase(name)).second; ++n)
        name = stem + " (" + std::to_string(n) + ")" + std::string(extension);
    return name;
}

}  // namespace qelm
