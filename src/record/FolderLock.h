#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace qvt {

// One program per data folder: a lock file in the folder, held from the start
// of measuring until the program stops. A lock whose holder is gone (crashed,
// killed, the machine restarted) is taken over.
class FolderLock
{
public:
    static constexpr char FileName[] = ".qvt10.lock";

    explicit FolderLock(QString folder);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // True when this program holds the folder (already, or now). Otherwise
    // *message names the folder and, when known, the program that holds it.
    bool acquire(QString *message);
    // After a failed acquire(): true when another program holds the folder,
    // false when no lock could be made at all (a folder that is not there,
    // no right to write in it).
    bool refusedInUse() const { return m_inUse; }
    void release();
    bool held() const;
    const QString &folder() const { return m_folder; }

private:
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    bool m_inUse = false;
};

} // namespace qvt
