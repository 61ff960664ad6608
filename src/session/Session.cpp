#include "Session.h"

#include "CompanionCsv.h"
#include "DumpFile.h"
#include "EventLog.h"
#include "FileWriter.h"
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
#include <mutex>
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
    bool paused = false;
    bool inFlight = false; // a record's job is on its way to the link thread or back
    QElapsedTimer started;
    QElapsedTimer pausedFor;
    qint64 pausedMs = 0; // left out of the time-left estimate
};

struct Session::CompanionFeed
{
    std::mutex mutex;
    quint16 serial = 0;
    PressureSource source = PressureSource::None;
    double hPa = 0.0;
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
    : QObject(parent), m_options(std::move(options)), m_link(std::make_unique<Link>(m_options.linkClock)),
      m_writer(std::make_unique<FileWriter>())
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
    FileWriter *writer = m_writer.get();
    m_measure->setFileThread([writer](std::function<void()> job) { return writer->post(std::move(job)); });
    connect(m_measure, &MeasureLoop::linesRefused, this, &Session::noteRefused);
    if (m_options.linkClock)
        useClock(m_options.linkClock);
    else if (m_options.wallClockMs)
        m_measure->setClocks(m_options.wallClockMs, {});
    m_measure->moveToThread(m_link->linkThread());
    connect(m_measure, &MeasureLoop::replied, this, &Session::onReply);
    connect(m_measure, &MeasureLoop::noReply, this, &Session::onNoReply);
    connect(m_measure, &MeasureLoop::logState, this, &Session::logState);
    connect(m_measure, &MeasureLoop::logStatus, this, &Session::logStatus);
    connect(m_measure, &MeasureLoop::logStatus, this, [this](const LogStatus &st, const QString &path) {
        noteLogStatus(st, path, &m_logFault, &m_logDropped);
    });
    connect(m_measure, &MeasureLoop::clockStepped, this, &Session::onClockStepped);
    // A reading nobody needs at once waits in the loop, so the session's
    // thread is not woken every second for it.
    m_measure->setTellEveryReply([this] { return readingsWatched(); });
    m_feed = std::make_shared<CompanionFeed>();
    connect(&m_humidity, &HumidityMonitor::pressureChanged, this, &Session::updateCompanionFeed);

    m_recoveryTimer.setSingleShot(true);
    connect(&m_recoveryTimer, &QTimer::timeout, this, &Session::recoveryRound);
}

Session::~Session()
{
    m_recoveryTimer.stop();
    m_link->stopCadence();
    // The cycle is over before the writer ends, and the writer has written
    // what it was given before the loop that handed it lines goes.
    m_link->runAndWait([](LinkContext &) {});
    m_writer.reset();
    if (m_dump)
        m_dump->file.close();
    if (m_lock)
        m_lock->release();
    if (EventLog::standardErrorFallback())
        for (const RecordedEvent &e : std::as_const(m_early))
            EventLog::toStandardError(e); // never reached a folder of ours
    m_link->stopCadence();
    MeasureLoop *measure = m_measure;
    m_link->runAndWait([measure](LinkContext &ctx) {
        delete measure;
        ctx.port.close();
    });
}

void Session::useClock(LinkClock *clock)
{
    // Read on the link thread, as the clock is.
    std::function<qint64()> wall = m_options.wallClockMs;
    if (!wall)
        wall = [clock] { return clock->wallMs(); };
    m_measure->setClocks(wall, [clock] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(clock->now().time_since_epoch()).count());
    });
}

