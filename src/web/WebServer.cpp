/*
 * Serves the instrument's web page, its JSON API and its live readings from the program's main
 * thread. Readings come from the link thread through Sink, which queues them under a mutex and
 * posts one drain per batch; drain updates the latest reading and the history, then sends one live
 * message to each WebSocket. Front sits on Qt's HTTP server: it turns each request into a
 * socket-free Request, passes it to respond, and writes the Reply either with fixed security
 * headers or as a file download. respond routes by method and path. Assets, login and the icon are
 * open to anyone, the reading API needs access (a session cookie or a loopback-only listener), and
 * acknowledging, logging out and file access also need a logged-in session and a matching CSRF
 * token. start builds the guard, the listener and, in site mode, the table timer, and must succeed
 * before any connection is served.
 */
#include "WebServer.h"

#include "PublishedReading.h"
#include "QuantityTable.h"

#include <QAbstractHttpServer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <algorithm>
#include <deque>
#include <mutex>

// Outside any namespace, as the resource's initialiser is declared.
static void initWebResources() { Q_INIT_RESOURCE(web); }

namespace qvt::web {

namespace {

// Cap on open live WebSockets; acceptSocket closes any socket beyond it with a policy-violation
// code.
constexpr int MaxSockets = 500;
// At most 1 MiB (1 << 20 bytes) of events.csv is read per request; anything older is cut off at a
// line boundary.
constexpr qsizetype EventsTail = 1 << 20;

// Gives the upper-case name that respond compares with. Any other method becomes "OTHER", which
// respond treats as neither GET nor POST, so an unknown path gets 405 rather than 404.
QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
    }
}

QPair<QByteArray, QByteArray> header(const QByteArray &name, const QByteArray &value) { return {name, value}; }

// The body is taken as already-encoded JSON; only the status and content type are set.
Reply json(const QByteArray &body, int status = 200)
{
    Reply r;
    r.status = status;
    r.contentType = "application/json";
    r.body = body;
    return r;
}

Reply json(const QJsonObject &o, int status = 200) { return json(QJsonDocument(o).toJson(QJsonDocument::Compact), status); }

// Error replies share one shape; problem(401, "log in first") gives status 401 with the body
// {"error":"log in first"}.
Reply problem(int status, const QString &text)
{
    return json(QJsonObject{{"error", text}}, status);
}

// 303 makes the browser follow with a GET, so a posted login or logout form lands on the page
// instead of resubmitting. The body is left empty.
Reply redirect(const QByteArray &to)
{
    Reply r;
    r.status = 303;
    r.headers.append(header("Location", to));
    return r;
}

// The match is on suffix and case-sensitive, so "report.PDF" falls through to text/plain.
QByteArray contentTypeOf(const QString &name)
{
    if (name.endsWith(QLatin1String(".js")))
        return "text/javascript; charset=utf-8";
    if (name.endsWith(QLatin1String(".css")))
        return "text/css; charset=utf-8";
    if (name.endsWith(QLatin1String(".json")))
        return "application/json";
    if (name.endsWith(QLatin1String(".svg")))
        return "image/svg+xml";
    if (name.endsWith(QLatin1String(".html")))
        return "text/html; charset=utf-8";
    if (name.endsWith(QLatin1String(".pdf")))
        return "application/pdf";
    if (name.endsWith(QLatin1String(".csv")))
        return "text/csv; charset=utf-8";
    return "text/plain; charset=utf-8";
}

// The resource is parsed once, on the first call, into a static object keyed by language; each
// call returns that cached object.
QJsonObject texts()
{
    static const QJsonObject all = [] {
        QFile f(QStringLiteral(":/web/texts.json"));
        f.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(f.readAll()).object();
    }();
    return all;
}

// Unlike texts, this reads the resource again on every call.
QString resourceText(const QString &name)
{
    QFile f(QStringLiteral(":/web/") + name);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

} // namespace

// These are the "state" strings sent to the page. The return after the switch is reached only for
// a value outside the enum.
const char *stateName(State s)
{
    switch (s) {
    case State::Starting: return "starting";
    case State::Measuring: return "measuring";
    case State::Lost: return "lost";
    case State::NoReply: return "no-reply";
    case State::Stopped: return "stopped";
    }
    return "starting";
}

