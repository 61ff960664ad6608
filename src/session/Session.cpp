#include "Session.h"

#include "CompanionCsv.h"
#include "DumpFile.h"
#include "EventLog.h"
#include "FolderLock.h"
#include "KeepFile.h"
#include "Link.h"
#include "MeasureLoop.h"
#include "MeasurementLog.h"
#include "UserError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <utility>

namespace qvt {

struct Session::Dump
{
    QString path;
    DumpFile file;
    QList<QByteArray> unwritten; // zero lines of records before the first reply
    int index = 0;
    int silentInRow = 0;
    int written = 0;
    bool stopRequested = false;
    QElapsedTimer started;
};

namespace {

const int IdentifyMs = Link::exchangeMs(7, Pause::Identify);
const int VersionMs = Link::exchangeMs(7, Pause::Version);
const int SettingsMs = Link::exchangeMs(7, Pause::ReadSettings);
const int RecordOneMs = Link::exchangeMs(8, Pause::RecordOne);
const int RecordDumpMs = Link::exchangeMs(8, Pause::RecordDump);

enum class Recovery { NotThere, Resumed, OtherSerial };

struct SettingsField
{
    const char *name;
    int (*value)(const InstrumentSettings &);
};
#define QVT_SETTINGS_FIELD(f) {#f, [](const InstrumentSettings &s) { return int(s.f); }}
const SettingsField SettingsFields[] = {
    QVT_SETTINGS_FIELD(DisplayUnit), QVT_SETTINGS_FIELD(TempSystemUnit), QVT_SETTINGS_FIELD(Alarm1Mode),
    QVT_SETTINGS_FIELD(Alarm2Mode), QVT_SETTINGS_FIELD(Output1Mode), QVT_SETTINGS_FIELD(Output2Mode),
    QVT_SETTINGS_FIELD(Alarm1UpTag), QVT_SETTINGS_FIELD(Alarm1DownTag), QVT_SETTINGS_FIELD(Output1MinTag),
    QVT_SETTINGS_FIELD(Output1MaxTag), QVT_SETTINGS_FIELD(Buzzer), QVT_SETTINGS_FIELD(LoggerMode),
    QVT_SETTINGS_FIELD(RecordInterval), QVT_SETTINGS_FIELD(RecordWhenAl1), QVT_SETTINGS_FIELD(RecordWhenAl2),
    QVT_SETTINGS_FIELD(Alarm1UpThreshold), QVT_SETTINGS_FIELD(Alarm1DownThreshold),
    QVT_SETTINGS_FIELD(Alarm2UpThreshold), QVT_SETTINGS_FIELD(Alarm2DownThreshold),
    QVT_SETTINGS_FIELD(Output1Min), QVT_SETTINGS_FIELD(Output1Max), QVT_SETTINGS_FIELD(Output2Min),
    QVT_SETTINGS_FIELD(Output2Max), QVT_SETTINGS_FIELD(CleaningInterval), QVT_SETTINGS_FIELD(ManualTemp),
    QVT_SETTINGS_FIELD(Pressure),
};
#undef QVT_SETTINGS_FIELD

// Every value as the block holds it (tenths, hundredths: see InstrumentSettings).
QString settingsText(const InstrumentSettings &s)
{
    QStringList parts;
    for (const SettingsField &f : SettingsFields)
        parts << QStringLiteral("%1=%2").arg(QLatin1String(f.name)).arg(f.value(s));
    return parts.join(QLatin1Char(' '));
}

// "Buzzer 0 -> 1; Pressure 1000 -> 1013"; "no change" when none.
QString settingsChanges(const InstrumentSettings &before, const InstrumentSettings &after)
{
    QStringList parts;
    for (const SettingsField &f : SettingsFields)
        if (f.value(before) != f.value(after))
            parts << QStringLiteral("%1 %2 -> %3").arg(QLatin1String(f.name)).arg(f.value(before)).arg(f.value(after));
    return parts.isEmpty() ? QStringLiteral("no change") : parts.join(QStringLiteral("; "));
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

Session::Session(SessionOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_link(std::make_unique<Link>())
{
    qRegisterMetaType<qvt::SessionState>();
    qRegisterMetaType<qvt::SearchProblem>();
    qRegisterMetaType<QList<qvt::SearchProblem>>();
    qRegisterMetaType<qvt::DeviceVersion>();
    qRegisterMetaType<qvt::InstrumentSettings>();
    qRegisterMetaType<qvt::LoggerRecord>();
    qRegisterMetaType<qvt::DumpEnd>();
    qRegisterMetaType<qvt::CycleResult>();
    qRegisterMetaType<qvt::LogStatus>();

    m_measure = new MeasureLoop(m_options.locale, m_options.files);
    m_measure->moveToThread(m_link->linkThread());
    connect(m_measure, &MeasureLoop::replied, this, &Session::onReply);
    connect(m_measure, &MeasureLoop::noReply, this, &Session::onNoReply);
    connect(m_measure, &MeasureLoop::logState, this, &Session::logState);
    connect(m_measure, &MeasureLoop::logStatus, this, &Session::logStatus);
    connect(m_measure, &MeasureLoop::logStatus, this, [this](const LogStatus &st, const QString &path) {
        noteLogStatus(st, path, &m_logFault, &m_logDropped);
    });

    m_recoveryTimer.setSingleShot(true);
    connect(&m_recoveryTimer, &QTimer::timeout, this, &Session::recoveryRound);
}

Session::~Session()
{
    m_recoveryTimer.stop();
    if (m_dump)
        m_dump->file.close();
    if (m_lock)
        m_lock->release();
    m_link->stopCadence();
    MeasureLoop *measure = m_measure;
    m_link->runAndWait([measure](LinkContext &ctx) {
        delete measure;
        ctx.port.close();
    });
}

void Session::setState(SessionState s)
{
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged(s);
}

void Session::connectInstrument()
{
    if (m_state != SessionState::NotConnected)
        return;
    // Before anything in the folder is touched: another program's log must go on unbroken.
    QString busy;
    if (!takeFolder(&busy) && m_lock->refusedInUse()) {
        recordEvent(QStringLiteral("folder-in-use"), busy);
        emit folderInUse(busy);
        return;
    }
    // No lock at all (no such folder, no right to write): making the log
    // there fails next, with the file's own message.
    m_serialKnown = false;
    // A save asked for before connecting is never sent.
    MeasureLoop *measure = m_measure;
    m_link->post([measure](LinkContext &) { measure->clearSaveRequest(); });
    m_problems.clear();
    m_searchOrder = searchOrder(m_options.ports);
    setState(SessionState::Searching);
    searchNext(0);
}

void Session::searchNext(int attempt)
{
    if (attempt >= m_searchOrder.size()) {
        setState(SessionState::NotConnected);
        emit searchFinished(false, m_problems);
        return;
    }
    const QString device = m_searchOrder.at(attempt);
    emit searchProgress(device);
    QPointer<Session> self(this);
    m_link->post([self, device, attempt](LinkContext &ctx) {
        SearchProblem p;
        p.device = device;
        p.result = tryPort(ctx, device, &p.reply, &p.openFailure);
        Link::deliver(self, [self, p, attempt] {
            if (!self)
                return;
            if (p.result == TryResult::Accepted) {
                self->m_device = p.device;
                self->m_identity = p.reply;
                self->setState(SessionState::Identified);
                emit self->searchFinished(true, self->m_problems);
                emit self->identified(p.reply);
                if (!self->m_options.confirmIdentity)
                    self->continueAfterIdentity();
                return;
            }
            // The list is tried twice: say once per device what went wrong.
            const bool known = std::any_of(self->m_problems.cbegin(), self->m_problems.cend(),
                                           [&](const SearchProblem &q) { return q.device == p.device; });
            if (p.result != TryResult::NoAnswer && !known)
                self->m_problems << p;
            self->searchNext(attempt + 1);
        });
    }, IdentifyMs);
}

void Session::confirmIdentity()
{
    if (m_state == SessionState::Identified)
        continueAfterIdentity();
}

void Session::continueAfterIdentity()
{
    setState(SessionState::Connecting);
    QPointer<Session> self(this);
    m_link->post([self](LinkContext &ctx) {
        const auto v = readVersion(ctx.channel);
        const bool replied = v && ctx.channel.BytesRead > 0;
        Link::deliver(self, [self, v, replied] {
            if (!self)
                return;
            if (!v) {
                self->failConnect({});
                return;
            }
            self->m_version = *v;
            self->m_serialKnown = replied;
            emit self->versionRead(replied, *v);
            self->fetchSettings(true);
        });
    }, VersionMs);
}

void Session::readSettings()
{
    if (m_state == SessionState::Measuring)
        fetchSettings(false);
    else
        emit settingsRead(false, m_settings);
}

void Session::fetchSettings(bool connecting)
{
    QPointer<Session> self(this);
    m_link->post([self, connecting](LinkContext &ctx) {
        const auto s = ReadSettings(ctx.channel);
        const bool replied = s && ctx.channel.BytesRead >= std::uint32_t(SettingsReplyLength);
        Link::deliver(self, [self, s, replied, connecting] {
            if (!self)
                return;
            // A missing or cut-off reply would show zeros that a save would
            // then write to the instrument: keep the record as it was.
            if (replied) {
                self->m_settings = *s;
                self->m_humidity.setInstrumentPressure(s->Pressure);
                self->recordEvent(QStringLiteral("settings-read"), settingsText(*s));
            } else {
                self->recordEvent(QStringLiteral("settings-not-read"), QStringLiteral("no whole reply"));
            }
            emit self->settingsRead(replied, self->m_settings);
            if (connecting && self->m_state == SessionState::Connecting)
                self->startMeasuring();
        });
    }, SettingsMs);
}

void Session::failConnect(const QString &message)
{
    m_link->post([](LinkContext &ctx) { ctx.port.close(); });
    setState(SessionState::NotConnected);
    recordEvent(QStringLiteral("connect-failed"), message.isEmpty() ? QStringLiteral("the version request could not be sent") : message);
    emit connectFailed(message);
}

void Session::startMeasuring()
{
    // Bound to its absolute path now: a later change of folder or a chart
    // file load never redirects the log.
    const QDir dir(dataFolder());
    const QString logPath = dir.absoluteFilePath(QStringLiteral("jrt1.txt"));
    // Every connect (this run's first, a later one, a restart) would empty
    // the last measurement: keep it under a dated name first.
    QString keepError;
    if (!keep(logPath, {}, &keepError)
        || (m_options.companionCsv && !keep(CompanionCsvFile::pathBeside(logPath), companionHeader(), &keepError))) {
        failConnect(keepError);
        return;
    }
    try {
        MeasurementLog::create(logPath, m_options.files);
    } catch (const UserError &e) {
        // The port is let go, so the operator can fix the folder and connect again.
        failConnect(e.message() + QStringLiteral(": \"") + QDir::toNativeSeparators(logPath)
                    + QLatin1Char('"'));
        return;
    }
    m_csv.reset();
    m_csvError.clear();
    if (m_options.companionCsv) {
        auto csv = std::make_unique<CompanionCsvFile>(CompanionCsvFile::pathBeside(logPath),
                                                      m_options.csvSpreadsheet ? CsvDialect::spreadsheet(m_options.locale)
                                                                               : CsvDialect::rfc4180(),
                                                      m_options.files);
        try {
            csv->create();
        } catch (const UserError &e) {
            failConnect(e.message() + QStringLiteral(": \"") + QDir::toNativeSeparators(csv->path())
                        + QLatin1Char('"'));
            return;
        }
        m_csv = std::move(csv);
    }
    m_humidity.clearStability();
    m_logPath = logPath;
    m_logFault = m_csvFault = LogFault::None;
    m_logDropped = m_csvDropped = 0;
    MeasureLoop *measure = m_measure;
    m_link->post([measure, logPath](LinkContext &ctx) {
        measure->attach(ctx.channel, logPath);
        ctx.channel.ClearBuffers();
    });
    startCadence();
    setState(SessionState::Measuring);
    recordEvent(QStringLiteral("connected"),
                QStringLiteral("port=%1 identity=%2 version=%3 revision=%4 serial=%5 log=%6")
                    .arg(m_device, QString::fromLatin1(m_identity))
                    .arg(m_version.Version)
                    .arg(m_version.Revision)
                    .arg(m_serialKnown ? QString::number(m_version.SerialNumber) : QStringLiteral("?"))
                    .arg(native(logPath)));
    emit measuringStarted(logPath);
}

void Session::startCadence()
{
    MeasureLoop *measure = m_measure;
    m_link->startCadence([measure](LinkContext &) { return measure->cycle(); });
}

void Session::onReply(const CycleResult &r)
{
    m_sampleCount = r.sampleCount;
    m_lastReading = r.time;
    const HumidityReading h = m_humidity.add(r);
    if (m_csv) {
        CompanionRow row;
        row.time = r.time;
        row.sampleCount = r.sampleCount;
        row.serialNumber = m_version.SerialNumber;
        row.telemetry = r.telemetry;
        if (h.pressureSource != PressureSource::None)
            row.pressureHpa = h.pressureHpa;
        row.pressureTyped = h.pressureSource == PressureSource::Operator;
        row.quantities = h.quantities;
        const LogStatus st = m_csv->append(row);
        const QString error = st.cause;
        if (!error.isEmpty() || !m_csvError.isEmpty())
            emit companionLogState(error, m_csv->path(), int(m_csv->pending()));
        m_csvError = error;
        if (st.remade) {
            LogStatus remade; // told like the measurement log's, and only that
            remade.remade = true;
            emit logStatus(remade, m_csv->path());
        }
        noteLogStatus(st, m_csv->path(), &m_csvFault, &m_csvDropped);
    }
    emit reading(r);
    emit humidityReading(h);
}

QString Session::companionPath() const
{
    return m_csv ? m_csv->path() : QString();
}

void Session::onNoReply(bool portLost)
{
    if (portLost && m_state == SessionState::Measuring)
        enterLost();
    else if (!portLost)
        emit noReply();
}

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
    if (m_dump)
        endDump(DumpEnd::PortLost, {});
    recordEvent(QStringLiteral("lost"), QStringLiteral("port=%1 last-reading=%2")
                                            .arg(m_device, eventTimeText(m_lastReading)));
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
            const auto v = readVersion(ctx.channel);
            if (v && ctx.channel.BytesRead >= std::uint32_t(VersionReplyLength)) {
                found = v->SerialNumber;
                r = found == expected ? Recovery::Resumed : Recovery::OtherSerial;
            }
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
    }, IdentifyMs + VersionMs);
}

void Session::resume(const QString &device)
{
    m_device = device;
    m_link->post([](LinkContext &ctx) { ctx.channel.ClearBuffers(); });
    startCadence();
    setState(SessionState::Measuring);
    recordEvent(QStringLiteral("back"), QStringLiteral("port=%1").arg(device));
    emit recovered(device, QDateTime::currentDateTime());
}

void Session::refuse(const QString &device, quint16 foundSerial)
{
    setState(SessionState::NotConnected);
    recordEvent(QStringLiteral("other-instrument"), QStringLiteral("port=%1 serial=%2 expected=%3; measuring ended")
                                                        .arg(device).arg(foundSerial).arg(m_version.SerialNumber));
    emit recoveryRefused(device, m_version.SerialNumber, foundSerial);
}

void Session::saveSettings(const InstrumentSettings &edited)
{
    const InstrumentSettings before = m_settings;
    m_settings = edited;
    if (m_state != SessionState::Measuring) {
        emit saveFinished(false);
        return;
    }
    // A finished copy travels with the request: the frame is never built
    // from a record that is still being edited.
    QPointer<Session> self(this);
    MeasureLoop *measure = m_measure;
    const QString changes = settingsChanges(before, edited);
    m_link->post([measure, edited, self, changes](LinkContext &) {
        measure->requestSave([edited, self, changes](Channel &ch) {
            const WriteResult r = WriteSettings(ch, edited);
            Link::deliver(self, [self, r, changes] {
                if (!self)
                    return;
                self->recordEvent(r.acknowledged ? QStringLiteral("settings-saved") : QStringLiteral("settings-not-saved"),
                                  changes);
                emit self->saveFinished(r.acknowledged);
            });
        });
    });
}

void Session::readRecord(quint8 index)
{
    if (m_state != SessionState::Measuring) {
        emit recordRead(false, false, index, {});
        return;
    }
    QPointer<Session> self(this);
    m_link->post([self, index](LinkContext &ctx) {
        const auto rec = qvt::readRecord(ctx.channel, index, Pause::RecordOne);
        const bool answered = rec && ctx.channel.BytesRead > 0;
        Link::deliver(self, [self, rec, answered, index] {
            if (self)
                emit self->recordRead(rec.has_value(), answered, index, rec.value_or(LoggerRecord{}));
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
    recordEvent(QStringLiteral("dump-started"), native(path));
    emit dumpProgress(0, DumpRecords, -1);
    dumpStep();
    return true;
}

void Session::stopDump()
{
    if (m_dump)
        m_dump->stopRequested = true;
}

// One record per job, so the polls go on between records.
void Session::dumpStep()
{
    const int index = m_dump->index;
    QPointer<Session> self(this);
    m_link->post([self, index](LinkContext &ctx) {
        const auto rec = qvt::readRecord(ctx.channel, std::uint8_t(index), Pause::RecordDump);
        const bool answered = rec && ctx.channel.BytesRead > 0;
        Link::deliver(self, [self, index, rec, answered] {
            if (self)
                self->dumpRecord(index, rec.has_value(), answered, rec.value_or(LoggerRecord{}));
        });
    }, RecordDumpMs);
}

void Session::dumpRecord(int index, bool sent, bool answered, const LoggerRecord &record)
{
    if (!m_dump || m_dump->index != index)
        return; // ended meanwhile (port lost)
    Dump &d = *m_dump;
    if (!sent) {
        endDump(DumpEnd::PortLost, {});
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
    const qint64 msLeft = d.started.elapsed() * (DumpRecords - done) / done;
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
    static const char *const why[] = {"complete", "stopped by the operator", "port lost", "instrument silent", "file error"};
    if (end == DumpEnd::Complete)
        recordEvent(QStringLiteral("dump-complete"), QStringLiteral("%1 records in %2").arg(written).arg(file));
    else
        recordEvent(QStringLiteral("dump-stopped"), QStringLiteral("%1 at record %2; %3 records in %4%5")
                                                        .arg(QLatin1String(why[int(end)])).arg(index).arg(written).arg(file,
                                                             fileError.isEmpty() ? QString() : QStringLiteral(": ") + fileError));
    emit dumpFinished(end, written, index, fileError);
}

QList<UnwrittenLines> Session::stop(const QString &details)
{
    m_recoveryTimer.stop();
    if (m_dump)
        endDump(DumpEnd::Stopped, {});
    m_link->stopCadence();
    const QDateTime now = QDateTime::currentDateTime();
    QList<UnwrittenLines> left;
    MeasureLoop *measure = m_measure;
    m_link->runAndWait([measure, &left, now](LinkContext &ctx) {
        ctx.port.close();
        MeasurementLog *log = measure->log();
        if (!log || (log->hasUnwritten() && log->flush().ok()) || !log->hasUnwritten())
            return;
        UnwrittenLines u;
        u.file = log->path();
        u.count = log->kept();
        // The log's own file will not take them: keep them in a file of their own.
        const QString aside = log->path() + now.toString(QStringLiteral(".yyyyMMdd-HHmmss")) + QStringLiteral(".unwritten.txt");
        const LogStatus st = log->saveKeptTo(aside);
        if (st.ok())
            u.savedTo = aside;
        u.cause = st.cause;
        left << u;
    });
    // The cycle that just ended may have handed over a reading still on its
    // way here: take it now, so the companion log and the listeners get it
    // before they are closed.
    QCoreApplication::sendPostedEvents(this);
    left << saveCsvAside(now);
    for (const UnwrittenLines &u : std::as_const(left)) {
        if (!u.savedTo.isEmpty())
            recordEvent(QStringLiteral("log-saved-aside"), QStringLiteral("%1 line(s) of %2 the log would not take are in %3")
                                                               .arg(u.count).arg(native(u.file), native(u.savedTo)));
        else
            recordEvent(QStringLiteral("log-lost"), QStringLiteral("%1 line(s) of %2 could not be written anywhere: %3")
                                                        .arg(u.count).arg(native(u.file), u.cause));
    }
    setState(SessionState::NotConnected);
    recordEvent(QStringLiteral("stopped"), (details.isEmpty() ? QString() : details + QLatin1Char(' '))
                                               + QStringLiteral("lines=%1").arg(m_sampleCount));
    if (m_lock)
        m_lock->release();
    return left;
}

QList<UnwrittenLines> Session::saveCsvAside(const QDateTime &now)
{
    if (!m_csv || m_csv->pending() == 0 || m_csv->log().flush().ok())
        return {};
    UnwrittenLines u;
    u.file = m_csv->path();
    u.count = m_csv->pending();
    const QString aside = m_csv->path() + now.toString(QStringLiteral(".yyyyMMdd-HHmmss")) + QStringLiteral(".unwritten.csv");
    const LogStatus st = m_csv->log().saveKeptTo(aside);
    if (st.ok())
        u.savedTo = aside;
    u.cause = st.cause;
    return {u};
}

std::size_t Session::unwrittenLogLines()
{
    std::size_t n = 0;
    MeasureLoop *measure = m_measure;
    m_link->runAndWait([measure, &n](LinkContext &) { n = measure->log() ? measure->log()->kept() : 0; });
    return n;
}

std::size_t Session::unwrittenCsvRows() const
{
    return m_csv ? m_csv->pending() : 0;
}

LogStatus Session::retryLog()
{
    LogStatus st;
    MeasureLoop *measure = m_measure;
    m_link->runAndWait([measure, &st](LinkContext &) {
        if (measure->log())
            st = measure->log()->flush();
    });
    if (m_csv && m_csv->pending() > 0) {
        const LogStatus csv = m_csv->log().flush();
        if (st.ok())
            st = csv;
    }
    return st;
}

LogStatus Session::saveUnwrittenLog(const QString &absolutePath)
{
    LogStatus st;
    MeasureLoop *measure = m_measure;
    m_link->runAndWait([measure, &st, absolutePath](LinkContext &) {
        if (measure->log() && measure->log()->hasUnwritten())
            st = measure->log()->saveKeptTo(absolutePath);
    });
    if (m_csv && m_csv->pending() > 0) {
        const LogStatus csv = m_csv->log().saveKeptTo(CompanionCsvFile::pathBeside(absolutePath));
        if (st.ok())
            st = csv;
    }
    return st;
}

std::size_t Session::discardUnwrittenLog()
{
    std::size_t n = 0;
    MeasureLoop *measure = m_measure;
    m_link->runAndWait([measure, &n](LinkContext &) { n = measure->log() ? measure->log()->discardKept() : 0; });
    if (n > 0)
        recordEvent(QStringLiteral("log-lost"), QStringLiteral("%1 line(s) of %2 discarded by the operator").arg(n).arg(native(m_logPath)));
    const std::size_t rows = m_csv ? m_csv->log().discardKept() : 0;
    if (rows > 0)
        recordEvent(QStringLiteral("log-lost"), QStringLiteral("%1 line(s) of %2 discarded by the operator").arg(rows).arg(native(m_csv->path())));
    return n + rows;
}

QString Session::dataFolder() const
{
    return QDir(m_options.dataDir.isEmpty() ? QDir::currentPath() : m_options.dataDir).absolutePath();
}

bool Session::setDataFolder(const QString &folder)
{
    if (m_state != SessionState::NotConnected)
        return false;
    if (QDir(folder).absolutePath() == dataFolder())
        return true;
    m_options.dataDir = QDir(folder).absolutePath();
    // The old folder is free for another program; this run's events go on
    // in the new folder's record once it is ours.
    m_lock.reset();
    m_events.reset();
    return true;
}

bool Session::takeFolder(QString *message)
{
    const QString folder = dataFolder();
    if (!m_lock || m_lock->folder() != folder)
        m_lock = std::make_unique<FolderLock>(folder);
    if (!m_lock->acquire(message))
        return false;
    if (!m_events || m_events->path() != QDir(folder).absoluteFilePath(QString::fromLatin1(EventLog::FileName))) {
        m_events = std::make_unique<EventLog>(QDir(folder).absoluteFilePath(QString::fromLatin1(EventLog::FileName)));
        m_eventsFailing = false;
    }
    const QList<RecordedEvent> early = std::exchange(m_early, {});
    for (const RecordedEvent &e : early)
        writeEvent(e);
    return true;
}

void Session::writeEvent(const RecordedEvent &e)
{
    const QString error = m_events->append(e);
    if (error.isEmpty() == !m_eventsFailing)
        return;
    m_eventsFailing = !error.isEmpty();
    // Said to the views only: the record itself cannot take it.
    const QString details = m_eventsFailing
        ? QStringLiteral("%1: %2; %3 event(s) kept in memory").arg(native(m_events->path()), error).arg(m_events->kept())
        : native(m_events->path());
    emit eventRecorded(QDateTime::currentDateTime(), m_eventsFailing ? QStringLiteral("events-trouble") : QStringLiteral("events-ok"),
                       details);
}

void Session::noteLogStatus(const LogStatus &st, const QString &path, LogFault *last, std::size_t *dropped)
{
    if (st.remade)
        recordEvent(QStringLiteral("log-remade"), native(path));
    if (st.fault != *last) {
        if (st.fault == LogFault::DiskFull)
            recordEvent(QStringLiteral("disk-full"), QStringLiteral("%1: %2 line(s) kept in memory").arg(native(path)).arg(st.kept));
        else if (st.fault != LogFault::None)
            recordEvent(QStringLiteral("log-failed"), QStringLiteral("%1: %2; %3 line(s) kept in memory").arg(native(path), st.cause).arg(st.kept));
        else
            recordEvent(QStringLiteral("log-ok"), native(path));
        *last = st.fault;
    }
    if (st.dropped > *dropped)
        recordEvent(QStringLiteral("log-lost"), QStringLiteral("%1 line(s) of %2 lost: the memory for unwritten lines was full")
                                                    .arg(st.dropped - *dropped).arg(native(path)));
    *dropped = st.dropped;
}

bool Session::keep(const QString &path, const QByteArray &nothing, QString *error)
{
    const KeepResult k = keepFile(path, QDateTime::currentDateTime(), nothing);
    if (!k.ok) {
        *error = k.error; // told by the connect or dump it stops
        return false;
    }
    if (!k.keptAs.isEmpty())
        recordEvent(QStringLiteral("file-kept"), QStringLiteral("%1 -> %2").arg(native(path), native(k.keptAs)));
    return true;
}

void Session::recordEvent(const QString &name, const QString &details)
{
    RecordedEvent e;
    e.time = QDateTime::currentDateTime();
    e.name = name;
    e.serial = m_serialKnown ? QString::number(m_version.SerialNumber) : QString();
    e.details = details;
    emit eventRecorded(e.time, name, details);
    if (m_events && m_lock && m_lock->held())
        writeEvent(e);
    else if (m_early.size() < 1000) // a run refused its folder keeps only its first events
        m_early << e;
}

} // namespace qvt
