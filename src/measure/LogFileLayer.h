#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

namespace qvt {

// The few file operations a line log needs. Behind an interface so that tests
// can make any of them fail (short write, full disk, denied access, a folder
// that is gone, a truncate that does not work). Failures return -1 or false
// and leave the system error number in *err.
class LogFileLayer
{
public:
    enum class Open {
        AppendExisting, // the file must exist; writes go to its end
        CreateNew,      // the file must not exist; made empty
        CreateEmpty,    // made, or emptied when it exists
    };
    struct Identity
    {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const Identity &) const = default;
    };

    virtual ~LogFileLayer() = default;
    virtual int open(const QString &path, Open mode, int *err) = 0;
    // One write call; returns the bytes taken, which may be fewer than size.
    virtual qint64 write(int fd, const char *data, qint64 size, int *err) = 0;
    virtual bool truncate(int fd, qint64 size, int *err) = 0;
    virtual bool stat(int fd, qint64 *size, Identity *id, int *err) = 0;
    virtual bool statPath(const QString &path, Identity *id) = 0;
    virtual bool folderExists(const QString &folder) = 0;
    virtual void close(int fd) = 0;
    virtual bool remove(const QString &path) = 0;
    // False only when the layer can tell that nothing was deleted, renamed
    // or made at path since the last call for it; a caller that gets true
    // looks at the path itself (statPath). The first call for a path starts
    // watching it and says true.
    virtual bool pathMayHaveChanged(const QString &path)
    {
        (void)path;
        return true;
    }
};

// The system's own files (POSIX open, write, ftruncate, fstat).
class SystemLogFiles : public LogFileLayer
{
public:
    SystemLogFiles();
    ~SystemLogFiles() override;
    SystemLogFiles(const SystemLogFiles &) = delete;
    SystemLogFiles &operator=(const SystemLogFiles &) = delete;

    int open(const QString &path, Open mode, int *err) override;
    qint64 write(int fd, const char *data, qint64 size, int *err) override;
    bool truncate(int fd, qint64 size, int *err) override;
    bool stat(int fd, qint64 *size, Identity *id, int *err) override;
    bool statPath(const QString &path, Identity *id) override;
    bool folderExists(const QString &folder) override;
    void close(int fd) override;
    bool remove(const QString &path) override;
    // Watches the path's folder (inotify) instead of a stat per line.
    bool pathMayHaveChanged(const QString &path) override;

private:
    class PathWatch;
    std::unique_ptr<PathWatch> m_watch;
};

std::shared_ptr<LogFileLayer> systemLogFiles();

} // namespace qvt