// Names compare case-insensitively and the first match wins. An absent header and an empty one
// both give an empty array.
QByteArray Request::header(const QByteArray &name) const
{
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

// The hand-over from the link thread: bounded, one wake-up per batch.
class Server::Sink final : public ReadingSink
{
public:
    // When 4096 readings are waiting, take refuses more and returns false, so the link thread
    // never blocks or grows the queue without bound.
    static constexpr std::size_t Capacity = 4096;
    explicit Sink(Server *owner) : m_owner(owner) {}

    // Runs on the link thread. Only the push that finds the queue empty posts a drain; later
    // pushes join that batch until drain empties the queue. Example: three readings arrive before
    // the main thread runs, so one drain is queued and it takes all three.
    bool take(const ReadingPtr &reading) override
    {
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.size() >= Capacity)
                return false;
            // Checked under the lock. A non-empty queue means a drain is already posted and has
            // not yet emptied it.
            wake = m_queue.empty();
            m_queue.push_back(reading);
        }
        // Posted outside the lock to the owner's thread. The lambda checks the QPointer again, so
        // a Server gone before the call runs is not touched.
        if (wake)
            QMetaObject::invokeMethod(m_owner, [owner = m_owner] { if (owner) owner->drain(); }, Qt::QueuedConnection);
        return true;
    }
    // Swaps the whole queue out in one locked step and leaves it empty, so the next take posts a
    // fresh drain.
    std::deque<ReadingPtr> takeAll()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_queue, {});
    }

private:
    // A QPointer, because the sink is handed out as a shared_ptr through sink() and may outlive
    // the Server.
    QPointer<Server> m_owner;
    std::mutex m_mutex;
    std::deque<ReadingPtr> m_queue;
};

