#include "LineLog.h"

#include "FolderEntry.h"
#include "Language.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace qvt {

void LineLog::Lines::push(const QByteArray &line)
{
    m_bytes.insert(m_bytes.end(), line.begin(), line.end());
    m_lengths.push_back(quint32(line.size()));
}

QByteArray LineLog::Lines::at(std::size_t offset, std::size_t index) const
{
    const std::size_t n = m_lengths[index];
    QByteArray line(qsizetype(n), Qt::Uninitialized);
    const auto from = m_bytes.begin() + std::ptrdiff_t(offset);
    std::copy(from, from + std::ptrdiff_t(n), line.data());
    return line;
}

void LineLog::Lines::popFront()
{
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + std::ptrdiff_t(m_lengths.front()));
    m_lengths.pop_front();
}

void LineLog::Lines::clear()
{
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_lengths.clear();
    m_lengths.shrink_to_fit();
}

LineLog::LineLog(QString absolutePath, QByteArray header, std::shared_ptr<LogFileLayer> files,
                 std::size_t capacity)
    : m_path(QDir::cleanPath(absolutePath)), m_header(std::move(header)), m_files(std::move(files)),
      m_capacity(std::max<std::size_t>(capacity, 1))
{
}

QString LineLog::folderOf(const QString &path) const
{
    return QFileInfo(path).absolutePath();
}

LogStatus LineLog::status(LogFault fault, int osError) const
{
    LogStatus s;
    s.fault = fault;
    s.osError = fault == LogFault::None ? 0 : osError;
    s.cause = fault == LogFault::NotRegular && !m_notRegular.isEmpty() ? m_notRegular : logFaultText(fault, osError);
    s.kept = m_lines.size();
    s.dropped = m_dropped;
    return s;
}

LogStatus LineLog::failed(int fd, LogFault fault, int osError)
{
    m_files->close(fd);
    return status(fault, osError);
}

bool LineLog::writeLine(int fd, const LogFileLayer::Identity &id, const QByteArray &line, qint64 *good,
                        std::optional<PendingCut> *cut, LogFault *fault, int *osError)
{
    int err = 0;
    const qint64 n = m_files->write(fd, line.constData(), line.size(), &err);
    if (n == line.size()) {
        *good += n;
        return true;
    }
    if (n < 0) {
        *fault = logFaultFromErrno(err);
        *osError = err;
    } else {
        // A regular file takes fewer bytes only when there is no room for more.
        *fault = LogFault::DiskFull;
        *osError = ENOSPC;
    }
    // The cut goes by the file's own length, not the one counted here: the
    // file stays open across lines, and another program may have added to it.
    qint64 size = 0;
    LogFileLayer::Identity same;
    int statErr = 0;
    const qint64 added = std::max<qint64>(n, 0);
    if (m_files->stat(fd, &size, &same, &statErr) && size >= added)
        *good = size - added;
    if (added == 0 && size == *good)
        return false; // nothing of the line went in
    int truncErr = 0;
    if (!m_files->truncate(fd, *good, &truncErr))
        *cut = PendingCut{id, *good};
    return false;
}

int LineLog::openForLines(const QString &path, bool *remade, int *osError, LogFault *fault)
{
    *remade = false;
    int err = 0;
    int fd = m_files->open(path, LogFileLayer::Open::AppendExisting, &err);
    if (fd < 0 && err == ENOENT) {
        if (!m_files->folderExists(folderOf(path))) {
            *fault = LogFault::FolderGone;
            *osError = ENOENT;
            return -1;
        }
        // Deleted or renamed: a new file at the same place takes the lines.
        fd = m_files->open(path, LogFileLayer::Open::CreateNew, &err);
        if (fd >= 0)
            *remade = true;
        else if (err == EEXIST)
            fd = m_files->open(path, LogFileLayer::Open::AppendExisting, &err);
    }
    if (fd < 0) {
        *fault = logFaultFromErrno(err);
        *osError = err;
        const EntryKind kind = entryKind(path);
        if (kind != EntryKind::Regular && kind != EntryKind::Missing) {
            *fault = LogFault::NotRegular;
            m_notRegular = notRegularText(path, kind);
        }
    }
    return fd;
}

int LineLog::openBeside(int *osError)
{
    const QFileInfo info(m_path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral(".yyyyMMdd-HHmmss"));
    for (int counter = 1; counter <= 99; ++counter) {
        QString name = info.completeBaseName() + stamp;
        if (counter > 1)
            name += QStringLiteral("_%1").arg(counter, 2, 10, QLatin1Char('0'));
        if (!info.suffix().isEmpty())
            name += QLatin1Char('.') + info.suffix();
        const QString path = info.dir().absoluteFilePath(name);
        const int fd = m_files->open(path, LogFileLayer::Open::CreateNew, osError);
        if (fd >= 0) {
            m_path = path;
            return fd;
        }
        if (*osError != EEXIST)
            return -1;
    }
    return -1;
}

