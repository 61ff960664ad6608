#include "EventLog.h"

#include "FileErrors.h"

#include <QFile>

namespace qvt {

namespace {

QByteArray field(const QString &text)
{
    QByteArray b = text.toUtf8();
    if (!b.contains(',') && !b.contains('"') && !b.contains('\n') && !b.contains('\r'))
        return b;
    b.replace("\"", "\"\"");
    return '"' + b + '"';
}

} // namespace

QString eventTimeText(const QDateTime &time)
{
    if (!time.isValid())
        return {};
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QLatin1Char(offset < 0 ? '-' : '+')
        + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QByteArray eventsHeader()
{
    return "time,event,serial,details\r\n";
}

QByteArray eventRow(const RecordedEvent &e)
{
    return field(eventTimeText(e.time)) + ',' + field(e.name) + ',' + field(e.serial) + ','
        + field(e.details) + "\r\n";
}

EventLog::EventLog(QString absolutePath) : m_path(std::move(absolutePath)) {}

QString EventLog::append(const RecordedEvent &event)
{
    if (m_kept.size() >= MaxKept)
        m_kept.removeFirst();
    m_kept << eventRow(event);
    return writeKept();
}

QString EventLog::writeKept()
{
    QFile f(m_path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return fileErrorText(fileErrorCode(f));
    qint64 size = f.size();
    if (size == 0) {
        const QByteArray h = eventsHeader();
        if (f.write(h) != h.size() || !f.flush()) {
            const QString cause = fileErrorText(fileErrorCode(f));
            f.resize(0);
            return cause;
        }
        size = h.size();
    }
    while (!m_kept.isEmpty()) {
        const QByteArray &row = m_kept.first();
        if (f.write(row) != row.size() || !f.flush()) {
            const QString cause = fileErrorText(fileErrorCode(f));
            f.resize(size); // no half row
            return cause;
        }
        size += row.size();
        m_kept.removeFirst();
    }
    return {};
}

} // namespace qvt
