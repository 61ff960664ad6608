/*
 * Turns the --http options into server settings, can print a password-file line read from standard
 * input, and runs a web::Server either for one instrument session or for the site page. configure
 * must run before start or startSite, because both build the server from the m_options it fills
 * in. start wires the session's signals to the server's state and adds the server's sink to the
 * session's readings. At the first start of measuring it also loads a week of history and hands it
 * to the server as earlier points. stop detaches that sink before the server is destroyed.
 */
#include "WebPage.h"

#include "AlarmWatch.h"
#include "DayNumber.h"
#include "HistoryLoader.h"
#include "Session.h"

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <cmath>
#include <limits>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace qvt {

void WebPage::addOptions(QCommandLineParser &parser) const
{
    parser.addOption(m_http);
    parser.addOption(m_passwordFile);
    parser.addOption(m_cert);
    parser.addOption(m_key);
    parser.addOption(m_hash);
}

bool WebPage::hashPassword(const QCommandLineParser &parser, int *exitCode) const
{
    // Returns false only when --hash-password is absent, so the caller carries on. True means the
    // program should exit with *exitCode: 2 for a bad name or password, 0 once the line is
    // printed.
    if (!parser.isSet(m_hash))
        return false;
    const QString user = parser.value(m_hash);
    // The name is checked before anything is read, so no password is asked for a name that would
    // be refused.
    if (user.isEmpty() || user.contains(u':') || user.contains(u'\n')) {
        std::fprintf(stderr, "QVT10: --hash-password: a user name without ':'\n");
        *exitCode = 2;
        return true;
    }
    // From standard input, never the command line, where others see it; unechoed on a terminal.
    const bool tty = ::isatty(STDIN_FILENO);
    // Zero-initialised so it is defined even when standard input is not a terminal; it is restored
    // only when tty is true.
    termios saved{};
    if (tty) {
        std::fprintf(stderr, "Password for %s: ", qPrintable(user));
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        // Only ECHO is cleared. Canonical line input stays on, so getline still returns at Enter.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    const bool got = bool(std::getline(std::cin, line));
    // Echo is restored before any of the error exits below, so a failed read never leaves the
    // terminal silent.
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
    // A CRLF-terminated input would otherwise keep the carriage return as the password's last
    // byte.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // getline fails only when it reached end of input with nothing read. A last line without a
    // newline still counts as read and is used.
    if (!got && line.empty()) {
        std::fprintf(stderr, "QVT10: --hash-password: no password on standard input\n");
        *exitCode = 2;
        return true;
    }
    // size() counts bytes of the input, not characters.
    if (line.size() < 8) {
        std::fprintf(stderr, "QVT10: --hash-password: a password of at least 8 characters\n");
        *exitCode = 2;
        return true;
    }
    // Only the line goes to stdout, while the prompt and errors go to stderr, so the output can be
    // redirected straight into the password file.
    const QByteArray out = web::passwordLine(user, QByteArray::fromStdString(line)) + '\n';
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    *exitCode = 0;
    return true;
}

// Without --http the page stays off and this returns true, unless an option that needs --http was
// given. With it, the listen address is parsed, users are loaded, users are required for a
// non-loopback address, and cert and key must come together. m_enabled is set only after every
// check passes.
bool WebPage::configure(const QCommandLineParser &parser, QString *error)
{
    if (!parser.isSet(m_http)) {
        for (const QCommandLineOption *o : {&m_passwordFile, &m_cert, &m_key})
            if (parser.isSet(*o)) {
                *error = QStringLiteral("--%1 needs --http").arg(o->names().first());
                return false;
            }
        return true;
    }
    QString why;
    const auto listen = web::parseListen(parser.value(m_http), &why);
    if (!listen) {
        *error = QStringLiteral("--http: %1").arg(why);
        return false;
    }
    m_options.listen = *listen;
    // The service's credential (systemd's LoadCredential=) when no file is named; empty: none.
    QString passwordFile = parser.value(m_passwordFile);
    // The credential is used only when the variable is set and the file holds more than one byte.
    // A missing file has size 0, and a file holding just a newline has size 1, so both count as
    // none.
    const QString credential = qEnvironmentVariable("CREDENTIALS_DIRECTORY") + QStringLiteral("/web-users");
    if (passwordFile.isEmpty() && qEnvironmentVariableIsSet("CREDENTIALS_DIRECTORY") && QFileInfo(credential).size() > 1)
        passwordFile = credential;
    if (!passwordFile.isEmpty()) {
        const auto users = web::readPasswordFile(passwordFile, &why);
        if (!users) {
            *error = QStringLiteral("--http-password-file: %1").arg(why);
            return false;
        }
        m_options.users = *users;
    } else if (!listen->loopbackOnly()) {
        *error = QStringLiteral("--http %1: anyone who reaches that address could read the page; give "
                                "--http-password-file FILE (a line made by --hash-password USER), or serve on 127.0.0.1")
                     .arg(parser.value(m_http));
        return false;
    }
    if (parser.isSet(m_cert) != parser.isSet(m_key)) {
        *error = QStringLiteral("--http-cert and --http-key go together");
        return false;
    }
    m_options.certificateFile = parser.value(m_cert);
    m_options.keyFile = parser.value(m_key);
    m_enabled = true;
    return true;
}

bool WebPage::start(Session &session, AlarmWatch *alarms, QString *error)
{
    // A fixed pointer becomes a getter that always returns it. A null one becomes an empty
    // function, so the other overload installs no alarm hooks.
    return start(session, alarms ? std::function<AlarmWatch *()>([alarms] { return alarms; }) : nullptr, error);
}

bool WebPage::start(Session &session, std::function<AlarmWatch *()> alarms, QString *error)
{
    // Kept for loadHistory and stop, which need the session after start returns.
    m_session = &session;
    // The identity hook reads m_model each time it is asked, so it shows the latest identification
    // reply and is empty until one arrives.
    connect(&session, &Session::identified, this, [this](const QByteArray &reply) { m_model = reply.trimmed(); });
    web::Hooks hooks;
    hooks.identity = [this, &session] {
        web::Identity id;
        id.serial = session.version().SerialNumber;
        id.model = QString::fromLatin1(m_model);
        // The version is filled only for a non-zero serial number.
        if (id.serial)
            id.version = QStringLiteral("%1.%2").arg(session.version().Version).arg(session.version().Revision);
        id.port = session.device();
        id.dataFolder = session.dataFolder();
        return id;
    };
    if (alarms) {
        // The getter is called on every request, so a watch replaced later is picked up. A null
        // watch gives an empty list and a refused acknowledgement.
        hooks.alarms = [alarms] {
            std::vector<web::Alarm> out;
            if (AlarmWatch *watch = alarms())
                for (const AlarmState &s : watch->evaluator().listed())
                    out.push_back({s.rule, levelName(s.level), s.active, s.acknowledged, s.raisedAt, s.value, s.limit});
            return out;
        };
        hooks.acknowledge = [alarms](const QString &rule, const QString &who, const QString &comment) {
            AlarmWatch *watch = alarms();
            return watch && watch->acknowledge(rule, who, comment);
        };
    }
    hooks.recordEvent = [&session](const EventKind &kind, const QString &details) { session.recordEvent(kind, details); };
    m_server = std::make_unique<web::Server>(m_options, hooks);
    // The failed server is dropped, so address() returns empty and stop has no sink to detach.
    if (!m_server->start(error)) {
        m_server.reset();
        return false;
    }
    web::Server *s = m_server.get();
    using S = web::State;
    // measuringStarted and recovered show Measuring, portLost shows Lost, silenceChanged switches
    // between NoReply and Measuring, and a refused recovery or a failed connect shows Stopped.
    connect(&session, &Session::measuringStarted, s, [s] { s->setState(S::Measuring); });
    connect(&session, &Session::recovered, s, [s] { s->setState(S::Measuring); });
    connect(&session, &Session::portLost, s, [s] { s->setState(S::Lost); });
    connect(&session, &Session::silenceChanged, s, [s](bool silent) { s->setState(silent ? S::NoReply : S::Measuring); });
    connect(&session, &Session::recoveryRefused, s, [s] { s->setState(S::Stopped); });
    connect(&session, &Session::connectFailed, s, [s] { s->setState(S::Stopped); });
    session.addReadingSink(s->sink());
    // Fires on every start of measuring; loadHistory acts only on the first one.
    connect(&session, &Session::measuringStarted, this, &WebPage::loadHistory);
    return true;
}

bool WebPage::startSite(std::function<QByteArray()> json, std::function<quint64()> version, QString *error)
{
    // No session here, so the identity, alarm and reading hooks stay unset. Events go to stderr as
    // lines of the form "name details".
    web::Hooks hooks;
    hooks.siteJson = std::move(json);
    hooks.siteVersion = std::move(version);
    hooks.recordEvent = [](const EventKind &kind, const QString &details) {
        const QByteArray line = QByteArray(kind.name.data(), qsizetype(kind.name.size())) + ' ' + details.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    };
    m_server = std::make_unique<web::Server>(m_options, hooks);
    if (!m_server->start(error)) {
        m_server.reset();
        return false;
    }
    return true;
}

WebPage::~WebPage() = default;

// The week before this run from the companion logs of the data folder, as the
// window's chart reads it; once, at the first start of measuring.
void WebPage::loadHistory()
{
    // m_history stays set until stop, so every later measuringStarted returns here. Without a
    // started session there is no data folder to read.
    if (m_history || !m_session)
        return;
    m_history = std::make_unique<HistoryLoader>();
    connect(m_history.get(), &HistoryLoader::pointsReady, this, [this](const HistoryBatch &b) {
        // Only series 0, 5 and 6 are used; a row is taken only where all three have a point at the
        // same index.
        const QVector<QPointF> &dew = b.series[0], &mirror = b.series[5], &ambient = b.series[6];
        // Local day numbers to UTC: the zone's offset looked up once an hour of readings.
        qint64 hourKey = std::numeric_limits<qint64>::min();
        qint64 offsetMs = 0;
        for (qsizetype i = 0; i < dew.size() && i < mirror.size() && i < ambient.size(); ++i) {
            const double x = dew[i].x();
            if (mirror[i].x() != x || ambient[i].x() != x)
                continue; // not one row: left out rather than misplaced
            // Rows in the same hour reuse one offset. For example, x = 45000.51 gives 45000.51 ×
            // 24 = 1080012.24, so the key is 1080012.
            const qint64 key = qint64(std::floor(x * 24));
            if (key != hourKey) {
                hourKey = key;
                // The day number is turned into milliseconds as if the local wall time were UTC.
                // It is then reread as local time to learn the zone's offset at that wall time.
                const qint64 localMs = qint64(std::llround((x - 25569.0) * 86400000.0));
                QDateTime local = QDateTime::fromMSecsSinceEpoch(localMs, Qt::UTC);
                local = QDateTime(local.date(), local.time(), Qt::LocalTime);
                offsetMs = qint64(local.offsetFromUtc()) * 1000;
            }
            // Subtracting the offset turns local wall-time milliseconds into UTC. With an offset
            // of +2 h, 7200000 ms are taken off.
            m_historyMs.push_back(qint64(std::llround((x - 25569.0) * 86400000.0)) - offsetMs);
            m_historyValues.push_back({dew[i].y(), mirror[i].y(), ambient[i].y()});
        }
    });
    connect(m_history.get(), &HistoryLoader::finished, this, [this](int, const QString &) {
        // The whole week goes to the server in one call once loading ends, whatever its result.
        // The buffers are emptied afterwards; if the server is already gone, the rows are simply
        // dropped.
        if (m_server)
            m_server->addEarlier(m_historyMs, m_historyValues);
        m_historyMs = {};
        m_historyValues = {};
    });
    // The seven days up to now, in the same day-number units as the rows.
    const double until = dayNumber(QDateTime::currentDateTime());
    m_history->start(m_session->dataFolder(), m_session->version().SerialNumber, until - 7, until);
}

void WebPage::stop()
{
    // The loader goes first, so no more batches arrive for a server about to be destroyed.
    m_history.reset();
    if (m_server && m_session)
        m_session->removeReadingSink(m_server->sink());
    m_server.reset();
}

QString WebPage::address() const
{
    // Empty whenever no server is running, including after a failed start or after stop.
    if (!m_server)
        return {};
    const QHostAddress &a = m_options.listen.address;
    // IPv6 addresses are bracketed so the port separator stays unambiguous, as in [::1]:8080.
    const QString host = a.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]").arg(a.toString()) : a.toString();
    // The scheme follows whether a certificate file was configured. The port is taken from the
    // running server rather than from the options.
    return QStringLiteral("%1://%2:%3/").arg(m_options.certificateFile.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"), host)
        .arg(m_server->port());
}

} // namespace qvt