LogStatus LineLog::create()
{
    closeFile();
    int err = 0;
    const int fd = m_files->open(m_path, LogFileLayer::Open::CreateEmpty, &err);
    if (fd < 0) {
        const EntryKind kind = entryKind(m_path);
        if (kind == EntryKind::Regular || kind == EntryKind::Missing)
            return status(logFaultFromErrno(err), err);
        m_notRegular = notRegularText(m_path, kind);
        return status(LogFault::NotRegular, err);
    }
    m_cut.reset();
    qint64 size = 0;
    LogFileLayer::Identity id;
    if (!m_files->stat(fd, &size, &id, &err))
        return failed(fd, logFaultFromErrno(err), err);
    LogFault fault = LogFault::None;
    if (!m_header.isEmpty() && !writeLine(fd, id, m_header, &size, &m_cut, &fault, &err))
        return failed(fd, fault, err);
    m_files->close(fd);
    return status();
}

LogStatus LineLog::append(const QByteArray &line)
{
    if (m_lines.size() >= m_capacity) {
        m_lines.popFront();
        ++m_dropped;
    }
    m_lines.push(line);
    return flush();
}

LogStatus LineLog::flush()
{
    if (m_lines.empty() && !m_cut)
        return status();
    bool remade = false;
    int err = 0;
    LogFault fault = LogFault::None;
    // The file stays open between lines; one look at the path tells whether
    // it still names that file (deleted or renamed: make it again there).
    // The look is skipped while the folder's watch saw nothing happen there.
    if (m_fd >= 0 && m_files->pathMayHaveChanged(m_path)) {
        LogFileLayer::Identity atPath;
        if (!m_files->statPath(m_path, &atPath) || !(atPath == m_id))
            closeFile();
    }
    QString replaced;
    if (m_fd < 0) {
        int fd = openForLines(m_path, &remade, &err, &fault);
        if (fd < 0 && fault == LogFault::NotRegular) {
            // Not ours to remove, and never to be written through: the lines
            // go on in a regular file of their own beside it.
            replaced = m_notRegular;
            int besideErr = 0;
            fd = openBeside(&besideErr);
            if (fd >= 0)
                remade = true;
            else
                replaced.clear();
        }
        if (fd < 0)
            return status(fault, err);
        if (!m_files->stat(fd, &m_size, &m_id, &err)) {
            LogStatus s = failed(fd, logFaultFromErrno(err), err);
            s.remade = remade;
            s.replaced = replaced;
            return s;
        }
        m_fd = fd;
    }
    auto result = [&](LogFault f, int e) {
        if (f != LogFault::None)
            closeFile(); // opened afresh next time, as a file the operator may have mended
        LogStatus s = status(f, e);
        s.remade = remade;
        s.replaced = replaced;
        return s;
    };

    if (m_cut) {
        // A file that has been replaced meanwhile does not hold the partial line.
        if (m_cut->id == m_id && m_size > m_cut->goodLength) {
            if (!m_files->truncate(m_fd, m_cut->goodLength, &err))
                return result(logFaultFromErrno(err), err);
            m_size = m_cut->goodLength;
        }
        m_cut.reset();
    }
    if (m_size == 0 && !m_header.isEmpty() && !writeLine(m_fd, m_id, m_header, &m_size, &m_cut, &fault, &err))
        return result(fault, err);
    while (!m_lines.empty()) {
        if (!writeLine(m_fd, m_id, m_lines.at(0, 0), &m_size, &m_cut, &fault, &err))
            return result(fault, err);
        m_lines.popFront();
    }
    return result(LogFault::None, 0);
}

void LineLog::closeFile()
{
    if (m_fd >= 0)
        m_files->close(m_fd);
    m_fd = -1;
}

LineLog::~LineLog()
{
    closeFile();
}

LogStatus LineLog::saveKeptTo(const QString &absolutePath)
{
    const QString path = QDir::cleanPath(absolutePath);
    LogFileLayer::Identity chosen, own;
    // Emptying the log's own file would lose the lines already in it, chosen
    // through a link too.
    const QString real = QFileInfo(path).canonicalFilePath();
    if (path == m_path || (!real.isEmpty() && real == QFileInfo(m_path).canonicalFilePath())
        || (m_files->statPath(path, &chosen) && m_files->statPath(m_path, &own) && chosen == own))
        return flush();

    int err = 0;
    LogFileLayer::Identity before;
    const bool existed = m_files->statPath(path, &before);
    const int fd = m_files->open(path, LogFileLayer::Open::CreateEmpty, &err);
    if (fd < 0)
        return status(logFaultFromErrno(err), err);
    qint64 size = 0;
    // A file made here that took no line (at most the header) holds nothing:
    // left behind, it would only look like a saved copy.
    auto giveUp = [&](LogFault fault, int osError) {
        LogStatus s = failed(fd, fault, osError);
        if (!existed && size <= m_header.size())
            m_files->remove(path);
        return s;
    };
    LogFileLayer::Identity id;
    if (!m_files->stat(fd, &size, &id, &err))
        return giveUp(logFaultFromErrno(err), err);
    // A cut that fails here leaves the partial line in the chosen file only;
    // the log itself is not touched, and every line stays kept.
    std::optional<PendingCut> cut;
    LogFault fault = LogFault::None;
    if (!m_header.isEmpty() && !writeLine(fd, id, m_header, &size, &cut, &fault, &err))
        return giveUp(fault, err);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (!writeLine(fd, id, m_lines.at(offset, i), &size, &cut, &fault, &err))
            return giveUp(fault, err);
        offset += m_lines.length(i);
    }
    m_files->close(fd);
    m_lines.clear();
    return status();
}

std::size_t LineLog::discardKept()
{
    const std::size_t n = m_lines.size();
    m_lines.clear();
    return n;
}

} // namespace qvt