class Server::Front final : public QAbstractHttpServer
{
public:
    explicit Front(Server *server) : m_server(server) {}

protected:
    // Returns true for every request it answers. False is returned only for a refused WebSocket
    // upgrade.
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        // An upgrade this accepts (true, nothing written) Qt's server hands to
        // its WebSocket server; one refused (false) is closed unanswered.
        if (request.value("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
            // Only the live path of the current mode is accepted. The guard releases the socket
            // before Qt takes it over as a WebSocket.
            const bool take = request.url().path() == QLatin1String(m_server->m_hooks.siteJson ? "/site-live" : "/live");
            if (take)
                m_server->m_guard->release(socket);
            return take;
        }
        // Each plain request is reported to the guard, which bounds the HTTP connections.
        m_server->m_guard->requestTaken(socket);
        // With "Connection: close" the guard is asked to close the socket once the reply is
        // written.
        if (request.value("Connection").compare("close", Qt::CaseInsensitive) == 0)
            m_server->m_guard->closeWhenAnswered(socket);
        Request r;
        r.method = methodName(request.method());
        const QUrl url = request.url();
        // The target is rebuilt in encoded form, path plus query, so respond sees it as sent, for
        // example "/api/history?span=day".
        r.target = url.path(QUrl::FullyEncoded).toUtf8();
        if (url.hasQuery())
            r.target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
        r.headers = request.headers();
        r.body = request.body();
        r.remote = request.remoteAddress().toString();
        // respond runs synchronously on this thread; the reply is written before handleRequest
        // returns.
        Reply reply = m_server->respond(r);
        QHttpServerResponder out = makeResponder(request, socket);
        // Every status respond produces (200, 204, 303, 400, 401, 403, 404, 405, 409) is a plain
        // HTTP code, so it is cast directly.
        const auto code = static_cast<QHttpServerResponder::StatusCode>(reply.status);
        // A download streams the file itself. Reply::body and Reply::headers are not used on this
        // path.
        if (!reply.filePath.isEmpty()) {
            auto *file = new QFile(reply.filePath);
            // An unreadable file is answered 404 in plain text, whatever status the reply carried.
            if (!file->open(QIODevice::ReadOnly)) {
                delete file;
                out.write(QByteArray("the file cannot be read\n"), "text/plain", QHttpServerResponder::StatusCode::NotFound);
                return true;
            }
            // "attachment" makes the browser save the file under its bare name rather than show
            // it.
            const QByteArray disposition = "attachment; filename=\"" + QFileInfo(reply.filePath).fileName().toUtf8() + '"';
            out.write(file, {{"Content-Type", reply.contentType}, {"Content-Disposition", disposition},
                             {"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}}, code);
            return true;
        }
        // Plain replies carry Content-Length from the body and the same security headers every
        // time. The reply's own headers follow them.
        out.writeStatusLine(code);
        out.writeHeader("Content-Type", reply.contentType);
        out.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        out.writeHeader("X-Content-Type-Options", "nosniff");
        out.writeHeader("X-Frame-Options", "DENY");
        out.writeHeader("Referrer-Policy", "no-referrer");
        // ws: and wss: are allowed so the page can open its live socket over either HTTP or HTTPS.
        out.writeHeader("Content-Security-Policy",
                        "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self' ws: wss:; frame-ancestors 'none'");
        for (const auto &[k, v] : reply.headers)
            out.writeHeader(k, v);
        out.writeBody(reply.body);
        return true;
    }
    // Left empty, so a refused upgrade gets no answer from here.
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    // Front is owned by the Server through m_front, so this pointer never outlives it.
    Server *m_server;
};

// Result of access(): read allows the reading API, and loggedIn means session holds a copy of a
// found session, with sessionId naming it.
struct Server::Access
{
    bool read = false;
    bool loggedIn = false;
    QByteArray sessionId;
    Sessions::Session session;
};

// Sets the default clock to milliseconds since construction. If an identity hook is set, it
// records how long events.csv already is, so events() later shows only rows written after this
// point.
Server::Server(Options options, Hooks hooks, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_hooks(std::move(hooks)), m_sink(std::make_shared<Sink>(this))
{
    initWebResources();
    m_monotonic.start();
    clock = [this] { return m_monotonic.elapsed(); };
    m_runStart = QDateTime::currentDateTime();
    if (m_hooks.identity) {
        const QFileInfo events(QDir(m_hooks.identity().dataFolder).filePath(QStringLiteral("events.csv")));
        // A missing file gives offset 0, so every row that appears later counts as this run's.
        m_eventsOffset = events.exists() ? events.size() : 0;
    }
}

// Each socket is disconnected from this first. Without that, its disconnected handler would erase
// entries from m_sockets while this loop walks it.
Server::~Server()
{
    for (QWebSocket *s : m_sockets) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

// Loads the TLS certificate and key if HTTPS is asked for, then creates the guard and a TLS or
// plain listener feeding Front. It listens, connects WebSocket hand-over, and in site mode starts
// the table timer.
bool Server::start(QString *error)
{
    m_front = std::make_unique<Front>(this);
    QSslConfiguration tlsConfig;
    if (!m_options.certificateFile.isEmpty()) {
        QFile certFile(m_options.certificateFile), keyFile(m_options.keyFile);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("--http-cert/--http-key: %1").arg(!certFile.isOpen() ? certFile.errorString() : keyFile.errorString());
            return false;
        }
        const QList<QSslCertificate> certs = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
        // The key is tried as RSA first. If that fails, the file is rewound, because readAll left
        // it at the end, and read again as EC.
        QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
        if (key.isNull()) {
            keyFile.seek(0);
            key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
        }
        // Only the first certificate of the file is used, as the local certificate.
        if (certs.isEmpty() || key.isNull()) {
            *error = QStringLiteral("--http-cert/--http-key: %1 is not a PEM certificate or %2 not a PEM key")
                         .arg(m_options.certificateFile, m_options.keyFile);
            return false;
        }
        tlsConfig = QSslConfiguration::defaultConfiguration();
        tlsConfig.setLocalCertificate(certs.first());
        tlsConfig.setPrivateKey(key);
    }
    m_guard = new ConnectionGuard(m_options.limits, this);
    QTcpServer *listener = nullptr;
    if (!m_options.certificateFile.isEmpty()) {
        auto *tls = new GuardedSslServer(m_guard, m_front.get());
        tls->setSslConfiguration(tlsConfig);
        listener = tls;
    } else {
        listener = new GuardedTcpServer(m_guard, m_front.get());
    }
    // On failure the front and the guard are destroyed and m_guard is set back to null, so guard()
    // reports null as before start.
    if (!listener->listen(m_options.listen.address, m_options.listen.port)) {
        *error = QStringLiteral("cannot listen on %1 port %2 (%3)")
                     .arg(m_options.listen.address.toString())
                     .arg(m_options.listen.port)
                     .arg(listener->errorString());
        m_front.reset();
        delete m_guard;
        m_guard = nullptr;
        return false;
    }
    // Read back from the listener, so a requested port of 0 reports the port the system chose.
    m_port = listener->serverPort();
    m_front->bind(listener);
    connect(m_front.get(), &QAbstractHttpServer::newWebSocketConnection, this, &Server::acceptSocket);
    if (m_hooks.siteJson) {
        // However many instruments publish, the browsers get four tables a second at most:
        // a tile is never more than a quarter of a second behind its broker.
        m_siteTimer = new QTimer(this);
        // 250 ms: at most four site tables a second reach the browsers.
        m_siteTimer->setInterval(250);
        connect(m_siteTimer, &QTimer::timeout, this, &Server::siteTick);
        m_siteTimer->start();
    }
    return true;
}

std::shared_ptr<ReadingSink> Server::sink() const { return m_sink; }

// A repeated state sends nothing; a new one is broadcast at once.
void Server::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    broadcast(liveMessage());
}

// Updates only the latest reading and the history. Broadcasting is left to drain or setState.
void Server::takeReading(const ReadingPtr &reading)
{
    m_last = reading;
    m_history.add(*reading);
}

// Runs on the server's thread, posted by Sink::take.
void Server::drain()
{
    const auto batch = m_sink->takeAll();
    for (const ReadingPtr &r : batch)
        takeReading(r);
    // One message for a batch: a browser wants the latest value, not a backlog.
    if (!batch.empty())
        broadcast(liveMessage());
}

// Built by hand. Before any reading it is {"state":"starting"}. While measuring with a reading
// whose plausible flag is false, it is {"state":"implausible","reading":{...}}, with the reading's
// run set to this server's start time.
QByteArray Server::liveMessage() const
{
    const bool implausible = m_state == State::Measuring && m_last && !m_last->plausible;
    QByteArray out = "{\"state\":\"" + QByteArray(implausible ? "implausible" : stateName(m_state)) + '"';
    if (m_last) {
        PublishedReading p = publishedReading(*m_last);
        p.run = m_runStart;
        out += ",\"reading\":" + readingJson(p);
    }
    return out + '}';
}

// A socket with 64 KiB or more still unsent skips this message but stays open.
void Server::broadcast(const QByteArray &message)
{
    const QString text = QString::fromUtf8(message);
    for (QWebSocket *s : m_sockets)
        // A browser that does not read gets no more than a few messages queued.
        if (s->bytesToWrite() < 64 * 1024)
            s->sendTextMessage(text);
}

// Takes every pending socket in one call. Each socket is checked as if it were an HTTP request
// carrying only its path, peer and cookie.
void Server::acceptSocket()
{
    while (m_front->hasPendingWebSocketConnections()) {
        // Released from the unique_ptr and parented to this, so the Server owns the socket from
        // here on.
        QWebSocket *socket = m_front->nextPendingWebSocketConnection().release();
        socket->setParent(this);
        Request r;
        r.target = socket->requestUrl().path().toUtf8();
        r.remote = socket->peerAddress().toString();
        const QByteArray cookie = socket->request().rawHeader("Cookie");
        if (!cookie.isEmpty())
            r.headers.append(header("Cookie", cookie));
        // A page of another site must not read the live values with our cookie.
        const QUrl origin(socket->origin());
        const QByteArray host = socket->request().rawHeader("Host");
        const bool sameOrigin = socket->origin().isEmpty() || host.isEmpty()
            || origin.authority().toUtf8().compare(host, Qt::CaseInsensitive) == 0;
        const QByteArray livePath = m_hooks.siteJson ? "/site-live" : "/live";
        // A socket is refused for a wrong path, another origin, no read access, or when MaxSockets
        // (500) are already open.
        if (r.target != livePath || !sameOrigin || !access(r).read || m_sockets.size() >= MaxSockets) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            socket->deleteLater();
            continue;
        }
        m_sockets.push_back(socket);
        // On disconnect the socket leaves the list and is deleted later.
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            m_sockets.erase(std::remove(m_sockets.begin(), m_sockets.end(), socket), m_sockets.end());
            socket->deleteLater();
        });
        // The first message is sent at once, so the page shows the current table or state without
        // waiting for a change.
        socket->sendTextMessage(QString::fromUtf8(m_hooks.siteJson ? m_hooks.siteJson() : liveMessage()));
    }
}

