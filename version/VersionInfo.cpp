/*
 * Gives TVersionInfo the running executable's path as its file name, and frees any loaded block on
 * destruction.
 */
#include "VersionInfo.h"

#include <QCoreApplication>
#include <QFile>

namespace {

std::string ExecutablePath() {
    // Qt's path needs an application object; without one, the path is read from /proc/self/exe
    // instead.
    if (QCoreApplication::instance()) return QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    return qelm::version::RunningExecutablePath();
}

}  // namespace

TVersionInfo::TVersionInfo(QObject* owner) : QObject(owner), VersionInfoCore(ExecutablePath()) {}

TVersionInfo::~TVersionInfo() { ReleaseBuffer(); }
