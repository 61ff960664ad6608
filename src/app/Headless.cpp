/*
 * Runs the program without a window. It parses the command line and refuses every bad option
 * combination before anything starts. It then either serves the site page from an MQTT subscriber,
 * or drives a Session that searches, measures and logs, with optional publishing, alarm rules and
 * a web page. Every event becomes one line on standard error through event(). Signals reach the
 * event loop through a self-pipe, and in the measuring run the finish lambda is the one way out,
 * running once and fixing the exit code.
 */
#include "Headless.h"

#include "AlarmWatch.h"

#include "EventLog.h"
#include "Language.h"
#include "ProgramTexts.h"
#include "ServiceNotify.h"
#include "Session.h"
#include "SessionPublisher.h"
#include "SiteSubscriber.h"
#include "SiteTable.h"
#include "WebPage.h"
#include "Version.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSysInfo>
#include <QHostAddress>
#include <QUrl>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace qvt {

// Registers only the options shared with the window mode; runHeadless adds the MQTT, alarm, site
// and web options itself.
void CommandLine::addTo(QCommandLineParser &parser) const
{
    parser.addOption(port);
    parser.addOption(dataDir);
    parser.addOption(noCsv);
    parser.addOption(csvDialect);
    parser.addOption(desktop);
    parser.addOption(language);
    parser.addOption(headless);
    parser.addOption(takeOverLock);
}

bool CommandLine::chosenLanguage(const QCommandLineParser &parser, bool *english, QString *error) const
{
    // When the option is absent, the result is false with both *english and *error untouched, so
    // callers tell this apart from a bad name only by *error staying empty.
    if (!parser.isSet(language))
        return false;
    if (languageFromName(parser.value(language), english))
        return true;
    *error = QStringLiteral("--language: '%1' is not a language; use pl or en").arg(parser.value(language));
    return false;
}

bool CommandLine::spreadsheetCsv(const QCommandLineParser &parser, QString *error) const
{
    const QString name = parser.value(csvDialect);
    // value() is read first but is empty when the option is absent; no option and the default name
    // both mean the plain dialect.
    if (!parser.isSet(csvDialect) || name == QLatin1String("rfc4180"))
        return false;
    if (name == QLatin1String("excel"))
        return true;
    *error = QStringLiteral("--csv-dialect: '%1' is not a dialect; use rfc4180 or excel").arg(name);
    // An unknown name sets *error as well as returning false, so a false result alone does not say
    // whether the dialect was refused.
    return false;
}

QString helpText()
{
    return QStringLiteral(
        "Companion program of the QVT hygrometers.\n\n"
        "Connect searches for the instrument: with --port it tries exactly the devices\n"
        "given, in that order; without it, every serial port of the system sorted by\n"
        "name. The whole list is tried twice. The measurement log jrt1.txt, its dated\n"
        "companion jrt1.csv and the logger dump logged.txt are written in the current\n"
        "folder, or in the one given with --data-dir. A lost port is reopened every 2 s;\n"
        "after 10 s the other ports are searched for the same serial number.\n\n"
        "A non-empty jrt1.txt, jrt1.csv or logged.txt is never emptied: it is first\n"
        "renamed to a dated name (jrt1.20261212-235959.txt). Every event goes to\n"
        "events.csv in the data folder. One program per data folder: a second one is\n"
        "refused. From the desktop menu (--desktop) the window uses the folder chosen\n"
        "in it, by default QVT10 in the documents folder.\n\n"
        "With --headless there is no window: the program searches at once, measures\n"
        "until SIGTERM, SIGINT or SIGHUP, and writes one line per event to standard\n"
        "error. Exit codes: 0 stopped by a signal, 2 bad options, 3 no instrument found\n"
        "(or another instrument came back on the lost port), 4 the log cannot be\n"
        "created (or an earlier one cannot be kept, a file of the folder is a FIFO, a\n"
        "link, a folder or a device, or no lock can be made there), 5 another program\n"
        "measures into the data folder (or its lock names another computer: see\n"
        "--take-over-lock).\n\n"
        "With --site mqtt://broker and --http ADDRESS:PORT it measures nothing and\n"
        "searches for no instrument: it serves the site page, every instrument that\n"
        "publishes to that broker as a tile, trouble first, with a link to its own page.\n\n"
        "Try it without an instrument: qvt-sim prints a device to use with --port.");
}

