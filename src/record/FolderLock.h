#pragma once

#include <QString>

namespace qvt {

// One program per data folder: a lock file in the folder, held from the start
// of measuring until the program stops. The file names its holder (pid,
// program, host, boot) and is held with flock(), so a holder that is gone
// (crashed, killed, the machine restarted) leaves a lock that is taken over.
// A lock that names nothing (garbage, empty) is taken over too, saying what
// was wrong with it; one from another computer only when asked to.
class FolderLock
{
public:
    static constexpr char FileName[] = ".qvt10.lock";

    enum class Refusal {
        None,
        InUse,     // a live program on this computer holds the folder
        OtherHost, // the lock names another computer (a folder copied, or shared)
        Entry,     // the lock or a file of the folder is not a regular file
        Failed,    // no lock could be made (no folder, no right to write, a full disk)
    };

    // takeOverForeign: a lock naming another computer is taken over all the same.
    explicit FolderLock(QString folder, bool takeOverForeign = false);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // True when this program holds the folder (already, or now). Otherwise
    // *message gives the reason: the holder, what is wrong with the lock or
    // with a file of the folder, or why no lock could be made.
    bool acquire(QString *message);
    Refusal refusal() const { return m_refusal; }
    // After a failed acquire(): true when another program holds the folder.
    bool refusedInUse() const { return m_refusal == Refusal::InUse || m_refusal == Refusal::OtherHost; }
    // After acquire(): what was wrong with the lock that was taken over
    // (fixed English, for the record); empty when there was none to take.
    const QString &takenOver() const { return m_takenOver; }
    void release();
    bool held() const { return m_fd >= 0; }
    const QString &folder() const { return m_folder; }

    // The names of the folder's files, written by the program: each must be
    // a regular file or absent.
    static const QStringList &folderFiles();

private:
    enum class Outcome { Held, Refused, Again };
    Outcome tryOnce(QString *message);
    Outcome takeOver(int fd, QString *message);
    bool writeHolder(int fd, QString *message);
    QString checkEntries() const;

    QString m_folder;
    QString m_path;
    bool m_takeOverForeign = false;
    int m_fd = -1;
    Refusal m_refusal = Refusal::None;
    QString m_takenOver;
};

// What a lock file says of its holder.
struct LockHolder
{
    qint64 pid = 0;
    QString program;
    QString host;
    QString boot; // the kernel's boot id when it was written; empty when not known
    bool readable = false; // a pid and a host were there
};

LockHolder parseLockFile(const QByteArray &content);
QByteArray lockFileContent(const LockHolder &holder);

} // namespace qvt
