// The logger: single records and the dump of all 256, one record per job so
// the polls go on between them; a lost port pauses the dump at its record.
#include "SessionRooms.h"

#include "KeepFile.h"
#include "UserError.h"

#include <QPointer>

namespace qvt {

using namespace session;

void Session::readRecord(quint8 index)
{
    if (m_state != SessionState::Measuring) {
        emit recordRead(false, false, index, {});
        return;
    }
    QPointer<Session> self(this);
    m_link->post([self, index](LinkContext &ctx) {
        const auto rec = qvt::readRecord(ctx.channel, index, Pause::RecordOne);
        Link::deliver(self, [self, rec, index] {
            if (self)
                emit self->recordRead(rec.has_value(), rec && rec->answered, index,
                                      rec ? rec->record : LoggerRecord{});
        });
    }, RecordOneMs);
}

bool Session::startDump(const QString &path)
{
    if (m_state != SessionState::Measuring || m_dump)
        return false;
    m_dump = std::make_unique<Dump>();
    m_dump->path = path;
    m_dump->started.start();
    m_dumpRunning = true;
    recordEvent(Event::DumpStarted, native(path));
    emit dumpProgress(0, DumpRecords, -1);
    dumpStep();
    return true;
}

bool Session::dumpIsPaused() const
{
    return m_dump && m_dump->paused;
}

void Session::stopDump()
{
    if (!m_dump)
        return;
    m_dump->stopRequested = true;
    if (m_dump->paused)
        endDump(DumpEnd::Stopped, {});
}

void Session::pauseDump()
{
    Dump &d = *m_dump;
    if (d.paused)
        return;
    d.paused = true;
    d.pausedFor.start();
    recordEvent(Event::DumpPaused,
                QStringLiteral("port lost at record %1 of %2; %3").arg(d.index).arg(DumpRecords).arg(d.path));
    emit dumpPaused(d.index);
}

void Session::resumeDump()
{
    Dump &d = *m_dump;
    d.paused = false;
    d.pausedMs += d.pausedFor.elapsed();
    recordEvent(Event::DumpResumed,
                QStringLiteral("at record %1 of %2; %3").arg(d.index).arg(DumpRecords).arg(d.path));
    emit dumpResumed(d.index);
    if (!d.inFlight)
        dumpStep();
}

// One record per job, so the polls go on between records.
void Session::dumpStep()
{
    const int index = m_dump->index;
    m_dump->inFlight = true;
    QPointer<Session> self(this);
    m_link->post([self, index](LinkContext &ctx) {
        const auto rec = qvt::readRecord(ctx.channel, std::uint8_t(index), Pause::RecordDump);
        // No answer because the port went during the pause: asked again on
        // its return, not written as an empty record.
        const bool sent = rec && (rec->answered || ctx.port.isOpen());
        Link::deliver(self, [self, index, rec, sent] {
            if (self)
                self->dumpRecord(index, sent, rec && rec->answered, rec ? rec->record : LoggerRecord{});
        });
    }, RecordDumpMs);
}

void Session::dumpRecord(int index, bool sent, bool answered, const LoggerRecord &record)
{
    if (!m_dump || m_dump->index != index)
        return; // ended meanwhile
    Dump &d = *m_dump;
    d.inFlight = false;
    if (!sent) {
        // The record is asked for again when measuring is back.
        pauseDump();
        return;
    }
    const QByteArray line = dumpLine(index, record, decodeTimestamp(record.DateWord, record.TimeWord));
    if (!answered) {
        if (++d.silentInRow >= DumpSilenceLimit) {
            endDump(DumpEnd::Silent, {});
            return;
        }
    } else {
        d.silentInRow = 0;
    }
    try {
        if (!d.file.isOpen()) {
            if (!answered) {
                // An existing file is only emptied once a reply is in hand.
                d.unwritten << line;
            } else {
                // The earlier dump is kept, not emptied; no keep, no dump.
                QString error;
                if (!keep(d.path, {}, &error)) {
                    endDump(DumpEnd::FileError, error);
                    return;
                }
                d.file.open(d.path);
                for (const QByteArray &l : std::as_const(d.unwritten))
                    d.file.writeLine(l);
                d.written += int(d.unwritten.size());
                d.unwritten.clear();
            }
        }
        if (d.file.isOpen()) {
            d.file.writeLine(line);
            ++d.written;
        }
    } catch (const UserError &e) {
        endDump(DumpEnd::FileError, e.message());
        return;
    }
    const int done = index + 1;
    const qint64 msLeft = std::max<qint64>(d.started.elapsed() - d.pausedMs, 0) * (DumpRecords - done) / done;
    emit dumpProgress(done, DumpRecords, msLeft);
    if (done >= DumpRecords) {
        endDump(DumpEnd::Complete, {});
        return;
    }
    if (d.stopRequested) {
        endDump(DumpEnd::Stopped, {});
        return;
    }
    d.index = done;
    // A record answered just before the port went: kept; the next one waits.
    if (!d.paused)
        dumpStep();
}

void Session::endDump(DumpEnd end, const QString &fileError)
{
    if (!m_dump)
        return;
    m_dump->file.close();
    const int written = m_dump->written;
    const int index = m_dump->index;
    const QString file = native(m_dump->path);
    m_dump.reset();
    m_dumpRunning = false;
    static const char *const why[] = {"complete", "stopped by the operator", "port lost", "instrument silent", "file error"};
    if (end == DumpEnd::Complete)
        recordEvent(Event::DumpComplete, QStringLiteral("%1 records in %2").arg(written).arg(file));
    else
        recordEvent(Event::DumpStopped, QStringLiteral("%1 at record %2; %3 records in %4%5")
                                                        .arg(QLatin1String(why[int(end)])).arg(index).arg(written).arg(file,
                                                             fileError.isEmpty() ? QString() : QStringLiteral(": ") + fileError));
    emit dumpFinished(end, written, index, fileError);
}

} // namespace qvt
