#pragma once
// The window's one bridge between Qt's texts and the reader's. Table names,
// cell texts and the exports' messages are Windows-1251 in the reader; the
// window shows them as QString and hands node texts and edited cells back in
// Windows-1251. File paths go to the reader in the file system's own 8-bit
// encoding, as QFile names them.
#include <QString>
#include <string>
#include <string_view>

// Windows-1251 text as the window shows it.
QString FromAnsi(std::string_view ansi);
// Appends Windows-1251 text to `text`.
void AppendAnsi(QString& text, std::string_view ansi);
// Writes Windows-1251 text as UTF-16 at `out`, one unit per byte (room for
// ansi.size() units); returns the end of what was written.
QChar* WriteAnsi(QChar* out, std::string_view ansi);

// Back to Windows-1251; a character the code page lacks becomes '?'. Texts
// that came from the reader (node texts) come back byte for byte.
std::string ToAnsi(const QString& text);

// A path as the reader opens it.
std::string FileSystemPath(const QString& path);
