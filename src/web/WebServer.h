#pragma once

#include "EventCatalogue.h"
#include "Listener.h"
#include "Reading.h"
#include "WebAuth.h"
#include "WebHistory.h"
#include "WebText.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWebSocket;

namespace qvt::web {

// What the page tells about the instrument; the program fills it.
struct Identity
{
    quint16 serial = 0;  // 0 before the instrument has said it
    QString model;       // its answer to the identity question
    QString version;     // "3.12"
    QString port;        // the device it is on
    QString dataFolder;
};

enum class State { Starting, Measuring, Lost, NoReply, Stopped };

// One listed alarm, as the page shows it.
struct Alarm
{
    QString rule;
    QString level;        // "warning", "alarm"
    bool active = false;
    bool acknowledged = false;
    QDateTime raisedAt;
    std::optional<double> value;
    QString limit;
};

// What the server needs from the session and the alarms: callbacks the
// program wires, so this folder knows neither.
struct Hooks
{
    std::function<Identity()> identity;
    // Null: the program watches no alarms.
    std::function<std::vector<Alarm>()> alarms;
    // False: nothing to acknowledge for that rule.
    std::function<bool(const QString &rule, const QString &who, const QString &comment)> acknowledge;
    std::function<void(const EventKind &kind, const QString &details)> recordEvent;
    // Set: the server is the site page (every instrument of a broker) and
    // this gives its table's JSON and a number that grows with each change.
    std::function<QByteArray()> siteJson;
    std::function<quint64()> siteVersion;
};

struct Options
{
    ListenAddress listen;
    // The users who may log in; none: nobody can (reading only, on loopback).
    QHash<QString, PasswordEntry> users;
    QString certificateFile; // with keyFile: HTTPS
    QString keyFile;
    ConnectionLimits limits;
};

// A request as the router sees it: no socket.
struct Request
{
    QByteArray method;  // "GET", "POST", ...
    QByteArray target;  // path and query as sent: "/api/history?span=day"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString remote;     // the peer's address

    QByteArray header(const QByteArray &name) const;
};

struct Reply
{
    int status = 200;
    QByteArray contentType = "text/plain; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString filePath; // a download: the body is this file's bytes
};

// The instrument's page and its API over HTTP, the live readings over a
// WebSocket (/live). Lives on the program's main thread; readings reach it
// through its own bounded sink, never holding the link thread.
class Server : public QObject
{
    Q_OBJECT
public:
    Server(Options options, Hooks hooks, QObject *parent = nullptr);
    ~Server() override;

    // Listens; false with *error set when it cannot.
    bool start(QString *error);
    quint16 port() const { return m_port; }
    // The HTTP connections' bounds at work (null before start).
    const ConnectionGuard *guard() const { return m_guard; }

    std::shared_ptr<ReadingSink> sink() const;
    void setState(State state);
    // A reading as if it came from the sink (tests, history from files).
    void takeReading(const ReadingPtr &reading);
    // Readings of earlier runs for the chart (see WebHistory::addEarlier).
    void addEarlier(const std::vector<qint64> &utcMs, const std::vector<std::array<double, 3>> &values)
    {
        m_history.addEarlier(utcMs, values);
    }

    // The answer to one request; the router, without any socket.
    Reply respond(const Request &request);

    // Sessions and tries are timed by this clock (ms); tests set their own.
    std::function<qint64()> clock;

private:
    class Sink;
    class Front;
    struct Access;

    Access access(const Request &request);
    QString language(const Request &request, const QHash<QString, QString> &query) const;
    Reply page(const Request &request, const QHash<QString, QString> &query);
    Reply asset(const QString &name) const;
    Reply stateJson() const;
    Reply history(const QHash<QString, QString> &query) const;
    Reply events(const QHash<QString, QString> &query) const;
    Reply alarms() const;
    Reply login(const Request &request);
    Reply acknowledge(const Request &request, const Access &a);
    Reply files() const;
    Reply download(const QHash<QString, QString> &query) const;
    QList<QString> fileList() const;
    QByteArray liveMessage() const;
    Reply sitePage(const Request &request, const QHash<QString, QString> &query);
    void siteTick();
    void acceptSocket();
    void drain();
    void broadcast(const QByteArray &message);

    Options m_options;
    Hooks m_hooks;
    std::unique_ptr<Front> m_front;
    ConnectionGuard *m_guard = nullptr;
    quint16 m_port = 0;
    std::shared_ptr<Sink> m_sink;
    State m_state = State::Starting;
    ReadingPtr m_last;
    QDateTime m_runStart;
    qint64 m_eventsOffset = 0; // where this run's rows begin in events.csv
    WebHistory m_history;
    Sessions m_sessions;
    LoginThrottle m_throttle;
    std::vector<QWebSocket *> m_sockets;
    quint64 m_siteSent = ~quint64(0);
    QTimer *m_siteTimer = nullptr;
    QElapsedTimer m_monotonic;
};

const char *stateName(State s);

} // namespace qvt::web