void Session::setLinkClock(LinkClock *clock)
{
    m_options.linkClock = clock;
    m_link->setClock(clock);
    if (clock)
        m_link->runAndWait([this, clock](LinkContext &) { useClock(clock); });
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
    if (!takeFolder(&busy)) {
        // Without the lock nothing is measured there, whatever the reason.
        const bool inUse = m_lock->refusedInUse();
        recordEvent(inUse ? QStringLiteral("folder-in-use") : QStringLiteral("folder-refused"), busy);
        // The folder's record cannot take them: said on standard error instead.
        if (EventLog::standardErrorFallback())
            for (const RecordedEvent &e : std::exchange(m_early, {}))
                EventLog::toStandardError(e);
        if (inUse)
            emit folderInUse(busy);
        else
            emit connectFailed(ConnectFailure::FilesRefused, busy);
        return;
    }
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
                // Connecting before the views hear of it: a view that shows
                // the reply in a box cannot hold the flow.
                self->continueAfterIdentity();
                emit self->searchFinished(true, self->m_problems);
                emit self->identified(p.reply);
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
                self->failConnect(ConnectFailure::PortLost, {});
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

void Session::failConnect(ConnectFailure reason, const QString &message)
{
    m_link->post([](LinkContext &ctx) { ctx.port.close(); });
    setState(SessionState::NotConnected);
    recordEvent(QStringLiteral("connect-failed"),
                reason == ConnectFailure::PortLost ? QStringLiteral("the version request could not be sent") : message);
    emit connectFailed(reason, message);
}

void Session::startMeasuring()
{
    // Bound to its absolute path now: a later change of folder or a chart
    // file load never redirects the log.
    const QDir dir(dataFolder());
    const QString logPath = dir.absoluteFilePath(QStringLiteral("jrt1.txt"));
    // Every connect (this run's first, a later one, a restart) would empty
    // the last measurement: keep it under a dated name first.
    const CsvDialect dialect = m_options.csvSpreadsheet ? CsvDialect::spreadsheet(m_options.locale) : CsvDialect::rfc4180();
    QString keepError;
    if (!keep(logPath, {}, &keepError)
        || (m_options.companionCsv && !keep(CompanionCsvFile::pathBeside(logPath), companionHeader(dialect), &keepError))) {
        failConnect(ConnectFailure::FilesRefused, keepError);
        return;
    }
    try {
        MeasurementLog::create(logPath, m_options.files);
    } catch (const UserError &e) {
        // The port is let go, so the operator can fix the folder and connect again.
        failConnect(ConnectFailure::FilesRefused, e.message() + QStringLiteral(": \"") + QDir::toNativeSeparators(logPath)
                    + QLatin1Char('"'));
        return;
    }
    m_csv.reset();
    m_csvError.clear();
    if (m_options.companionCsv) {
        auto csv = std::make_shared<CompanionCsvFile>(CompanionCsvFile::pathBeside(logPath), dialect, m_options.files);
        try {
            csv->create();
        } catch (const UserError &e) {
            failConnect(ConnectFailure::FilesRefused, e.message() + QStringLiteral(": \"") + QDir::toNativeSeparators(csv->path())
                        + QLatin1Char('"'));
            return;
        }
        m_csv = std::move(csv);
    }
    m_humidity.clearStability();
    m_silentPolls = 0;
    m_implausibleRun = 0;
    m_logPath = logPath;
    m_logFault = m_csvFault = LogFault::None;
    m_logDropped = m_csvDropped = 0;
    m_log = std::make_shared<MeasurementLog>(logPath, m_options.files);
    updateCompanionFeed();
    MeasureLoop::Companion companion;
    if (m_csv) {
        // The row is made and written on the writer thread, with the log
        // line; the session hears back only when there is something to tell.
        QPointer<Session> self(this);
        companion = [self, this, csv = m_csv, feed = m_feed](const CycleResult &r) {
            CompanionRow row;
            row.time = r.time;
            row.sampleCount = r.sampleCount;
            row.telemetry = r.telemetry;
            row.plausible = r.plausible;
            {
                std::lock_guard lock(feed->mutex);
                row.serialNumber = feed->serial;
                // A garbled reply says nothing of the air: no quantities.
                if (r.plausible) {
                    if (feed->source != PressureSource::None)
                        row.pressureHpa = feed->hPa;
                    row.pressureTyped = feed->source == PressureSource::Operator;
                    row.quantities = HumidityMonitor::quantitiesAt(r.telemetry.DewPoint / 100.0,
                                                                   r.telemetry.AmbientTemperature / 100.0,
                                                                   feed->source, feed->hPa);
                }
            }
            const LogStatus st = csv->append(row);
            const bool tell = !st.ok() || st.remade || m_csvTroubled;
            m_csvTroubled = !st.ok();
            if (tell)
                Link::deliver(self, [self, st, path = csv->path()] {
                    if (self)
                        self->onCsvStatus(st, path);
                });
        };
    }
    MeasureLoop *measure = m_measure;
    m_link->post([measure, log = m_log, companion, csvPath = m_csv ? m_csv->path() : QString()](LinkContext &ctx) {
        measure->attach(ctx.channel, log);
        measure->setCompanion(companion, csvPath);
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

void Session::updateCompanionFeed()
{
    std::lock_guard lock(m_feed->mutex);
    m_feed->serial = m_version.SerialNumber;
    m_feed->source = m_humidity.pressureSource();
    m_feed->hPa = m_humidity.pressureHpa();
}

bool Session::readingsWatched() const
{
    return m_dumpRunning.load(std::memory_order_relaxed) || isSignalConnected(QMetaMethod::fromSignal(&Session::reading))
        || isSignalConnected(QMetaMethod::fromSignal(&Session::humidityReading)) || m_humidity.updatesWatched();
}

void Session::takeHeldReplies(int before)
{
    for (const CycleResult &r : m_measure->takeHeldReplies(before))
        handleReply(r);
}

void Session::onReply(const CycleResult &r)
{
    takeHeldReplies(r.sampleCount);
    handleReply(r);
}

void Session::handleReply(const CycleResult &r)
{
    m_sampleCount = r.sampleCount;
    m_lastReading = r.time;
    if (silent()) {
        recordEvent(QStringLiteral("replies-again"),
                    QStringLiteral("after %1 unanswered poll(s)").arg(m_silentPolls));
        m_silentPolls = 0;
        emit silenceChanged(false);
    }
    m_silentPolls = 0;
    if (r.plausible) {
        endImplausibleRun();
    } else {
        if (m_implausibleRun++ == 0)
            m_implausibleSince = r.time;
        m_implausibleLast = r.time;
    }
    // A garbled reply says nothing of the air: the quantities and the
    // stability verdict leave it out.
    HumidityReading h;
    if (r.plausible)
        h = m_humidity.add(r);
    emit reading(r);
    if (r.plausible)
        emit humidityReading(h);
    // A dump that paused for a failed send, with the port still there.
    if (m_dump && m_dump->paused && m_state == SessionState::Measuring)
        resumeDump();
}

void Session::onCsvStatus(const LogStatus &st, const QString &path)
{
    const QString error = st.cause;
    if (!error.isEmpty() || !m_csvError.isEmpty())
        emit companionLogState(error, path, int(st.kept));
    m_csvError = error;
    if (st.remade) {
        LogStatus remade; // told like the measurement log's, and only that
        remade.remade = true;
        emit logStatus(remade, path);
    }
    noteLogStatus(st, path, &m_csvFault, &m_csvDropped);
}

// A disk that has taken nothing for hours: the writer's queue is full and
// what did not fit is gone. Told per minute of such losses, not per line.
void Session::noteRefused(const QString &path, int count)
{
    static constexpr int TellEvery = 60;
    int &lost = path == m_logPath ? m_logRefused : m_csvRefused;
    lost += count;
    if (lost == count || lost / TellEvery != (lost - count) / TellEvery)
        recordEvent(QStringLiteral("log-lost"),
                    QStringLiteral("%1 line(s) of %2 lost so far: the disk took nothing while %3 lines waited for it")
                        .arg(lost).arg(native(path)).arg(FileWriter::DefaultCapacity));
}

void Session::endImplausibleRun()
{
    if (m_implausibleRun == 0)
        return;
    const int n = std::exchange(m_implausibleRun, 0);
    recordEvent(QStringLiteral("implausible-reading"),
                QStringLiteral("count=%1 from=%2 to=%3: relative humidity does not follow from the "
                               "dew point and ambient temperature of the same reply")
                    .arg(n)
                    .arg(m_implausibleSince.toString(Qt::ISODate), m_implausibleLast.toString(Qt::ISODate)));
}

void Session::onClockStepped(qint64 stepMs, const QDateTime &at)
{
    recordEvent(QStringLiteral("clock-stepped"),
                QStringLiteral("%1 %2 s").arg(stepMs < 0 ? QStringLiteral("back") : QStringLiteral("forward"))
                    .arg(QString::number(std::abs(stepMs) / 1000.0, 'f', 1)));
    emit clockStepped(stepMs, at);
}

QString Session::companionPath() const
{
    return m_csv ? m_csv->path() : QString();
}

void Session::onNoReply(bool portLost)
{
    takeHeldReplies();
    if (portLost && m_state == SessionState::Measuring) {
        enterLost();
        return;
    }
    if (portLost)
        return;
    if (++m_silentPolls == SilenceLimit) {
        recordEvent(QStringLiteral("no-reply"),
                    QStringLiteral("%1 polls in a row unanswered; last reading %2")
                        .arg(SilenceLimit)
                        .arg(m_lastReading.isValid() ? m_lastReading.toString(Qt::ISODate) : QStringLiteral("none")));
        emit silenceChanged(true);
    }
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
    endImplausibleRun();
    recordEvent(QStringLiteral("lost"), QStringLiteral("port=%1 last-reading=%2")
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
    if (m_dump && m_dump->paused)
        resumeDump();
}

void Session::refuse(const QString &device, quint16 foundSerial)
{
    // Another instrument's logger must not go on into this one's file.
    if (m_dump)
        endDump(DumpEnd::PortLost, {});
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
    recordEvent(QStringLiteral("dump-started"), native(path));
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
    recordEvent(QStringLiteral("dump-paused"),
                QStringLiteral("port lost at record %1 of %2; %3").arg(d.index).arg(DumpRecords).arg(d.path));
    emit dumpPaused(d.index);
}

void Session::resumeDump()
{
    Dump &d = *m_dump;
    d.paused = false;
    d.pausedMs += d.pausedFor.elapsed();
    recordEvent(QStringLiteral("dump-resumed"),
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
    m_link->runAndWait([](LinkContext &ctx) { ctx.port.close(); });
    // The cycle that just ended may have handed over a reading still on its
    // way here: take it now, so the companion log and the listeners get it
    // before they are closed.
    QCoreApplication::sendPostedEvents(this);
    takeHeldReplies();
    if (std::shared_ptr<MeasurementLog> log = m_log) {
        m_writer->runAndWait([log, &left, now] {
            if ((log->hasUnwritten() && log->flush().ok()) || !log->hasUnwritten())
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
    }
    endImplausibleRun();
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
    QList<UnwrittenLines> left;
    if (!m_csv)
        return left;
    m_writer->runAndWait([csv = m_csv, &left, now] {
        if (csv->pending() == 0 || csv->log().flush().ok())
            return;
        UnwrittenLines u;
        u.file = csv->path();
        u.count = csv->pending();
        const QString aside = csv->path() + now.toString(QStringLiteral(".yyyyMMdd-HHmmss")) + QStringLiteral(".unwritten.csv");
        const LogStatus st = csv->log().saveKeptTo(aside);
        if (st.ok())
            u.savedTo = aside;
        u.cause = st.cause;
        left << u;
    });
    return left;
}

std::size_t Session::unwrittenLogLines()
{
    std::size_t n = 0;
    if (m_log)
        m_writer->runAndWait([log = m_log, &n] { n = log->kept(); });
    return n;
}

std::size_t Session::unwrittenCsvRows() const
{
    std::size_t n = 0;
    if (m_csv)
        m_writer->runAndWait([csv = m_csv, &n] { n = csv->pending(); });
    return n;
}

LogStatus Session::retryLog()
{
    LogStatus st;
    m_writer->runAndWait([log = m_log, csv = m_csv, &st] {
        if (log)
            st = log->flush();
        if (csv && csv->pending() > 0) {
            const LogStatus c = csv->log().flush();
            if (st.ok())
                st = c;
        }
    });
    return st;
}

LogStatus Session::saveUnwrittenLog(const QString &absolutePath)
{
    LogStatus st;
    m_writer->runAndWait([log = m_log, csv = m_csv, &st, absolutePath] {
        if (log && log->hasUnwritten())
            st = log->saveKeptTo(absolutePath);
        if (csv && csv->pending() > 0) {
            const LogStatus c = csv->log().saveKeptTo(CompanionCsvFile::pathBeside(absolutePath));
            if (st.ok())
                st = c;
        }
    });
    return st;
}

std::size_t Session::discardUnwrittenLog()
{
    std::size_t n = 0;
    std::size_t rows = 0;
    m_writer->runAndWait([log = m_log, csv = m_csv, &n, &rows] {
        n = log ? log->discardKept() : 0;
        rows = csv ? csv->log().discardKept() : 0;
    });
    if (n > 0)
        recordEvent(QStringLiteral("log-lost"), QStringLiteral("%1 line(s) of %2 discarded by the operator").arg(n).arg(native(m_logPath)));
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
        m_lock = std::make_unique<FolderLock>(folder, m_options.takeOverLock);
    if (!m_lock->acquire(message))
        return false;
    if (!m_lock->takenOver().isEmpty())
        recordEvent(QStringLiteral("lock-taken-over"), QStringLiteral("%1: %2")
                                                           .arg(native(QDir(folder).absoluteFilePath(QString::fromLatin1(FolderLock::FileName))),
                                                                m_lock->takenOver()));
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
        recordEvent(QStringLiteral("log-remade"), st.replaced.isEmpty() ? native(path)
                                                                        : QStringLiteral("%1; the lines go on in %2").arg(st.replaced, native(path)));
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
