#pragma once

// The system's files with faults a test can switch on: a disk with little
// room left (short writes, then ENOSPC), opens or writes that fail with a
// given error, a truncate that does not work. Records every write's size.
// Threads that share one (a log on the link thread, another on the test's)
// change the faults under lock().

#include "LogFileLayer.h"

#include <QHash>
#include <QList>
#include <QString>
#include <cerrno>
#include <mutex>

namespace qvt::test {

class FaultyFiles : public SystemLogFiles
{
public:
    qint64 room = -1;        // bytes writes may still add; -1: no limit
    int openError = 0;       // every open fails with this
    QString openErrorPath;   // ... only for this path, when set
    int writeError = 0;      // every write fails with this, writing nothing
    int truncateError = 0;   // every truncate fails with this
    QList<qint64> writeSizes;
    int truncates = 0;
    int opens = 0;           // successful opens

    std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(m_mutex); }

    int open(const QString &path, Open mode, int *err) override
    {
        const auto held = lock();
        if (openError != 0 && (openErrorPath.isEmpty() || openErrorPath == path)) {
            *err = openError;
            return -1;
        }
        const int fd = SystemLogFiles::open(path, mode, err);
        if (fd >= 0) {
            m_paths.insert(fd, path);
            ++opens;
        }
        return fd;
    }
    void close(int fd) override
    {
        const auto held = lock();
        m_paths.remove(fd);
        SystemLogFiles::close(fd);
    }
    qint64 write(int fd, const char *data, qint64 size, int *err) override
    {
        const auto held = lock();
        writeSizes.append(size);
        // A file refused to this program is refused to a descriptor kept
        // open on it as well.
        if (openError != 0 && (openErrorPath.isEmpty() || openErrorPath == m_paths.value(fd))) {
            *err = openError;
            return -1;
        }
        if (writeError != 0) {
            *err = writeError;
            return -1;
        }
        qint64 n = size;
        if (room >= 0) {
            n = std::min(room, size);
            room -= n;
            if (n == 0) {
                *err = ENOSPC;
                return -1;
            }
        }
        return SystemLogFiles::write(fd, data, n, err);
    }
    bool truncate(int fd, qint64 size, int *err) override
    {
        const auto held = lock();
        ++truncates;
        if (truncateError != 0) {
            *err = truncateError;
            return false;
        }
        return SystemLogFiles::truncate(fd, size, err);
    }

private:
    std::recursive_mutex m_mutex;
    QHash<int, QString> m_paths; // of the descriptors open now
};

} // namespace qvt::test