// Scans the raw argv before any application object exists, so the caller can choose between the
// windowed and the core start. --headless must match exactly, while anything beginning with
// --hash-password matches, e.g. --hash-password=secret.
bool wantsHeadless(int argc, char *argv[])
{
    // Making a password line needs no window either.
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--headless" || QByteArray(argv[i]).startsWith("--hash-password"))
            return true;
    return false;
}

namespace {

// The self-pipe: onSignal writes to [1] and a QSocketNotifier in the event loop reads [0]; both
// stay -1 until runHeadless creates the pipe.
int g_signalPipe[2] = {-1, -1};

void onSignal(int sig)
{
    // The handler only calls write(2), which is async-signal-safe; the one byte carries the signal
    // number, so the reader can name it.
    const char b = char(sig);
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &b, 1);
}

// One line per event: time, event, details.
void event(const EventKind &kind, const QString &details = {})
{
    traceEventName(kind.name);
    const QDateTime now = QDateTime::currentDateTime();
    // The time keeps its UTC offset and milliseconds, followed by the event's name; the details
    // follow after one space, and only when there are any.
    const QByteArray line = journalPrefix(kind) + now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs).toUtf8() + ' '
        + QByteArray(kind.name.data(), qsizetype(kind.name.size())) + (details.isEmpty() ? QByteArray() : ' ' + details.toUtf8()) + '\n';
    // Flushed per line, so a pipe or service manager sees each event as it happens rather than
    // when a buffer fills.
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

QString searchDetails(const QList<SearchProblem> &problems)
{
    QStringList parts;
    for (const SearchProblem &p : problems) {
        // Only refused and unopened devices add a part, so a search where no device answered at
        // all gives empty details.
        if (p.result == TryResult::Rejected)
            parts << QStringLiteral("%1 answered \"%2\"").arg(p.device, QString::fromLatin1(p.reply.toPercentEncoding()));
        else if (p.result == TryResult::NotOpened)
            parts << openErrorText(p.openFailure, true);
    }
    return parts.join(QStringLiteral("; "));
}

// The site page: a subscriber and the table it fills, served until a signal.
int runSite(QCoreApplication &app, const MqttOptions &mqtt, WebPage &web)
{
    // The table, the subscriber and the notifier live on this stack frame for the whole exec();
    // the lambdas below hold references to them.
    web::SiteTable table(mqtt.topicPrefix, mqtt.discoveryPrefix);
    SiteSubscriber subscriber(mqtt);
    QObject::connect(&subscriber, &SiteSubscriber::message, &app, [&](const QByteArray &topic, const QByteArray &payload) {
        // The count before take() tells a newly ignored message apart from an accepted one. A line
        // is written only when the count rose from a multiple of 1000, i.e. for the 1st, 1001st
        // and 2001st ignored message.
        const quint64 before = table.ignored();
        // Said at the first and then once per thousand: a broken publisher must not flood the journal.
        if (!table.take(topic, payload) && table.ignored() != before && before % 1000 == 0)
            event(Event::Broker, QStringLiteral("ignored a message on %1 (%2 ignored so far)")
                                     .arg(QString::fromUtf8(topic.left(200))).arg(table.ignored()));
    });
    QObject::connect(&subscriber, &SiteSubscriber::brokerState, &app,
                     [&table](bool connected, const QString &text) {
                         table.setBrokerConnected(connected);
                         event(Event::Broker, text);
                     });
    // The page reads the table through these two callbacks whenever it is asked; failing to start
    // ends the run as a bad option.
    if (QString error; !web.startSite([&table] { return table.json(); }, [&table] { return table.version(); }, &error)) {
        std::fprintf(stderr, "QVT10: --http: %s\n", qPrintable(error));
        return Exit::BadOptions;
    }
    event(Event::WebListening, web.address());
    ServiceNotify service;
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
        char b = 0;
        [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &b, 1);
        event(Event::Stopping, QStringLiteral("signal received"));
        service.stopping();
        // exit() ends app.exec() below, and web.stop() runs before the table and subscriber go out
        // of scope.
        app.exit(Exit::Normal);
    });
    subscriber.start();
    service.ready(QStringLiteral("site page of %1").arg(mqtt.url()));
    const int code = app.exec();
    web.stop();
    return code;
}

} // namespace