// Sends the site table only when the version has changed and someone listens. m_siteSent starts at
// all ones, so the first tick with listeners sends. Without a siteVersion hook v stays 0, so the
// table is sent once only.
void Server::siteTick()
{
    const quint64 v = m_hooks.siteVersion ? m_hooks.siteVersion() : 0;
    // With no sockets, m_siteSent is left unchanged, and each new socket gets the table on accept
    // anyway.
    if (v == m_siteSent || m_sockets.empty())
        return;
    m_siteSent = v;
    broadcast(m_hooks.siteJson());
}

// Looks up the "qvt_session" cookie at the current clock(). Read access is given to a found
// session, or to anyone when the listener is loopback-only.
Server::Access Server::access(const Request &request)
{
    Access a;
    const QByteArray id = parseCookies(request.header("Cookie")).value("qvt_session");
    if (!id.isEmpty())
        if (const Sessions::Session *s = m_sessions.find(id, clock())) {
            a.loggedIn = true;
            a.sessionId = id;
            a.session = *s;
        }
    a.read = a.loggedIn || m_options.listen.loopbackOnly();
    return a;
}

// Precedence: a "lang" query of pl or en, then a qvt_lang cookie of pl or en, then
// Accept-Language. "?lang=de" is ignored and falls through to the cookie.
QString Server::language(const Request &request, const QHash<QString, QString> &query) const
{
    const QString asked = query.value(QStringLiteral("lang"));
    if (asked == QLatin1String("pl") || asked == QLatin1String("en"))
        return asked;
    const QByteArray cookie = parseCookies(request.header("Cookie")).value("qvt_lang");
    if (cookie == "pl" || cookie == "en")
        return QString::fromLatin1(cookie);
    return chooseLanguage(request.header("Accept-Language"));
}

