#pragma once
// What the viewer remembers between runs, in the user's configuration folder
// (QSettings, organisation and application "qelmview"): the window's size
// and place, the folders the open and save dialogs were last used in, the
// files opened last, the tree menu's check items ("Показывать текст в
// Юникоде", "Показывать удалённые записи"). Every value is read
// and written here, under one name each, so the window holds no keys.
#include <QByteArray>
#include <QString>
#include <QStringList>

class AppSettings {
public:
    // The files list keeps at most this many, the last opened first.
    static constexpr int MaxRecentFiles = 8;

    QByteArray WindowGeometry() const;
    void SetWindowGeometry(const QByteArray& geometry);

    QString OpenFolder() const;
    void SetOpenFolder(const QString& folder);
    QString SaveFolder() const;
    void SetSaveFolder(const QString& folder);

    // "Показывать текст в Юникоде" (off until set).
    bool UnicodeText() const;
    void SetUnicodeText(bool on);

    QStringList RecentFiles() const;
    // Puts `path` (made absolute) first, once, and keeps MaxRecentFiles.
    void AddRecentFile(const QString& path);
    void RemoveRecentFile(const QString& path);

    // "Показывать удалённые записи" (off until set).
    bool ShowDeleted() const;
    void SetShowDeleted(bool shown);
};
