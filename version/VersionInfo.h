#pragma once
// TVersionInfo: reads the product name and file version from the version
// block of a file, by default the running executable. An object owned by a
// parent QObject goes away with it, its loaded block with it.
#include <QObject>
#include <string>

#include "VersionInfoCore.h"

class TVersionInfo : public QObject, public qelm::version::VersionInfoCore {
    Q_OBJECT
    // Path of the file read, in the file system's 8-bit encoding; writing it
    // discards the loaded block.
    Q_PROPERTY(std::string FileName READ FileName WRITE SetFileName)

public:
    // FileName starts as the running executable's path. Reads no file.
    explicit TVersionInfo(QObject* owner);
    ~TVersionInfo() override;
};