// Routes in a fixed order: the open routes first, then the read-gated API, then the routes that
// change something or give a file, which need a session and a CSRF token.
Reply Server::respond(const Request &request)
{
    const qsizetype mark = request.target.indexOf('?');
    const QByteArray path = mark < 0 ? request.target : request.target.left(mark);
    const QHash<QString, QString> query = parseForm(mark < 0 ? QByteArray() : request.target.mid(mark + 1));
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";

    // mid(8) strips "/assets/", so "/assets/app.js" asks for "app.js".
    if (get && path.startsWith("/assets/"))
        return asset(QString::fromUtf8(path.mid(8)));
    if (post && path == "/login")
        return login(request);
    if (get && path == "/favicon.ico") {
        // Browsers ask for it unbidden; nothing, rather than an error in their console.
        Reply none;
        none.status = 204;
        return none;
    }

    // Computed only after the open routes, so assets, login and the icon never touch the sessions.
    const Access a = access(request);
    // "/" is answered before the read check, because the page itself picks the login form when
    // there is no access.
    if (get && path == "/")
        return m_hooks.siteJson ? sitePage(request, query) : page(request, query);
    if (!a.read)
        return problem(401, QStringLiteral("log in first"));
    if (get && path == "/api/site" && m_hooks.siteJson) {
        Reply r = json(m_hooks.siteJson());
        r.headers.append(header("Cache-Control", "no-store"));
        return r;
    }
    if (get && path == "/api/state")
        return stateJson();
    if (get && path == "/api/history")
        return history(query);
    if (get && path == "/api/events")
        return events(query);
    if (get && path == "/api/alarms")
        return alarms();
    if (get && path == "/api/session") {
        // "user" is null when not logged in. "login" tells the page whether any users exist, and
        // the CSRF token goes only to a logged-in session.
        QJsonObject o{{"user", a.loggedIn ? QJsonValue(a.session.user) : QJsonValue()}, {"login", !m_options.users.isEmpty()}};
        if (a.loggedIn)
            o.insert("csrf", QString::fromLatin1(a.session.csrf));
        Reply r = json(o);
        r.headers.append(header("Cache-Control", "no-store"));
        return r;
    }

    // What changes something or gives a file: a login and the page's token.
    const bool changes = (post && (path == "/api/acknowledge" || path == "/logout")) || (get && (path == "/api/files" || path == "/download"));
    if (!changes)
        return problem(get || post ? 404 : 405, QStringLiteral("no such page"));
    if (!a.loggedIn)
        return problem(401, QStringLiteral("log in first"));
    // The token comes from the X-CSRF-Token header first. Otherwise it is the "csrf" form field
    // for a POST, or the "csrf" query value for a GET such as "/download?i=2&csrf=...".
    const QByteArray token = !request.header("X-CSRF-Token").isEmpty() ? request.header("X-CSRF-Token")
        : post ? parseForm(request.body).value(QStringLiteral("csrf")).toUtf8()
               : query.value(QStringLiteral("csrf")).toUtf8();
    if (!constantTimeEquals(token, a.session.csrf))
        return problem(403, QStringLiteral("the page's token is missing or old; load the page again"));
    if (path == "/api/acknowledge")
        return acknowledge(request, a);
    // The session is closed on the server and its cookie is cleared with Max-Age=0.
    if (path == "/logout") {
        m_sessions.close(a.sessionId);
        Reply r = redirect("/");
        r.headers.append(header("Set-Cookie", "qvt_session=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict"));
        return r;
    }
    if (path == "/api/files")
        return files();
    return download(query);
}

// The set of known names is built once from the built-in tree, top level and vendor/. A name
// outside it, for example "../x", is 404. HTML files are refused so templates are served only
// through page rendering.
Reply Server::asset(const QString &name) const
{
    // Only names the built-in tree holds: nothing from the request reaches a file path.
    static const QStringList known = [] {
        QStringList out;
        for (const QString &n : QDir(QStringLiteral(":/web")).entryList(QDir::Files))
            out << n;
        for (const QString &n : QDir(QStringLiteral(":/web/vendor")).entryList(QDir::Files))
            out << QStringLiteral("vendor/") + n;
        return out;
    }();
    if (!known.contains(name) || name.endsWith(QLatin1String(".html")))
        return problem(404, QStringLiteral("no such file"));
    QFile f(QStringLiteral(":/web/") + name);
    f.open(QIODevice::ReadOnly);
    Reply r;
    r.contentType = contentTypeOf(name);
    r.body = f.readAll();
    // Assets may be cached for an hour, unlike the pages and API, which send no-store.
    r.headers.append(header("Cache-Control", "max-age=3600"));
    return r;
}

