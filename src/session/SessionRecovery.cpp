// Recovery of a lost port: the same device every few seconds, then the other
// ports for the same serial number; another instrument there ends measuring.
#include "SessionRooms.h"

#include "Discovery.h"
#include "MeasureLoop.h"

#include <QPointer>

namespace qvt {

using namespace session;

namespace {

enum class Recovery { NotThere, Resumed, OtherSerial };

} // namespace

void Session::enterLost()
{
    setState(SessionState::Lost);
    m_lostFor.start();
    QPointer<Session> self(this);
    MeasureLoop *measure = m_measure;
    m_link->post([self, measure](LinkContext &ctx) {
        ctx.port.close();
        // A save that can no longer go out is reported, not sent later.
        if (measure->saveRequested()) {
            measure->clearSaveRequest();
            Link::deliver(self, [self] {
                if (self)
                    emit self->saveFinished(false);
            });
        }
    });
    endImplausibleRun();
    recordEvent(Event::Lost, QStringLiteral("port=%1 last-reading=%2")
                                            .arg(m_device, eventTimeText(m_lastReading)));
    if (m_dump)
        pauseDump();
    emit portLost(m_lastReading);
    m_recoveryTimer.start(m_options.recoveryIntervalMs);
}

void Session::recoveryRound()
{
    if (m_state != SessionState::Lost)
        return;
    m_roundStarted.start();
    m_candidates = QStringList{m_device};
    // A USB adapter may come back under another name.
    if (m_lostFor.elapsed() >= m_options.searchAfterMs) {
        for (const QString &d : searchOrder(m_options.ports))
            if (!m_candidates.contains(d))
                m_candidates << d;
    }
    recoveryNext(0);
}

void Session::recoveryNext(int candidate)
{
    if (m_state != SessionState::Lost)
        return;
    if (candidate >= m_candidates.size()) {
        const qint64 left = m_options.recoveryIntervalMs - m_roundStarted.elapsed();
        m_recoveryTimer.start(int(std::max<qint64>(left, 0)));
        return;
    }
    const QString device = m_candidates.at(candidate);
    const quint16 expected = m_version.SerialNumber;
    const bool original = device == m_device;
    emit recoveryAttempt(device);
    QPointer<Session> self(this);
    m_link->post([self, device, expected, original, candidate](LinkContext &ctx) {
        Recovery r = Recovery::NotThere;
        quint16 found = 0;
        if (tryPort(ctx, device, nullptr) == TryResult::Accepted) {
            // One garbled reply must not end measuring: another serial is
            // believed only when every one of VersionAsks whole replies names it.
            int agreeing = 0;
            for (int ask = 0; ask < VersionAsks && r != Recovery::Resumed; ++ask) {
                const auto v = readVersion(ctx.channel);
                if (!v || ctx.channel.BytesRead < std::uint32_t(VersionReplyLength))
                    break;
                if (v->SerialNumber == expected) {
                    r = Recovery::Resumed;
                } else {
                    agreeing = ask == 0 || v->SerialNumber == found ? agreeing + 1 : 0;
                    found = v->SerialNumber;
                }
            }
            if (r != Recovery::Resumed && agreeing == VersionAsks)
                r = Recovery::OtherSerial;
            if (r != Recovery::Resumed)
                ctx.port.close();
        }
        Link::deliver(self, [self, r, device, found, original, candidate] {
            if (!self)
                return;
            if (r == Recovery::Resumed)
                self->resume(device);
            else if (r == Recovery::OtherSerial && original)
                self->refuse(device, found);
            else
                self->recoveryNext(candidate + 1);
        });
    }, IdentifyMs + VersionAsks * VersionMs);
}

void Session::resume(const QString &device)
{
    m_device = device;
    // A connect cut during its settings read is completed now, before the
    // first poll, so no row goes without the instrument's pressure.
    if (!m_settingsKnown)
        fetchSettings(false);
    m_link->post([](LinkContext &ctx) { ctx.channel.ClearBuffers(); });
    startCadence();
    setState(SessionState::Measuring);
    recordEvent(Event::Back, QStringLiteral("port=%1").arg(device));
    emit recovered(device, QDateTime::currentDateTime());
    if (m_dump && m_dump->paused)
        resumeDump();
}

void Session::refuse(const QString &device, quint16 foundSerial)
{
    // Another instrument's logger must not go on into this one's file.
    if (m_dump)
        endDump(DumpEnd::PortLost, {});
    recordEvent(Event::OtherInstrument, QStringLiteral("port=%1 serial=%2 expected=%3; measuring ended")
                                                        .arg(device).arg(foundSerial).arg(m_version.SerialNumber));
    // Ended like any other stop: kept lines written, "stopped", the folder free.
    stop(QStringLiteral("other-instrument"));
    emit recoveryRefused(device, m_version.SerialNumber, foundSerial);
}

} // namespace qvt
