/*
 * Reads and writes each remembered value through a fresh QSettings on the user's qelmview settings
 * file, one key per value. The recent-files list is trimmed of empty entries and cut to
 * MaxRecentFiles both when it is read and when it is written.
 */
#include "AppSettings.h"

#include <QFileInfo>
#include <QSettings>

namespace {

// The user's settings file of the viewer (on Linux,
// $XDG_CONFIG_HOME/qelmview/qelmview.conf).
QSettings Store() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("qelmview"), QStringLiteral("qelmview")); }

const QString GeometryKey = QStringLiteral("window/geometry");
const QString OpenFolderKey = QStringLiteral("dialogs/openFolder");
const QString SaveFolderKey = QStringLiteral("dialogs/saveFolder");
const QString RecentFilesKey = QStringLiteral("recentFiles");
const QString ShowDeletedKey = QStringLiteral("grid/showDeleted");
const QString UnicodeTextKey = QStringLiteral("grid/unicodeText");

}  // namespace

QByteArray AppSettings::WindowGeometry() const { return Store().value(GeometryKey).toByteArray(); }
void AppSettings::SetWindowGeometry(const QByteArray& geometry) { Store().setValue(GeometryKey, geometry); }

QString AppSettings::OpenFolder() const { return Store().value(OpenFolderKey).toString(); }
void AppSettings::SetOpenFolder(const QString& folder) { Store().setValue(OpenFolderKey, folder); }
QString AppSettings::SaveFolder() const { return Store().value(SaveFolderKey).toString(); }
void AppSettings::SetSaveFolder(const QString& folder) { Store().setValue(SaveFolderKey, folder); }

bool AppSettings::UnicodeText() const { return Store().value(UnicodeTextKey, false).toBool(); }
void AppSettings::SetUnicodeText(bool on) { Store().setValue(UnicodeTextKey, on); }

QStringList AppSettings::RecentFiles() const {
    QStringList files = Store().value(RecentFilesKey).toStringList();
    // Empty entries are dropped before the cut, so a stored list of nine that holds one empty
    // entry still yields eight names.
    files.removeAll(QString());
    if (files.size() > MaxRecentFiles) files.resize(MaxRecentFiles);
    return files;
}

void AppSettings::AddRecentFile(const QString& path) {
    // The path is made absolute first, so a relative path and the full path of the same file count
    // as one entry. Removing it before prepending moves an existing entry to the front instead of
    // listing it twice.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList files = RecentFiles();
    files.removeAll(absolute);
    files.prepend(absolute);
    if (files.size() > MaxRecentFiles) files.resize(MaxRecentFiles);
    Store().setValue(RecentFilesKey, files);
}

void AppSettings::RemoveRecentFile(const QString& path) {
    QStringList files = RecentFiles();
    // The path is removed as given, not made absolute, so it must match the stored text exactly; a
    // relative path removes nothing.
    files.removeAll(path);
    Store().setValue(RecentFilesKey, files);
}

bool AppSettings::ShowDeleted() const { return Store().value(ShowDeletedKey, false).toBool(); }
void AppSettings::SetShowDeleted(bool shown) { Store().setValue(ShowDeletedKey, shown); }