// Fills template values: "t.<key>" from the language's texts, the instrument identity with "—" for
// serial 0, and a login message chosen by "login=failed" or "login=wait" from login's redirects.
// It then renders index.html with read access or login.html without.
Reply Server::page(const Request &request, const QHash<QString, QString> &query)
{
    const QString lang = language(request, query);
    const Access a = access(request);
    const Identity id = m_hooks.identity ? m_hooks.identity() : Identity{};
    QHash<QString, QString> values;
    const QJsonObject words = texts().value(lang).toObject();
    for (auto it = words.begin(); it != words.end(); ++it)
        values.insert(QStringLiteral("t.") + it.key(), it.value().toString());
    const QString serial = id.serial ? QString::number(id.serial) : QStringLiteral("—");
    values.insert(QStringLiteral("lang"), lang);
    values.insert(QStringLiteral("other"), lang == QLatin1String("pl") ? QStringLiteral("en") : QStringLiteral("pl"));
    values.insert(QStringLiteral("serial"), serial);
    values.insert(QStringLiteral("model"), id.model);
    values.insert(QStringLiteral("version"), id.version);
    values.insert(QStringLiteral("port"), id.port);
    values.insert(QStringLiteral("dataFolder"), id.dataFolder);
    values.insert(QStringLiteral("loginMessage"), query.value(QStringLiteral("login")) == QLatin1String("failed")
                      ? words.value("loginFailed").toString()
                      : query.value(QStringLiteral("login")) == QLatin1String("wait") ? words.value("loginWait").toString() : QString());
    Reply r;
    r.contentType = "text/html; charset=utf-8";
    r.body = renderTemplate(resourceText(a.read ? QStringLiteral("index.html") : QStringLiteral("login.html")), values).toUtf8();
    r.headers.append(header("Cache-Control", "no-store"));
    // The language cookie is set only when "lang" was given explicitly, and kept for 31536000 s
    // (365 days).
    if (query.contains(QStringLiteral("lang")))
        r.headers.append(header("Set-Cookie", "qvt_lang=" + lang.toLatin1() + "; Path=/; Max-Age=31536000; SameSite=Strict"));
    return r;
}

// Without read access this falls back to page, which renders the login form. Otherwise it renders
// site.html with texts and language only, without instrument identity.
Reply Server::sitePage(const Request &request, const QHash<QString, QString> &query)
{
    const QString lang = language(request, query);
    if (!access(request).read)
        return page(request, query); // the login form
    QHash<QString, QString> values;
    const QJsonObject words = texts().value(lang).toObject();
    for (auto it = words.begin(); it != words.end(); ++it)
        values.insert(QStringLiteral("t.") + it.key(), it.value().toString());
    values.insert(QStringLiteral("lang"), lang);
    values.insert(QStringLiteral("other"), lang == QLatin1String("pl") ? QStringLiteral("en") : QStringLiteral("pl"));
    Reply r;
    r.contentType = "text/html; charset=utf-8";
    r.body = renderTemplate(resourceText(QStringLiteral("site.html")), values).toUtf8();
    r.headers.append(header("Cache-Control", "no-store"));
    if (query.contains(QStringLiteral("lang")))
        r.headers.append(header("Set-Cookie", "qvt_lang=" + lang.toLatin1() + "; Path=/; Max-Age=31536000; SameSite=Strict"));
    return r;
}

// Lists only quantities flagged Published. "state" and "reading" are parsed back from liveMessage,
// so they match what the WebSocket sends.
Reply Server::stateJson() const
{
    const Identity id = m_hooks.identity ? m_hooks.identity() : Identity{};
    QJsonArray quantities;
    for (const humidity::QuantityInfo &q : humidity::quantityTable()) {
        if (!q.has(humidity::Published))
            continue;
        quantities.append(QJsonObject{{"key", QString::fromUtf8(q.key.data(), qsizetype(q.key.size()))},
                                      {"pl", QString::fromUtf8(q.polish.data(), qsizetype(q.polish.size()))},
                                      {"en", QString::fromUtf8(q.english.data(), qsizetype(q.english.size()))},
                                      {"unit", QString::fromUtf8(q.unit.data(), qsizetype(q.unit.size()))},
                                      {"decimals", q.decimals},
                                      {"diagnostic", q.has(humidity::Diagnostic)}});
    }
    QJsonObject o{{"serial", id.serial}, {"model", id.model}, {"version", id.version}, {"port", id.port},
                  {"dataFolder", id.dataFolder}, {"run", isoTimeWithOffset(m_runStart)},
                  {"alarms", bool(m_hooks.alarms)}, {"login", !m_options.users.isEmpty()}, {"quantities", quantities}};
    QJsonObject live = QJsonDocument::fromJson(liveMessage()).object();
    o.insert("state", live.value("state"));
    o.insert("reading", live.value("reading"));
    Reply r = json(o);
    r.headers.append(header("Cache-Control", "no-store"));
    return r;
}