int runHeadless(int argc, char *argv[])
{
    // The plain event dispatcher wakes a thread with one call per event; the
    // GLib one makes several, on every thread, once a second.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    // Without TZ the C library looks at /etc/localtime again for every time
    // it turns into local time, three times a reading. Named, it reads the
    // zone once; a zone the administrator changes is taken at the next start.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    // The two environment variables above are set before the application object exists, because
    // the event dispatcher and the C library's time zone are chosen at start-up.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("QVT10"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QVT_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(helpText());
    parser.addHelpOption();
    parser.addVersionOption();
    const CommandLine options;
    options.addTo(parser);
    addMqttOptions(parser);
    const QCommandLineOption alarmsOption(QStringLiteral("alarms"),
                                          QStringLiteral("The program's alarm rules (rules on the readings, system alarms, "
                                                         "a command to run and e-mail to send at each change); see the README."),
                                          QStringLiteral("FILE"));
    parser.addOption(alarmsOption);
    const QCommandLineOption siteOption(QStringLiteral("site"),
                                        QStringLiteral("Serve the site page instead of measuring: every instrument that publishes to the "
                                                       "MQTT broker at URL (mqtt://host[:port] or mqtts://), as a tile, at / of --http. "
                                                       "The --mqtt-* options of the user, password, TLS and topics apply to it."),
                                        QStringLiteral("URL"));
    parser.addOption(siteOption);
    WebPage web;
    web.addOptions(parser);
    // parse() rather than process(), so a bad option leaves with BadOptions and this program's own
    // message rather than the parser's own exit.
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "QVT10: %s\n", qPrintable(parser.errorText()));
        return Exit::BadOptions;
    }
    // showHelp and showVersion print and end the process themselves.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    // A password-hashing request ends the run here with the code hashPassword chose; no later
    // option is checked.
    if (int code = 0; web.hashPassword(parser, &code))
        return code;
    const bool site = parser.isSet(siteOption);
    if (site) {
        // A site page measures nothing: no instrument is searched, nothing published.
        for (const QString &o : {QStringLiteral("mqtt"), QStringLiteral("port"), QStringLiteral("alarms"), QStringLiteral("mqtt-allow-ack"),
                                 QStringLiteral("mqtt-discovery-remove")})
            if (parser.isSet(o)) {
                std::fprintf(stderr, "QVT10: --site and --%s: the site page measures nothing, it shows the instruments "
                                     "that publish to its broker; run them as programs of their own\n", qPrintable(o));
                return Exit::BadOptions;
            }
        if (!parser.isSet(QStringLiteral("http"))) {
            std::fprintf(stderr, "QVT10: --site needs --http ADDRESS:PORT, where it serves the page\n");
            return Exit::BadOptions;
        }
    }
    QString mqttError;
    const MqttOptions mqtt = mqttOptionsFrom(parser, &mqttError, site ? QStringLiteral("site") : QStringLiteral("mqtt"));
    if (!mqttError.isEmpty()) {
        std::fprintf(stderr, "QVT10: %s\n", qPrintable(mqttError));
        return Exit::BadOptions;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "QVT10: unexpected argument: %s\n", qPrintable(parser.positionalArguments().first()));
        return Exit::BadOptions;
    }

    QString csvError;
    const bool spreadsheetCsv = options.spreadsheetCsv(parser, &csvError);
    // The language is read only after the dialect was accepted, so csvError holds the first of the
    // two errors. A valid --language en sets the EnglishTexts flag.
    if (csvError.isEmpty())
        options.chosenLanguage(parser, &EnglishTexts, &csvError);
    if (!csvError.isEmpty()) {
        std::fprintf(stderr, "QVT10: %s\n", qPrintable(csvError));
        return Exit::BadOptions;
    }
    // Half a rule set is never run: a file that cannot be read whole stops the start.
    std::optional<AlarmRuleSet> alarmRules;
    if (parser.isSet(alarmsOption)) {
        QString alarmsError;
        alarmRules = readAlarmRules(parser.value(alarmsOption), &alarmsError);
        if (!alarmRules) {
            std::fprintf(stderr, "QVT10: --alarms: %s\n", qPrintable(alarmsError));
            return Exit::BadOptions;
        }
    }
    if (mqtt.allowAck && !alarmRules) {
        std::fprintf(stderr, "QVT10: --mqtt-allow-ack needs --alarms FILE: without rules there is nothing to acknowledge\n");
        return Exit::BadOptions;
    }
    if (QString webError; !web.configure(parser, &webError)) {
        std::fprintf(stderr, "QVT10: %s\n", qPrintable(webError));
        return Exit::BadOptions;
    }
    // A failed load is not fatal: the run goes on with the Polish texts.
    if (!installProgramTexts())
        std::fprintf(stderr, "QVT10: the English texts could not be loaded; texts stay Polish\n");

    SessionOptions so;
    so.csvSpreadsheet = spreadsheetCsv;
    so.ports = parser.values(options.port);
    so.dataDir = parser.value(options.dataDir);
    so.companionCsv = !parser.isSet(options.noCsv);
    so.takeOverLock = parser.isSet(options.takeOverLock);
    // Every event reaches standard error below; the record needs no second copy there.
    EventLog::setStandardErrorFallback(false);
    so.locale = QLocale::system();
    // A missing folder is refused here as a bad option, before any Session is made.
    if (!so.dataDir.isEmpty() && !QDir(so.dataDir).exists()) {
        std::fprintf(stderr, "QVT10: --data-dir %s: no such folder\n", qPrintable(so.dataDir));
        return Exit::BadOptions;
    }

    // The pipe is made before the handlers are installed, so onSignal never writes to -1.
    if (::pipe(g_signalPipe) != 0) {
        std::perror("QVT10: pipe");
        return 1;
    }
    // The struct is zero-initialised, so no flags are set; one handler serves all three signals.
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // A closed terminal or a reload ends the run the same orderly way.
    sigaction(SIGHUP, &sa, nullptr);

    // The site run returns from here; no Session, publisher or alarm watch is ever created.
    if (site)
        return runSite(app, mqtt, web);

    Session session(so);
    std::unique_ptr<SessionPublisher> publisher;
    if (mqtt.enabled) {
        // The publisher's broker state and dropped readings become journal lines alongside the
        // session's events.
        publisher = std::make_unique<SessionPublisher>(session, mqtt);
        QObject::connect(&publisher->publisher(), &MqttPublisher::brokerStateChanged, &app,
                         [](MqttPublisher::BrokerState, const QString &text) { event(Event::Broker, text); });
        QObject::connect(&publisher->publisher(), &MqttPublisher::readingsDropped, &app,
                         [](quint64, const QString &text) { event(Event::BrokerLoss, text); });
    }
    std::unique_ptr<AlarmWatch> alarms;
    if (alarmRules) {
        // Alarm changes are also sent to the broker only when publishing is on.
        alarms = std::make_unique<AlarmWatch>(session, *alarmRules);
        if (publisher)
            publisher->watchAlarms(*alarms);
    }
    // The page gets the alarm watch, or null when no --alarms was given.
    if (QString webError; web.enabled() && !web.start(session, alarms.get(), &webError)) {
        std::fprintf(stderr, "QVT10: --http: %s\n", qPrintable(webError));
        return Exit::BadOptions;
    }
    if (web.enabled()) {
        event(Event::WebListening, web.address());
        if (publisher) {
            // Listening on every address: others reach it by the computer's name.
            QUrl page(web.address());
            if (const QHostAddress host(page.host()); host == QHostAddress::AnyIPv4 || host == QHostAddress::AnyIPv6)
                page.setHost(QSysInfo::machineHostName());
            publisher->setPageAddress(page.toString());
        }
    }
    int exitCode = Exit::Normal;
    bool finishing = false;
    ServiceNotify service;
    // The guard makes later calls do nothing, so a signal arriving while the publisher drains, or
    // a second failure, keeps the first exit code.
    auto finish = [&](int code) {
        if (finishing)
            return;
        finishing = true;
        service.stopping();
        exitCode = code;
        // Kept lines, "log-saved-aside"/"log-lost" and "stopped" come as events.
        session.stop(QStringLiteral("exit=%1").arg(code));
        // With a publisher, the exit waits for its stop callback, giving queued messages up to
        // 3000 to reach the broker. The callback uses publisher by reference, so the unique_ptr
        // must outlive exec().
        if (publisher)
            publisher->stop(3000, [&app, &publisher, &mqtt, code] {
                // Removals the broker never took are a failure to say, not a success.
                const bool unsent = mqtt.discoveryRemove && publisher->publisher().droppedCount() > 0;
                if (unsent)
                    event(Event::DiscoveryNotRemoved, QStringLiteral("the broker did not take the removals; try again"));
                // Example: with --mqtt-discovery-remove and one dropped message, even a normal
                // stop exits with 1 rather than 0.
                app.exit(unsent ? 1 : code);
            });
        else
            app.exit(code);
    };

    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
        char b = 0;
        const auto n = ::read(g_signalPipe[0], &b, 1);
        // A failed read gives "?"; any byte other than SIGHUP or SIGINT is named SIGTERM, the
        // third signal installed.
        const char *name = n != 1 ? "?" : b == SIGHUP ? "SIGHUP" : b == SIGINT ? "SIGINT" : "SIGTERM";
        event(Event::Stopping, QStringLiteral("signal received (%1)").arg(QLatin1String(name)));
        finish(Exit::Normal);
    });

    // Every event of the record, under its own name; the lines below add
    // what the record does not hold (the search, the logs' live state).
    QObject::connect(&session, &Session::eventRecorded, &app,
                     [](const QDateTime &, const QString &name, const QString &details) {
                         // Names findEvent does not know are skipped rather than printed.
                         if (const EventKind *kind = findEvent(name.toStdString()))
                             event(*kind, details);
                     });
    QObject::connect(&session, &Session::folderInUse, &app, [&](const QString &) { finish(Exit::FolderInUse); });
    QObject::connect(&session, &Session::searchProgress, &app,
                     [](const QString &d) { event(Event::Searching, d); });
    QObject::connect(&session, &Session::searchFinished, &app,
                     [&](bool found, const QList<SearchProblem> &problems) {
                         // A found instrument needs no line here; what follows comes through the
                         // record's own events.
                         if (found)
                             return;
                         event(Event::NotFound, searchDetails(problems));
                         finish(Exit::NoInstrument);
                     });
    QObject::connect(&session, &Session::identified, &app, [&](const QByteArray &reply) {
        event(Event::Identified, QStringLiteral("%1 %2").arg(session.device(), QString::fromLatin1(reply)));
    });
    QObject::connect(&session, &Session::versionRead, &app, [&](bool replied, const DeviceVersion &v) {
        event(Event::VersionRead, replied ? QStringLiteral("version=%1 revision=%2 serial=%3").arg(v.Version).arg(v.Revision).arg(v.SerialNumber)
                                 : QStringLiteral("no reply"));
        // When removing discovery configs, a missing serial number means nothing can be removed,
        // so the run ends as no instrument.
        if (publisher && mqtt.discoveryRemove && !replied) {
            event(Event::DiscoveryNotRemoved, QStringLiteral("the instrument did not give its serial number"));
            finish(Exit::NoInstrument);
        } else if (publisher && mqtt.discoveryRemove) {
            // Only the serial was needed: the configs go, nothing is measured.
            publisher->publisher().setAnnouncements(publisher->discoveryRemovals(v.SerialNumber));
            event(Event::DiscoveryRemoved, QStringLiteral("serial=%1 prefix=%2").arg(v.SerialNumber).arg(mqtt.discoveryPrefix));
            finish(Exit::Normal);
        }
    });
    QObject::connect(&session, &Session::connectFailed, &app, [&](ConnectFailure reason) {
        // A lost port ends as no instrument (3); any other connect failure ends as a log that
        // cannot be created (4), as --help states.
        finish(reason == ConnectFailure::PortLost ? Exit::NoInstrument : Exit::LogNotCreated);
    });
    QObject::connect(&session, &Session::recoveryRefused, &app, [&] { finish(Exit::NoInstrument); });
    bool logFailing = false;
    bool csvFailing = false;
    QObject::connect(&session, &Session::companionLogState, &app, [&csvFailing](const QString &error, const QString &path, int pending) {
        // Whole again: the record's "log-ok" says so.
        if (!error.isEmpty() && !csvFailing)
            event(Event::CsvTrouble, QStringLiteral("%1: %2; %3 row(s) kept in memory").arg(path, error).arg(pending));
        csvFailing = !error.isEmpty();
    });
    QObject::connect(&session, &Session::logState, &app, [&](const QString &error, const QString &path, int pending) {
        if (error.isEmpty()) {
            logFailing = false; // the record's "log-ok" says so
            return;
        }
        // The same one-line-per-failure rule as the companion CSV, with the record's log-ok
        // marking the recovery.
        if (!logFailing)
            event(Event::LogTrouble, QStringLiteral("%1: %2; %3 line(s) kept in memory").arg(path, error).arg(pending));
        logFailing = true;
    });

    // The service manager learns when measuring runs and that the cycle goes round.
    // Only the first reading is needed for "ready", and the rest only to feed
    // a watchdog: a reading nobody listens to does not wake this thread.
    auto readyOnce = std::make_shared<QMetaObject::Connection>();
    *readyOnce = QObject::connect(&session, &Session::reading, &app, [&service, &session, readyOnce](const ReadingPtr &) {
        QObject::disconnect(*readyOnce);
        // The log is written on its own thread: wait once for the first
        // reading's line, so "ready" comes with a reading in the file.
        session.unwrittenLogLines();
        service.ready(QStringLiteral("measuring %1").arg(session.device()));
        service.alive();
    });
    if (service.watchdogEnabled())
        QObject::connect(&session, &Session::reading, &app, [&service](const ReadingPtr &) { service.alive(); });
    // Silence from the instrument, search progress and recovery attempts also count as alive, so a
    // watchdog does not end a run that is only waiting on hardware.
    QObject::connect(&session, &Session::noReply, &app, [&service] { service.alive(); });
    QObject::connect(&session, &Session::searchProgress, &app, [&service] { service.alive(); });
    QObject::connect(&session, &Session::recoveryAttempt, &app, [&service] { service.alive(); });
    QObject::connect(&session, &Session::portLost, &app, [&service] { service.status(QStringLiteral("port lost")); });

    session.recordEvent(Event::Started, QStringLiteral("QVT10 %1 headless pid=%2 data-dir=%3")
                                                       .arg(QStringLiteral(QVT_VERSION))
                                                       .arg(QCoreApplication::applicationPid())
                                                       .arg(session.dataFolder()));
    // From the running loop: a refusal at once must be able to end it.
    QMetaObject::invokeMethod(&session, &Session::connectInstrument, Qt::QueuedConnection);
    // The value exec() returns is not used; exitCode holds what finish chose, and stays Normal if
    // the loop ended otherwise.
    app.exec();
    // The web page is stopped after the loop ends and before the session, publisher and alarm
    // watch are destroyed on the way out.
    web.stop();
    return exitCode;
}

} // namespace qvt
