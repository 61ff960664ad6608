// The session's flow: connect (search, identify, version, settings, logs),
// measuring and its replies, settings, stop. Recovery, the dump and the data
// folder each have a file of their own.
#include "SessionRooms.h"

#include "CompanionCsv.h"
#include "EventLog.h"
#include "FileWriter.h"
#include "FolderLock.h"
#include "MeasureLoop.h"
#include "MeasurementLog.h"
#include "SettingsFields.h"
#include "UserError.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <utility>

namespace qvt {

using namespace session;

namespace {

// jrt1.csv: each reading's row, written on the file thread with its log
// line. The session hears back only when there is something to tell (a
// fault, a file made again, the first row whole after trouble).
class CompanionSink final : public ReadingSink
{
public:
    using Tell = std::function<void(const LogStatus &)>;
    CompanionSink(std::shared_ptr<CompanionCsvFile> csv, Tell tell) : m_csv(std::move(csv)), m_tell(std::move(tell)) {}

    bool take(const ReadingPtr &reading) override
    {
        const LogStatus st = m_csv->append(*reading);
        const bool tell = !st.ok() || st.remade || m_troubled;
        m_troubled = !st.ok();
        if (tell)
            m_tell(st);
        return true;
    }

private:
    std::shared_ptr<CompanionCsvFile> m_csv;
    Tell m_tell;
    bool m_troubled = false; // the last row did not go in whole
};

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
    qRegisterMetaType<qvt::ReadingPtr>();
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
    connect(m_measure, &MeasureLoop::stalled, this, [this](qint64 ms, const QDateTime &at) {
        recordEvent(Event::Stalled, QStringLiteral("held for %1 s, seen at %2; no reading is timed by the hold")
                                        .arg(QString::number(ms / 1000.0, 'f', 1), eventTimeText(at)));
    });
    connect(m_measure, &MeasureLoop::lateReply, this, [this](qint64 ms) {
        ++m_lateReplies;
        recordEvent(Event::LateReply, QStringLiteral("read %1 s after its request; dropped (%2 in this run)")
                                          .arg(QString::number(ms / 1000.0, 'f', 1))
                                          .arg(m_lateReplies));
    });
    // A reading nobody needs at once waits in the loop, so the session's
    // thread is not woken every second for it.
    m_measure->setTellEveryReply([this] { return readingsWatched(); });
    m_measure->setPressure(m_humidity.pressureInUse());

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
        recordEvent(inUse ? Event::FolderInUse : Event::FolderRefused, busy);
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
    m_runStopped = false;
    m_settingsKnown = false;
    m_settingsMissed = false;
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
    if (m_settingsFetching)
        return;
    m_settingsFetching = true;
    // The connect's own read is no retry: a failed one is asked again at once.
    if (connecting)
        m_settingsTried.invalidate();
    else
        m_settingsTried.start();
    QPointer<Session> self(this);
    m_link->post([self, connecting](LinkContext &ctx) {
        const auto s = ReadSettings(ctx.channel);
        const bool replied = s && ctx.channel.BytesRead >= std::uint32_t(SettingsReplyLength);
        Link::deliver(self, [self, s, replied, connecting] {
            if (!self)
                return;
            self->m_settingsFetching = false;
            // A missing or cut-off reply would show zeros that a save would
            // then write to the instrument: keep the record as it was.
            if (replied) {
                self->m_settings = *s;
                self->m_settingsKnown = true;
                self->m_settingsMissed = false;
                self->m_humidity.setInstrumentPressure(s->Pressure);
                self->recordEvent(Event::SettingsRead, settingsText(*s));
            } else if (!std::exchange(self->m_settingsMissed, true)) {
                // Once per streak: a run without its settings asks again every
                // few seconds until they come, and says so when they do.
                self->recordEvent(Event::SettingsNotRead,
                                  self->m_settingsKnown ? QStringLiteral("no whole reply")
                                                        : QStringLiteral("no whole reply; asked again until the instrument gives them"));
            }
            emit self->settingsRead(replied, self->m_settings);
            if (connecting && self->m_state == SessionState::Connecting)
                self->startMeasuring();
        });
    }, SettingsMs);
}

void Session::failConnect(ConnectFailure reason, const QString &message)
{
    recordEvent(Event::ConnectFailed,
                reason == ConnectFailure::PortLost ? QStringLiteral("the version request could not be sent") : message);
    // The run ends as any stop does: "stopped", the port and the folder let go,
    // so the operator can fix the folder and connect again.
    stop(QStringLiteral("connect-failed"));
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
    std::shared_ptr<ReadingSink> companion;
    if (m_csv) {
        QPointer<Session> self(this);
        companion = std::make_shared<CompanionSink>(m_csv, [self, path = m_csv->path()](const LogStatus &st) {
            Link::deliver(self, [self, st, path] {
                if (self)
                    self->onCsvStatus(st, path);
            });
        });
    }
    MeasureLoop *measure = m_measure;
    const quint16 serial = m_version.SerialNumber;
    m_link->post([measure, log = m_log, companion, csvPath = m_csv ? m_csv->path() : QString(), serial](LinkContext &ctx) {
        measure->attach(ctx.channel, log);
        measure->setCompanion(companion, csvPath);
        measure->setSerial(serial);
        ctx.channel.ClearBuffers();
    });
    startCadence();
    setState(SessionState::Measuring);
    recordEvent(Event::Connected,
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

bool Session::readingsWatched() const
{
    return m_dumpRunning.load(std::memory_order_relaxed) || isSignalConnected(QMetaMethod::fromSignal(&Session::reading))
        || isSignalConnected(QMetaMethod::fromSignal(&Session::humidityReading)) || m_humidity.updatesWatched();
}

void Session::takeHeldReplies(int before)
{
    for (const ReadingPtr &r : m_measure->takeHeldReplies(before))
        handleReply(r);
}

void Session::onReply(const ReadingPtr &r)
{
    takeHeldReplies(r->sampleCount);
    handleReply(r);
}

void Session::handleReply(const ReadingPtr &reading)
{
    const Reading &r = *reading;
    m_sampleCount = r.sampleCount;
    m_lastReading = r.time;
    if (silent()) {
        recordEvent(Event::RepliesAgain,
                    QStringLiteral("after %1 unanswered poll(s)").arg(m_silentPolls));
        m_silentPolls = 0;
        emit silenceChanged(false);
    }
    m_silentPolls = 0;
    if (r.plausible) {
        endImplausibleRun();
    } else {
        // Told when the run starts: garbage may flow for hours, and a power
        // cut would lose an event kept for its end.
        if (m_implausibleRun++ == 0) {
            m_implausibleSince = r.time;
            recordEvent(Event::ImplausibleReading,
                        QStringLiteral("from=%1 line=%2: relative humidity does not follow from the "
                                       "dew point and ambient temperature of the same reply")
                            .arg(eventTimeText(r.time))
                            .arg(r.sampleCount));
        }
        m_implausibleLast = r.time;
    }
    // A garbled reply says nothing of the air: the quantities and the
    // stability verdict leave it out.
    HumidityReading h;
    if (r.plausible)
        h = m_humidity.add(r);
    emit this->reading(reading);
    if (r.plausible)
        emit humidityReading(h);
    // A dump that paused for a failed send, with the port still there.
    if (m_dump && m_dump->paused && m_state == SessionState::Measuring)
        resumeDump();
    // Settings the connect could not read: asked again between polls until
    // they come, so no run measures for weeks without its pressure.
    if (!m_settingsKnown && m_state == SessionState::Measuring && !m_settingsFetching
        && (!m_settingsTried.isValid() || m_settingsTried.elapsed() >= SettingsRetryMs))
        fetchSettings(false);
}

void Session::endImplausibleRun()
{
    if (m_implausibleRun == 0)
        return;
    const int n = std::exchange(m_implausibleRun, 0);
    recordEvent(Event::PlausibleAgain, QStringLiteral("count=%1 from=%2 to=%3 implausible replies")
                                           .arg(n)
                                           .arg(eventTimeText(m_implausibleSince), eventTimeText(m_implausibleLast)));
}

void Session::onClockStepped(qint64 stepMs, const QDateTime &at)
{
    recordEvent(Event::ClockStepped,
                QStringLiteral("%1 %2 s").arg(stepMs < 0 ? QStringLiteral("back") : QStringLiteral("forward"))
                    .arg(QString::number(std::abs(stepMs) / 1000.0, 'f', 1)));
    emit clockStepped(stepMs, at);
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
        recordEvent(Event::NoReply,
                    QStringLiteral("%1 polls in a row unanswered; last reading %2")
                        .arg(SilenceLimit)
                        .arg(m_lastReading.isValid() ? m_lastReading.toString(Qt::ISODate) : QStringLiteral("none")));
        emit silenceChanged(true);
    }
    emit noReply();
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
    std::shared_ptr<PressureInUse> pressure = m_humidity.pressureInUse();
    m_link->post([measure, edited, self, changes, pressure](LinkContext &) {
        measure->requestSave([edited, self, changes, pressure](Channel &ch) {
            const WriteResult r = WriteSettings(ch, edited);
            // The instrument holds the saved pressure now: the next reading,
            // made on this thread after this job, is computed at it.
            if (r.acknowledged)
                pressure->setInstrumentHpa(humidity::hPaFromHundredthsOfBar(edited.Pressure));
            Link::deliver(self, [self, r, changes, edited] {
                if (!self)
                    return;
                if (r.acknowledged)
                    self->m_humidity.setInstrumentPressure(edited.Pressure);
                self->recordEvent(r.acknowledged ? Event::SettingsSaved : Event::SettingsNotSaved,
                                  changes);
                emit self->saveFinished(r.acknowledged);
            });
        });
    });
}

void Session::addReadingSink(std::shared_ptr<ReadingSink> sink)
{
    MeasureLoop *measure = m_measure;
    m_link->post([measure, sink](LinkContext &) { measure->addSink(sink); });
}

void Session::removeReadingSink(std::shared_ptr<ReadingSink> sink)
{
    MeasureLoop *measure = m_measure;
    m_link->runAndWait([measure, sink](LinkContext &) { measure->removeSink(sink); });
}

QList<UnwrittenLines> Session::stop(const QString &details)
{
    // A run that already ended by itself (a failed connect, another
    // instrument) has nothing left to stop and says "stopped" once.
    if (std::exchange(m_runStopped, true))
        return {};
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
            recordEvent(Event::LogSavedAside, QStringLiteral("%1 line(s) of %2 the log would not take are in %3")
                                                               .arg(u.count).arg(native(u.file), native(u.savedTo)));
        else
            recordEvent(Event::LogLost, QStringLiteral("%1 line(s) of %2 could not be written anywhere: %3")
                                                        .arg(u.count).arg(native(u.file), u.cause));
    }
    setState(SessionState::NotConnected);
    recordEvent(Event::Stopped, (details.isEmpty() ? QString() : details + QLatin1Char(' '))
                                               + QStringLiteral("lines=%1").arg(m_sampleCount));
    if (m_lock)
        m_lock->release();
    return left;
}

} // namespace qvt