// Defaults to the last hour at width 1000. A span of day or week widens the window, and from/to
// pick an explicit window.
Reply Server::history(const QHash<QString, QString> &query) const
{
    static const QHash<QString, qint64> spans{{QStringLiteral("hour"), 3600}, {QStringLiteral("day"), 86400}, {QStringLiteral("week"), 7 * 86400}};
    const QString span = query.value(QStringLiteral("span"), QStringLiteral("hour"));
    if (!spans.contains(span))
        return problem(400, QStringLiteral("span: '%1' is not hour, day or week").arg(span));
    bool ok = true;
    // The width must be 1 to 10000 pixels; "width=abc" fails toInt and gives 400.
    const int width = query.contains(QStringLiteral("width")) ? query.value(QStringLiteral("width")).toInt(&ok) : 1000;
    if (!ok || width < 1 || width > 10000)
        return problem(400, QStringLiteral("width: a number of pixels from 1 to 10000"));
    qint64 to = QDateTime::currentMSecsSinceEpoch();
    qint64 from = to - spans.value(span) * 1000;
    // A zoomed part of the span, in seconds since the epoch: reduced afresh for the columns it fills.
    if (query.contains(QStringLiteral("from")) || query.contains(QStringLiteral("to"))) {
        bool okFrom = false, okTo = false;
        const double f = query.value(QStringLiteral("from")).toDouble(&okFrom);
        const double t = query.value(QStringLiteral("to")).toDouble(&okTo);
        // The window may span at most 8 days (691200 s) and must end no later than 1e11 seconds.
        if (!okFrom || !okTo || !(t > f) || f < 0 || t > 1e11 || t - f > 8 * 86400.0)
            return problem(400, QStringLiteral("from, to: seconds since 1970, to after from, at most 8 days apart"));
        // Seconds become milliseconds: from=1000.5 gives 1000500.
        from = qint64(f * 1000);
        to = qint64(t * 1000);
    }
    Reply r = json(m_history.json(from, to, width));
    r.headers.append(header("Cache-Control", "no-store"));
    return r;
}

// Returns up to n events (default 100, 1 to 1000), newest first, from this run's part of
// events.csv.
Reply Server::events(const QHash<QString, QString> &query) const
{
    bool ok = true;
    const int n = query.contains(QStringLiteral("n")) ? query.value(QStringLiteral("n")).toInt(&ok) : 100;
    if (!ok || n < 1 || n > 1000)
        return problem(400, QStringLiteral("n: a number of events from 1 to 1000"));
    const Identity id = m_hooks.identity ? m_hooks.identity() : Identity{};
    QFile f(QDir(id.dataFolder).filePath(QStringLiteral("events.csv")));
    QByteArray text;
    if (!id.dataFolder.isEmpty() && f.open(QIODevice::ReadOnly)) {
        // A file made again since the start holds only this run's rows.
        qint64 from = f.size() < m_eventsOffset ? 0 : m_eventsOffset;
        const bool cut = f.size() - from > EventsTail;
        if (cut)
            from = f.size() - EventsTail;
        f.seek(from);
        text = f.readAll();
        if (cut)
            text = text.mid(text.indexOf('\n') + 1);
    }
    QList<QStringList> rows = parseCsv(text);
    // A header row is present only when reading starts at the file's beginning; it is removed.
    if (!rows.isEmpty() && rows.first().value(0) == QLatin1String("time"))
        rows.removeFirst();
    QJsonArray out;
    // Walks from the last row back to the first and stops at n events; a row with fewer than two
    // fields is skipped.
    for (qsizetype i = rows.size() - 1; i >= 0 && out.size() < n; --i) {
        const QStringList &row = rows[i];
        if (row.size() < 2)
            continue;
        QJsonObject e{{"time", row.value(0)}, {"event", row.value(1)}, {"serial", row.value(2)}, {"details", row.value(3)}};
        // Known event kinds gain a severity and Polish and English names; unknown ones are sent
        // with their raw fields only.
        if (const EventKind *kind = findEvent(row.value(1).toStdString())) {
            e.insert("severity", QString::fromLatin1(priorityName(kind->priority)));
            e.insert("pl", QString::fromUtf8(kind->polish));
            e.insert("en", QString::fromUtf8(kind->english));
        }
        out.append(e);
    }
    Reply r = json(QJsonDocument(out).toJson(QJsonDocument::Compact));
    r.headers.append(header("Cache-Control", "no-store"));
    return r;
}

// Without an alarms hook, the reply says "enabled": false with an empty list. "value" appears only
// for alarms that have one.
Reply Server::alarms() const
{
    QJsonArray out;
    if (m_hooks.alarms)
        for (const Alarm &a : m_hooks.alarms()) {
            QJsonObject o{{"rule", a.rule}, {"level", a.level}, {"active", a.active}, {"acknowledged", a.acknowledged},
                          {"raisedAt", a.raisedAt.isValid() ? isoTimeWithOffset(a.raisedAt) : QString()}, {"limit", a.limit}};
            if (a.value)
                o.insert("value", *a.value);
            out.append(o);
        }
    Reply r = json(QJsonObject{{"enabled", bool(m_hooks.alarms)}, {"alarms", out}});
    r.headers.append(header("Cache-Control", "no-store"));
    return r;
}

