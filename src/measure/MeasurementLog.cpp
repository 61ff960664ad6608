#include "MeasurementLog.h"

#include "FileErrors.h"
#include "UserError.h"

#include <QFile>
#include <cerrno>

namespace qvt {

void MeasurementLog::create(const QString &absolutePath)
{
    QFile file(absolutePath);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw UserError(fileErrorText(fileErrorCode(file)));
    file.close();
}

MeasurementLog::MeasurementLog(QString absolutePath) : m_path(std::move(absolutePath)) {}

QString MeasurementLog::append(const QByteArray &line)
{
    m_pending.push_back(line);
    if (m_pending.size() > MaxPending) {
        m_pending.pop_front();
        ++m_dropped;
    }
    return flushPending();
}

QString MeasurementLog::flushPending()
{
    // Reopened every cycle: a log deleted or replaced meanwhile is noticed
    // instead of being written into an unlinked file.
    QFile file(m_path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly))
        return fileErrorText(fileErrorCode(file));
    const qint64 sizeBefore = file.size();
    QByteArray chunk;
    for (const QByteArray &l : m_pending)
        chunk += l;
    errno = 0;
    const bool written = file.write(chunk) == chunk.size() && file.flush();
    if (!written) {
        const QString error = fileErrorText(fileErrorCode(file));
        // No half lines: the kept lines go out whole next time.
        file.resize(sizeBefore);
        return error;
    }
    file.close();
    m_pending.clear();
    return {};
}

} // namespace qvt
