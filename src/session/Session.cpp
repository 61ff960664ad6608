#include "Session.h"

#include "CompanionCsv.h"
#include "DumpFile.h"
#include "Link.h"
#include "MeasureLoop.h"
#include "MeasurementLog.h"
#include "UserError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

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

    m_measure = new MeasureLoop(m_options.locale);
    m_measure->moveToThread(m_link->linkThread());
    connect(m_measure, &MeasureLoop::replied, this, &Session::onReply);
    connect(m_measure, &MeasureLoop::noReply, this, &Session::onNoReply);
    connect(m_measure, &MeasureLoop::logState, this, &Session::logState);
    connect(m_measure, &MeasureLoop::logStatus, this, &Session::logStatus);

    m_recoveryTimer.setSingleShot(true);
    connect(&m_recoveryTimer, &QTimer::timeout, this, &Session::recoveryRound);
}

Session::~Session()
{
    m_recoveryTimer.stop();
    if (m_dump)
        m_dump->file.close();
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
    emit connectFailed(message);
}

void Session::startMeasuring()
{
    // Bound to its absolute path now: a later change of folder or a chart
    // file load never redirects the log.
    const QDir dir(m_options.dataDir.isEmpty() ? QDir::currentPath() : m_options.dataDir);
    const QString logPath = dir.absoluteFilePath(QStringLiteral("jrt1.txt"));
    // A second connect in one run (after another instrument came back on the
    // lost port) would empty the first measurement: keep it under a dated name.
    if (!m_logPath.isEmpty()) {
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral(".yyyyMMdd-HHmmss"));
        for (const QString &path : {logPath, CompanionCsvFile::pathBeside(logPath)}) {
            const QFileInfo info(path);
            if (info.exists() && info.size() > 0)
                QFile::rename(path, info.dir().absoluteFilePath(info.completeBaseName() + stamp + QLatin1Char('.') + info.suffix()));
        }
    }
    try {
        MeasurementLog::create(logPath);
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
                                                                               : CsvDialect::rfc4180());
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
    MeasureLoop *measure = m_measure;
    m_link->post([measure, logPath](LinkContext &ctx) {
        measure->attach(ctx.channel, logPath);
        ctx.channel.ClearBuffers();
    });
    startCadence();
    setState(SessionState::Measuring);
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
    emit recovered(device, QDateTime::currentDateTime());
}

void Session::refuse(const QString &device, quint16 foundSerial)
{
    setState(SessionState::NotConnected);
    emit recoveryRefused(device, m_version.SerialNumber, foundSerial);
}

void Session::saveSettings(const InstrumentSettings &edited)
{
    m_settings = edited;
    if (m_state != SessionState::Measuring) {
        emit saveFinished(false);
        return;
    }
    // A finished copy travels with the request: the frame is never built
    // from a record that is still being edited.
    QPointer<Session> self(this);
    MeasureLoop *measure = m_measure;
    m_link->post([measure, edited, self](LinkContext &) {
        measure->requestSave([edited, self](Channel &ch) {
            const WriteResult r = WriteSettings(ch, edited);
            Link::deliver(self, [self, r] {
                if (self)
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
    m_dump.reset();
    emit dumpFinished(end, written, index, fileError);
}

QString Session::stop(std::size_t *lost)
{
    m_recoveryTimer.stop();
    if (m_dump)
        endDump(DumpEnd::Stopped, {});
    m_link->stopCadence();
    QString savedTo;
    std::size_t left = 0;
    MeasureLoop *measure = m_measure;
    m_link->runAndWait([measure, &savedTo, &left](LinkContext &ctx) {
        ctx.port.close();
        MeasurementLog *log = measure->log();
        if (!log || (log->hasUnwritten() && log->flush().ok()) || !log->hasUnwritten())
            return;
        // The log's own file will not take them: keep them in a file of their own.
        const QString aside = log->path() + QDateTime::currentDateTime().toString(QStringLiteral(".yyyyMMdd-HHmmss"))
            + QStringLiteral(".unwritten.txt");
        if (log->saveKeptTo(aside).ok())
            savedTo = aside;
        else
            left = log->kept();
    });
    if (lost)
        *lost = left;
    // The cycle that just ended may have handed over a reading still on its
    // way here: take it now, so the companion log and the listeners get it
    // before they are closed.
    QCoreApplication::sendPostedEvents(this);
    setState(SessionState::NotConnected);
    return savedTo;
}

std::size_t Session::unwrittenLogLines()
{
    std::size_t n = 0;
    MeasureLoop *measure = m_measure;
    m_link->runAndWait([measure, &n](LinkContext &) { n = measure->log() ? measure->log()->kept() : 0; });
    return n;
}

LogStatus Session::retryLog()
{
    LogStatus st;
    MeasureLoop *measure = m_measure;
    m_link->runAndWait([measure, &st](LinkContext &) {
        if (measure->log())
            st = measure->log()->flush();
    });
    return st;
}

LogStatus Session::saveUnwrittenLog(const QString &absolutePath)
{
    LogStatus st;
    MeasureLoop *measure = m_measure;
    m_link->runAndWait([measure, &st, absolutePath](LinkContext &) {
        if (measure->log())
            st = measure->log()->saveKeptTo(absolutePath);
    });
    return st;
}

std::size_t Session::discardUnwrittenLog()
{
    std::size_t n = 0;
    MeasureLoop *measure = m_measure;
    m_link->runAndWait([measure, &n](LinkContext &) { n = measure->log() ? measure->log()->discardKept() : 0; });
    return n;
}

void Session::recordEvent(const QString &name, const QString &details)
{
    emit eventRecorded(QDateTime::currentDateTime(), name, details);
}

} // namespace qvt