// Checks the posted user and password against Options::users, throttled per remote address.
// Success opens a session and sets its cookie; every outcome answers with a redirect to "/".
Reply Server::login(const Request &request)
{
    const QHash<QString, QString> form = parseForm(request.body);
    const QString user = form.value(QStringLiteral("user"));
    const QByteArray password = form.value(QStringLiteral("password")).toUtf8();
    const qint64 now = clock();
    // Records to the event log with the user name cut to 64 characters.
    auto record = [&](const EventKind &kind, const QString &why = {}) {
        if (m_hooks.recordEvent)
            m_hooks.recordEvent(kind, QStringLiteral("user=%1; remote=%2%3").arg(user.left(64), request.remote, why));
    };
    // Tries turned away unchecked are not recorded: a flood must not fill events.csv.
    if (m_throttle.waitMs(request.remote, now) > 0)
        return redirect("/?login=wait");
    const auto it = m_options.users.constFind(user);
    bool ok = false;
    if (it != m_options.users.cend())
        ok = it->matches(password);
    else if (!m_options.users.isEmpty())
        m_options.users.cbegin()->matches(password); // an unknown name takes as long as a known one
    if (!ok) {
        m_throttle.failed(request.remote, now);
        // With no users configured every login fails, and the event says so.
        record(Event::WebLoginFailed, m_options.users.isEmpty() ? QStringLiteral("; no password file") : QString());
        return redirect("/?login=failed");
    }
    m_throttle.succeeded(request.remote);
    record(Event::WebLogin);
    const QByteArray id = m_sessions.open(user, now);
    Reply r = redirect("/");
    r.headers.append({"Set-Cookie", "qvt_session=" + id + "; Path=/; HttpOnly; SameSite=Strict"
                                        + QByteArray(m_options.certificateFile.isEmpty() ? "" : "; Secure")});
    return r;
}

// Checks order: no alarms hook gives 409, an empty rule gives 400, and a refused acknowledgement
// gives 409. The recorded "who" is the session's user, never a form field, and the comment is cut
// to 500 characters.
Reply Server::acknowledge(const Request &request, const Access &a)
{
    const QHash<QString, QString> form = parseForm(request.body);
    const QString rule = form.value(QStringLiteral("rule"));
    const QString comment = form.value(QStringLiteral("comment")).left(500);
    if (!m_hooks.acknowledge)
        return problem(409, QStringLiteral("no alarms are watched"));
    if (rule.isEmpty())
        return problem(400, QStringLiteral("rule: which alarm to acknowledge"));
    if (!m_hooks.acknowledge(rule, a.session.user, comment))
        return problem(409, QStringLiteral("%1 has nothing to acknowledge").arg(rule));
    if (m_hooks.recordEvent)
        m_hooks.recordEvent(Event::WebAcknowledge, QStringLiteral("rule=%1; who=%2; remote=%3").arg(rule, a.session.user, request.remote));
    return json(QJsonObject{{"ok", true}});
}

// Names are sorted and limited to regular, non-hidden .txt, .csv, .pdf and .json files, with
// symlinks excluded. files and download both index into this list, so the two calls must see the
// same order.
QList<QString> Server::fileList() const
{
    const Identity id = m_hooks.identity ? m_hooks.identity() : Identity{};
    if (id.dataFolder.isEmpty())
        return {};
    QList<QString> out;
    const QDir dir(id.dataFolder);
    static const QStringList filters{QStringLiteral("*.txt"), QStringLiteral("*.csv"), QStringLiteral("*.pdf"), QStringLiteral("*.json")};
    for (const QFileInfo &fi : dir.entryInfoList(filters, QDir::Files | QDir::NoSymLinks, QDir::Name))
        if (fi.isFile() && !fi.isSymLink() && !fi.fileName().startsWith(u'.'))
            out << fi.fileName();
    return out;
}

// Each entry's "i" is its index in fileList, which download expects back.
Reply Server::files() const
{
    const Identity id = m_hooks.identity ? m_hooks.identity() : Identity{};
    QJsonArray out;
    const QList<QString> names = fileList();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QFileInfo fi(QDir(id.dataFolder).filePath(names[i]));
        out.append(QJsonObject{{"i", int(i)}, {"name", names[i]}, {"size", double(fi.size())},
                               {"modified", isoTimeWithOffset(fi.lastModified())}});
    }
    Reply r = json(QJsonDocument(out).toJson(QJsonDocument::Compact));
    r.headers.append(header("Cache-Control", "no-store"));
    return r;
}

// "i" must index the current list. An optional "name" must still match that entry, so a list
// changed since the page loaded gives 409.
Reply Server::download(const QHash<QString, QString> &query) const
{
    bool ok = false;
    const int i = query.value(QStringLiteral("i")).toInt(&ok);
    const QList<QString> names = fileList();
    if (!ok || i < 0 || i >= names.size())
        return problem(404, QStringLiteral("no such file in the list; load the list again"));
    // The list may have changed since the page asked for it: the name must still match.
    if (query.contains(QStringLiteral("name")) && query.value(QStringLiteral("name")) != names[i])
        return problem(409, QStringLiteral("the list of files has changed; load it again"));
    Reply r;
    r.contentType = contentTypeOf(names[i]);
    // Reaching here means the list was not empty, which requires the identity hook, so it is
    // called directly. Front then streams the file.
    r.filePath = QDir(m_hooks.identity().dataFolder).filePath(names[i]);
    return r;
}

} // namespace qvt::web
