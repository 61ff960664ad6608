// The web server without a browser: its password hashing against published
// vectors, the password file, the throttle, the parsers, the history's
// reduction and the router's refusals.
#include "WebAuth.h"
#include "WebHistory.h"
#include "WebServer.h"
#include "WebText.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QWebSocket>
#include <QProcess>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

using namespace qvt;
using namespace qvt::web;

namespace {

// "anna" / "secret12", salt "saltsalt", 1000 iterations: made with Python's hashlib.pbkdf2_hmac.
const QByteArray AnnaLine = "anna:pbkdf2-sha256:1000:c2FsdHNhbHQ=:Al/qt7taWnwNfNrY3RJeMXhyOX22MJG1Phco88P/2vg=";

// Returns the first header with this name in any letter case, or an empty value when the reply has
// none. The tests read empty as absent.
QByteArray header(const Reply &r, const QByteArray &name)
{
    for (const auto &[k, v] : r.headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

} // namespace

class TestWeb : public QObject
{
    Q_OBJECT

private slots:
    // Rows give a password, a salt, an iteration count and the expected 64-byte key as hex.
    void pbkdf2MatchesPublishedVectors_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<QByteArray>("hex");
        // RFC 7914, section 11.
        QTest::newRow("passwd/salt/1") << QByteArray("passwd") << QByteArray("salt") << 1
                                       << QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                                                     "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
        QTest::newRow("Password/NaCl/80000") << QByteArray("Password") << QByteArray("NaCl") << 80000
                                             << QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                                                           "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
    }
    void pbkdf2MatchesPublishedVectors()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(QByteArray, hex);
        // Asking for 64 bytes takes two SHA-256 blocks, so the block counter past the first block
        // is checked too.
        QCOMPARE(pbkdf2Sha256(password, salt, iterations, 64).toHex(), hex);
    }

    // Each row gives password-file text and the error prefix expected, or an empty prefix when the
    // text must be read. A user's line has five colon-separated fields: name, scheme, iteration
    // count, base64 salt and base64 hash. Lines are numbered from 1, counting blank and comment
    // lines.
    void passwordFileLinesAreReadOrRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error"); // empty: read
        QTest::newRow("one user, comments") << "# users\n\n" + AnnaLine + "\n" << QString();
        QTest::newRow("four fields") << QByteArray("anna:pbkdf2-sha256:1000:c2FsdA==") << "line 1: 4 fields";
        QTest::newRow("other scheme") << QByteArray("anna:md5:1:c2FsdA==:c2FsdHNhbHRzYWx0c2FsdA==") << "line 1: 'md5'";
        QTest::newRow("no iterations") << QByteArray("anna:pbkdf2-sha256:0:c2FsdA==:c2FsdHNhbHRzYWx0c2FsdA==") << "line 1: '0'";
        QTest::newRow("hash not base64") << QByteArray("\nanna:pbkdf2-sha256:9:c2FsdA==:*not*") << "line 2: the hash";
        QTest::newRow("twice") << AnnaLine + "\n" + AnnaLine << "line 2: user anna is named twice";
        QTest::newRow("empty") << QByteArray("# nobody\n") << "no user";
    }
    void passwordFileLinesAreReadOrRefused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QString why;
        const auto users = readPasswordText(text, &why);
        // The result tests false when the file is refused. Only the start of the message is
        // compared, so it may carry more detail.
        QCOMPARE(bool(users), error.isEmpty());
        if (!error.isEmpty())
            QVERIFY2(why.startsWith(error), qPrintable(why));
    }

    void passwordsAreCheckedAgainstTheLine()
    {
        QString why;
        const auto users = readPasswordText(AnnaLine, &why);
        QVERIFY(users);
        // A near miss and the empty password must both fail against the stored hash.
        QVERIFY(users->value("anna").matches("secret12"));
        QVERIFY(!users->value("anna").matches("secret13"));
        QVERIFY(!users->value("anna").matches(""));
        // A line we make reads back and takes its own password only.
        const auto made = readPasswordText(passwordLine("ola", "długie hasło", 1000), &why);
        QVERIFY2(made, qPrintable(why));
        QVERIFY(made->value("ola").matches("długie hasło"));
        QVERIFY(!made->value("ola").matches("dlugie haslo"));
    }

    // Rows give listen text and the expected address and port, or an empty address when the text
    // is refused. A bare port or ":port" means loopback, and IPv6 needs brackets.
    void listenAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address"); // empty: refused
        QTest::addColumn<int>("port");
        QTest::newRow("port") << "8080" << "127.0.0.1" << 8080;
        QTest::newRow(":port") << ":8080" << "127.0.0.1" << 8080;
        QTest::newRow("any") << "0.0.0.0:80" << "0.0.0.0" << 80;
        QTest::newRow("v6") << "[::1]:8080" << "::1" << 8080;
        // Without brackets, the port's colon cannot be told apart from the address's own colons,
        // so the text is refused.
        QTest::newRow("v6 bare") << "::1:8080" << "" << 0;
        QTest::newRow("port 0") << "127.0.0.1:0" << "" << 0;
        QTest::newRow("too big") << "65536" << "" << 0;
        QTest::newRow("name") << "example.org:80" << "" << 0;
        QTest::newRow("empty") << "" << "" << 0;
    }
    void listenAddresses()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        QFETCH(int, port);
        QString why;
        const auto l = parseListen(text, &why);
        // Every refusal must explain itself in why, which is checked below.
        QCOMPARE(bool(l), !address.isEmpty());
        if (l) {
            QCOMPARE(l->address.toString(), address);
            QCOMPARE(int(l->port), port);
        } else {
            QVERIFY(!why.isEmpty());
        }
    }

    void parsersOfRequests()
    {
        // Polish is the default for an empty header or when neither supported language is offered.
        // q weights count: with en at 0.5 and pl at 0.8, pl wins even though en is listed first.
        QCOMPARE(chooseLanguage(""), QString("pl"));
        QCOMPARE(chooseLanguage("en-US,en;q=0.9"), QString("en"));
        QCOMPARE(chooseLanguage("de-DE,en;q=0.5,pl;q=0.8"), QString("pl"));
        QCOMPARE(chooseLanguage("fr"), QString("pl"));
        // Percent escapes are decoded as UTF-8 and + becomes a space. With "rule" given twice,
        // value() reads "dew-high". A key with no = is still present.
        const auto form = parseForm("rule=dew%2Dhigh&comment=all+good+%C5%BC&rule=other&empty");
        QCOMPARE(form.value("rule"), QString("dew-high"));
        QCOMPARE(form.value("comment"), QString("all good ż"));
        QVERIFY(form.contains("empty"));
        // The value is everything after the first =, so "abc=" keeps its trailing sign. "=x",
        // which has no name, and "b", which has no =, are dropped, leaving two cookies.
        const auto cookies = parseCookies("a=1; qvt_session=abc=; =x; b");
        QCOMPARE(cookies.value("qvt_session"), QByteArray("abc="));
        QCOMPARE(cookies.size(), 2);
        // Placeholders are filled with or without inner spaces, and their values are HTML-escaped.
        // An unknown name, y, becomes empty, and an unclosed "{{" stays as text.
        QCOMPARE(renderTemplate("<b>{{ x }}</b>{{y}}{{", {{"x", "<i>&\"'"}}), QString("<b>&lt;i&gt;&amp;&quot;&#39;</b>{{"));
        // Both CRLF and LF end a row. A quoted field keeps its commas and newlines, and a doubled
        // quote reads as one quote.
        const QList<QStringList> rows = parseCsv("time,event\r\n1,\"a, \"\"b\"\"\nc\"\n2,x");
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1], (QStringList{"1", "a, \"b\"\nc"}));
        QCOMPARE(rows[2], (QStringList{"2", "x"}));
    }

    void wrongPasswordsSlowTheNextTries()
    {
        // The caller supplies the times in milliseconds, and each address is kept apart.
        LoginThrottle t;
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(t.waitMs("192.0.2.1", 1000), 0);
            t.failed("192.0.2.1", 1000);
        }
        // After five failures at 1000 the wait is 2000 ms. At 2500 only 500 ms remain, so the hold
        // lasts until 3000.
        QCOMPARE(t.waitMs("192.0.2.1", 1000), 2000);
        QCOMPARE(t.waitMs("192.0.2.1", 2500), 500);
        QCOMPARE(t.waitMs("192.0.2.2", 1000), 0); // another address is not held up
        // A sixth failure doubles the wait to 4000 ms, counted from the time of that failure.
        t.failed("192.0.2.1", 3000);
        QCOMPARE(t.waitMs("192.0.2.1", 3000), 4000);
        // However many failures follow, the wait stops at MaxDelayMs.
        for (int i = 0; i < 40; ++i)
            t.failed("192.0.2.1", 10000);
        QCOMPARE(t.waitMs("192.0.2.1", 10000), LoginThrottle::MaxDelayMs);
        // A success clears the address's record, so its next try waits nothing.
        t.succeeded("192.0.2.1");
        QCOMPARE(t.waitMs("192.0.2.1", 10000), 0);
    }

    void aWeekReachesTheBrowserAsTwoPointsAColumn()
    {
        WebHistory h;
        const qint64 start = 1'700'000'000'000;
        // A week of readings, one per second. Dew point follows a small sawtooth around 10, with a
        // single low spike at index 300000 and a single high one at 400000.
        const int n = 7 * 86400;
        for (int i = 0; i < n; ++i) {
            const double dew = i == 300'000 ? -40.0 : i == 400'000 ? 35.5 : 10.0 + (i % 60) / 100.0;
            h.add(start + qint64(i) * 1000, {dew, 12.0, 22.0 + (i % 7) / 100.0});
        }
        // The window is asked for 1000 columns. The reply must stay under 200 KiB, count all the
        // week's readings in "points", and give between one and two points per column.
        const QByteArray json = h.json(start, start + qint64(n) * 1000, 1000);
        QVERIFY2(json.size() < 200 * 1024, QByteArray::number(json.size()));
        const QJsonObject o = QJsonDocument::fromJson(json).object();
        QCOMPARE(o.value("points").toInt(), n);
        const QJsonArray t = o.value("t").toArray();
        const QJsonArray dew = o.value("v").toArray().at(0).toArray();
        QVERIFY(t.size() <= 2000 && t.size() >= 1000);
        QCOMPARE(dew.size(), t.size());
        double lo = 1e9, hi = -1e9;
        for (const QJsonValue &v : dew) {
            lo = std::min(lo, v.toDouble());
            hi = std::max(hi, v.toDouble());
        }
        QCOMPARE(lo, -40.0); // a single reading's spike is never lost to the reduction
        QCOMPARE(hi, 35.5);
        // Times never go backwards, even though a column may put its high before its low.
        for (qsizetype i = 1; i < t.size(); ++i)
            QVERIFY(t.at(i).toDouble() >= t.at(i - 1).toDouble());
        // Few readings: every one as it is, and a silence breaks the line.
        WebHistory few;
        few.add(start, {1, 2, 3});
        few.add(start + 1000, {1.5, 2, 3});
        few.add(start + 600000, {4, 2, 3});
        // Three readings are far fewer than 800 columns, so every one is kept. The gap of almost
        // ten minutes before the third becomes a null in the series, which breaks the line.
        const QJsonObject f = QJsonDocument::fromJson(few.json(start, start + 3600000, 800)).object();
        QCOMPARE(f.value("v").toArray().at(0).toArray(), (QJsonArray{1, 1.5, QJsonValue(), 4}));
    }

    void earlierRunsJoinTheLiveReadingsInOrder()
    {
        WebHistory h;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        h.add(now - 2000, {5, 6, 7});
        h.add(now - 1000, {5.5, 6, 7});
        // Earlier runs, read while the live ones came: one row without a value left out, not misplaced.
        h.addEarlier({now - 9LL * 86400000, now - 3600000, now - 3599000, now - 3598000},
                     {{1, 1, 1}, {2, 2.5, 3}, {qQNaN(), 9, 9}, {2.25, 2.5, 3}});
        // Four are kept: the two live rows and two earlier ones. The row with NaN is dropped
        // whole, so its 9s appear in no series.
        QCOMPARE(h.size(), std::size_t(4)); // nine days ago is past the week kept
        // The two-hour window covers all four. The hour between the earlier rows and the live ones
        // shows as a null in each series.
        const QJsonObject o = QJsonDocument::fromJson(h.json(now - 7200000, now, 1000)).object();
        const QJsonArray v = o.value("v").toArray();
        QCOMPARE(v.at(0).toArray(), (QJsonArray{2, 2.25, QJsonValue(), 5, 5.5}));
        QCOMPARE(v.at(1).toArray(), (QJsonArray{2.5, 2.5, QJsonValue(), 6, 6}));
        QCOMPARE(v.at(2).toArray(), (QJsonArray{3, 3, QJsonValue(), 7, 7}));
    }

    void theRouterRefusesWhatNeedsALogin()
    {
        // The data folder holds one data file and an events log written by an earlier run.
        QTemporaryDir dir;
        {
            QFile f(dir.filePath("jrt1.txt"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("line\r\n");
            QFile e(dir.filePath("events.csv"));
            QVERIFY(e.open(QIODevice::WriteOnly));
            e.write("time,event,serial,details\r\n2026-01-01T00:00:00+01:00,started,,before this run\r\n");
        }
        QString why;
        // The server is never started. Requests go straight to respond(), so no socket is
        // involved.
        Options options;
        options.listen = *parseListen("127.0.0.1:1", &why);
        options.users = *readPasswordText(AnnaLine, &why);
        Hooks hooks;
        QString acknowledged;
        QStringList recorded;
        // The hooks stand in for the instrument. The last identity field is the temporary folder,
        // which is where the file list and event log are read from.
        hooks.identity = [&] { return Identity{515, "QVT-10", "2.23", "/dev/ttyUSB0", dir.path()}; };
        hooks.alarms = [] { return std::vector<Alarm>{}; };
        // The hook records its arguments and accepts only "dew-high", so the router's 200 and its
        // 409 can both be reached.
        hooks.acknowledge = [&](const QString &rule, const QString &who, const QString &comment) {
            acknowledged = rule + '/' + who + '/' + comment;
            return rule == "dew-high";
        };
        hooks.recordEvent = [&](const EventKind &kind, const QString &details) { recorded << kind.nameText() + ' ' + details; };
        Server server(options, hooks);
        qint64 now = 0;
        // Replacing the clock lets the test end a session by moving now forward.
        server.clock = [&] { return now; };
        // Every request comes from 127.0.0.1. The cookie and the CSRF token are added as headers
        // only when given.
        auto get = [&](const QByteArray &target, const QByteArray &cookie = {}) {
            Request r{"GET", target, {}, {}, "127.0.0.1"};
            if (!cookie.isEmpty())
                r.headers.append({"Cookie", cookie});
            return server.respond(r);
        };
        auto post = [&](const QByteArray &target, const QByteArray &body, const QByteArray &cookie = {}, const QByteArray &token = {}) {
            Request r{"POST", target, {}, body, "127.0.0.1"};
            if (!cookie.isEmpty())
                r.headers.append({"Cookie", cookie});
            if (!token.isEmpty())
                r.headers.append({"X-CSRF-Token", token});
            return server.respond(r);
        };

        // From loopback the page is served without a login, and in Polish by default.
        const Reply page = get("/");
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("<title>QVT 515"));
        QVERIFY(page.body.contains("<h1 id=\"title\">QVT 515</h1>"));
        QVERIFY(page.body.contains("<html lang=\"pl\">"));
        QCOMPARE(get("/api/events").body, QByteArray("[]")); // the earlier run's rows are not this run's
        // Paths that climb out of the assets folder, plain or percent-encoded, the page itself
        // under assets, and the bare folder all answer 404.
        for (const QByteArray &bad : {QByteArray("/assets/../WebServer.cpp"), QByteArray("/assets/%2e%2e/texts.json"),
                                      QByteArray("/assets/index.html"), QByteArray("/assets/")})
            QCOMPARE(get(bad).status, 404);
        QCOMPARE(get("/assets/vendor/uPlot.iife.min.js").status, 200);
        // An unknown span, a zero width, a from after to, and a range of ten days are all refused.
        // Times are given in seconds and echoed back with three decimals.
        QCOMPARE(get("/api/history?span=month").status, 400);
        QCOMPARE(get("/api/history?span=day&width=0").status, 400);
        QCOMPARE(get("/api/history?span=week&from=10&to=5").status, 400);
        QCOMPARE(get("/api/history?span=week&from=0&to=864000").status, 400); // ten days
        QVERIFY(get("/api/history?span=week&from=1700000000&to=1700003600.5").body.startsWith("{\"from\":1700000000.000,\"to\":1700003600.500,"));
        // Files, downloads and acknowledging need a login even from loopback.
        QCOMPARE(get("/api/files").status, 401);
        QCOMPARE(get("/download?i=0").status, 401);
        QCOMPARE(post("/api/acknowledge", "rule=dew-high").status, 401);

        // A wrong password redirects with login=failed and sets no cookie.
        const Reply wrong = post("/login", "user=anna&password=secret13");
        QCOMPARE(wrong.status, 303);
        QCOMPARE(header(wrong, "Location"), QByteArray("/?login=failed"));
        QVERIFY(header(wrong, "Set-Cookie").isEmpty());
        const Reply login = post("/login", "user=anna&password=secret12");
        const QByteArray setCookie = header(login, "Set-Cookie");
        QVERIFY2(setCookie.contains("HttpOnly") && setCookie.contains("SameSite=Strict"), setCookie);
        // The name=value pair before the first ';' is what a browser sends back.
        const QByteArray cookie = setCookie.left(setCookie.indexOf(';'));
        // /api/session hands the logged-in page its 64-character CSRF token.
        const QByteArray csrf = QJsonDocument::fromJson(get("/api/session", cookie).body).object().value("csrf").toString().toUtf8();
        QCOMPARE(csrf.size(), 64);
        // Both tries are recorded as events, the failed one first, each with the user and the
        // remote address.
        QCOMPARE(recorded, (QStringList{"web-login-failed user=anna; remote=127.0.0.1", "web-login user=anna; remote=127.0.0.1"}));

        // Reads take the token as a csrf query parameter. A token with its last character changed
        // is refused like a missing one.
        QCOMPARE(get("/api/files", cookie).status, 403); // the cookie alone is not enough
        QCOMPARE(get("/api/files?csrf=" + csrf.left(63) + "0", cookie).status, 403);
        // The list holds both files in the folder, with the data file second.
        const QJsonArray files = QJsonDocument::fromJson(get("/api/files?csrf=" + csrf, cookie).body).array();
        QCOMPARE(files.size(), 2);
        QCOMPARE(files.at(1).toObject().value("name").toString(), QString("jrt1.txt"));
        // A download names the file by both its index and its name. The reply carries the path for
        // the server to send, not the file's bytes.
        const Reply file = get("/download?i=1&name=jrt1.txt&csrf=" + csrf, cookie);
        QCOMPARE(file.filePath, dir.filePath("jrt1.txt"));
        // Index 0 is not the data file here, so the mismatch answers 409. An index past the end,
        // or one that is not a number, answers 404.
        QCOMPARE(get("/download?i=0&name=jrt1.txt&csrf=" + csrf, cookie).status, 409); // the list changed under the page
        QCOMPARE(get("/download?i=2&csrf=" + csrf, cookie).status, 404);
        QCOMPARE(get("/download?i=../../etc/passwd&csrf=" + csrf, cookie).status, 404);

        // Writes take the token in the X-CSRF-Token header. The cookie alone gives 403.
        QCOMPARE(post("/api/acknowledge", "rule=dew-high", cookie).status, 403);
        QCOMPARE(post("/api/acknowledge", "rule=dew-high&comment=seen", cookie, csrf).status, 200);
        QCOMPARE(acknowledged, QString("dew-high/anna/seen"));
        // When the hook turns the rule down, the router answers 409.
        QCOMPARE(post("/api/acknowledge", "rule=other", cookie, csrf).status, 409);
        QVERIFY(recorded.contains("web-acknowledge rule=dew-high; who=anna; remote=127.0.0.1"));

        // A session ends: its cookie no longer reads.
        now += Sessions::LifetimeMs + 1;
        // One millisecond past its lifetime the session is gone, so the answer is 401, not 403.
        QCOMPARE(get("/api/files?csrf=" + csrf, cookie).status, 401);
    }

    void offLoopbackEverythingNeedsALogin()
    {
        QString why;
        Options options;
        options.listen = *parseListen("192.0.2.10:8080", &why);
        options.users = *readPasswordText(AnnaLine, &why);
        Hooks hooks;
        hooks.identity = [] { return Identity{515, {}, {}, {}, {}}; };
        Server server(options, hooks);
        // From another address the page is only the login form: it shows the serial but has no
        // live section.
        const Reply page = server.respond({"GET", "/", {}, {}, "192.0.2.7"});
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("id=\"login-form\"") && page.body.contains("QVT 515") && !page.body.contains("id=\"live\""));
        // Every data API answers 401 to a remote caller without a session.
        for (const QByteArray &t : {QByteArray("/api/state"), QByteArray("/api/history"), QByteArray("/api/events"), QByteArray("/api/alarms")})
            QCOMPARE(server.respond({"GET", t, {}, {}, "192.0.2.7"}).status, 401);
        // Five wrong tries; the sixth is turned away before its password is looked at.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(header(server.respond({"POST", "/login", {}, "user=anna&password=x", "192.0.2.7"}), "Location"), QByteArray("/?login=failed"));
        // The sixth try carries the right password but is told to wait. A different address logs
        // in straight away and is sent to /.
        QCOMPARE(header(server.respond({"POST", "/login", {}, "user=anna&password=secret12", "192.0.2.7"}), "Location"), QByteArray("/?login=wait"));
        QCOMPARE(header(server.respond({"POST", "/login", {}, "user=anna&password=secret12", "192.0.2.8"}), "Location"), QByteArray("/"));
    }

    // Over real sockets: the page over HTTPS with a self-signed certificate,
    // and the live values over the WebSocket, both from one reading.
    void servesOverSocketsAndTls()
    {
        QTemporaryDir dir;
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                                  "-keyout", dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
        QVERIFY(openssl.waitForFinished(30000) && openssl.exitCode() == 0);
        Hooks hooks;
        hooks.identity = [] { return Identity{515, {}, {}, {}, {}}; };
        Options options;
        options.listen.address = QHostAddress(QHostAddress::LocalHost);
        options.listen.port = 0; // any free one
        // Two servers: plain is built before the certificate is set, and tls after it, with the
        // key.
        Server plain(options, hooks);
        options.certificateFile = dir.filePath("cert.pem");
        options.keyFile = dir.filePath("key.pem");
        Server tls(options, hooks);
        QString why;
        QVERIFY2(plain.start(&why), qPrintable(why));
        QVERIFY2(tls.start(&why), qPrintable(why));
        // Only the plain server gets the reading, which has dew point -12.34 for serial 515.
        auto reading = std::make_shared<Reading>();
        reading->time = QDateTime::fromString("2026-05-01T12:00:00+02:00", Qt::ISODate);
        reading->serial = 515;
        reading->telemetry.DewPoint = -1234;
        reading->values[0] = -12.34;
        plain.takeReading(reading);
        plain.setState(State::Measuring);

        QNetworkAccessManager net;
        QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(tls.port())));
        QNetworkReply *reply = net.get(request);
        // The certificate is self-signed, so this reply's SSL errors are ignored.
        connect(reply, &QNetworkReply::sslErrors, reply, [reply] { reply->ignoreSslErrors(); });
        QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QVERIFY(reply->readAll().contains("<title>QVT 515"));
        reply->deleteLater();
        // Behind TLS the session cookie is Secure.
        QString never;
        // A copy that adds users and is never started. Logging in needs nothing more than
        // respond().
        Options secure = options;
        secure.users = *readPasswordText(AnnaLine, &never);
        Server s(secure, hooks);
        // With a certificate configured, the session cookie ends in Secure.
        QVERIFY(header(s.respond({"POST", "/login", {}, "user=anna&password=secret12", "127.0.0.1"}), "Set-Cookie").endsWith("; Secure"));

        QWebSocket live;
        QStringList messages;
        connect(&live, &QWebSocket::textMessageReceived, this, [&](const QString &m) { messages << m; });
        live.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/live").arg(plain.port())));
        // The first message comes on connect, with the state and the latest reading.
        QVERIFY(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 10000));
        const QJsonObject first = QJsonDocument::fromJson(messages.first().toUtf8()).object();
        QCOMPARE(first.value("state").toString(), QString("measuring"));
        QCOMPARE(first.value("reading").toObject().value("dew_point_c").toDouble(), -12.34);
        QCOMPARE(first.value("reading").toObject().value("serial").toInt(), 515);
        // A change of state pushes a second message without any request.
        plain.setState(State::Lost);
        QVERIFY(QTest::qWaitFor([&] { return messages.size() >= 2; }, 10000));
        QCOMPARE(QJsonDocument::fromJson(messages.last().toUtf8()).object().value("state").toString(), QString("lost"));
        // Another path is no WebSocket of ours.
        QWebSocket other;
        QSignalSpy closed(&other, &QWebSocket::disconnected);
        other.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/other").arg(plain.port())));
        // The server may close the socket before wait() begins, so a signal that was already
        // recorded counts too.
        QVERIFY(closed.wait(10000) || !closed.isEmpty());
        QVERIFY(other.state() != QAbstractSocket::ConnectedState);
    }

    // Qt's HTTP server keeps whatever it is sent and every socket opened: the
    // guard in front of it closes the silent, the slow and the oversized, and a
    // flood of them never locks out the next browser nor a live page.
    void connectionsThatStallOrSwellAreClosed()
    {
        Hooks hooks;
        hooks.identity = [] { return Identity{515, {}, {}, {}, {}}; };
        Options options;
        options.listen.address = QHostAddress(QHostAddress::LocalHost);
        // The test relies on these limits holding at most four connections, closing silent and
        // slow ones within seconds, and refusing a 10000-byte header.
        options.limits = ConnectionLimits{4, 400, 4096};
        Server server(options, hooks);
        QString why;
        QVERIFY2(server.start(&why), qPrintable(why));

        QWebSocket live;
        QSignalSpy liveGone(&live, &QWebSocket::disconnected);
        // The live WebSocket opens first and must survive everything that follows.
        live.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/live").arg(server.port())));
        QVERIFY(QTest::qWaitFor([&] { return live.state() == QAbstractSocket::ConnectedState; }, 10000));

        auto connectTo = [&] {
            auto *s = new QTcpSocket(this);
            s->connectToHost(QHostAddress::LocalHost, server.port());
            return s;
        };
        // silent never writes. dribbler sends a header line every 100 ms, so it never goes quiet
        // but never finishes. swollen sends one header far over the size limit.
        QTcpSocket *silent = connectTo();
        QTcpSocket *dribbler = connectTo();
        QTcpSocket *swollen = connectTo();
        QVERIFY(swollen->waitForConnected(5000) && dribbler->waitForConnected(5000));
        swollen->write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + QByteArray(10000, 'a') + "\r\n\r\n");
        dribbler->write("GET / HTTP/1.1\r\n");
        QTimer drip;
        connect(&drip, &QTimer::timeout, dribbler, [dribbler] { dribbler->write("X-Slow: a\r\n"); });
        drip.start(100);
        QVERIFY(QTest::qWaitFor([&] { return swollen->state() == QAbstractSocket::UnconnectedState; }, 5000));
        // The oversized request must be closed without a 200 answer.
        QVERIFY2(!swollen->readAll().startsWith("HTTP/1.1 200"), "an oversized request was answered");
        QVERIFY(QTest::qWaitFor([&] {
            return silent->state() == QAbstractSocket::UnconnectedState && dribbler->state() == QAbstractSocket::UnconnectedState;
        }, 10000));
        drip.stop();

        // Asked to close after the answer, it does: the answer whole, then the end.
        Options patientOptions = options;
        // With the idle limit raised to ten minutes, a close here can come only from the
        // Connection: close header.
        patientOptions.limits.idleMs = 600000;
        Server patient(patientOptions, hooks);
        QVERIFY2(patient.start(&why), qPrintable(why));
        QTcpSocket closing;
        closing.connectToHost(QHostAddress::LocalHost, patient.port());
        QVERIFY(closing.waitForConnected(5000));
        closing.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        // The answer is gathered as it arrives, because the socket closes straight after it.
        QVERIFY(QTest::qWaitFor([&] {
            answer += closing.readAll();
            return closing.state() == QAbstractSocket::UnconnectedState;
        }, 10000));
        answer += closing.readAll();
        QVERIFY(answer.startsWith("HTTP/1.1 200") && answer.contains("QVT 515"));

        // More silent connections than the limit: the next browser still gets its page.
        QList<QTcpSocket *> flood;
        // Twelve silent connections, three times the limit.
        for (int i = 0; i < 12; ++i)
            flood << connectTo();
        // Waits until the guard holds its full four, so the browser's request below comes in while
        // the server is at its limit.
        QVERIFY(QTest::qWaitFor([&] { return server.guard()->open() >= 4; }, 5000));
        QNetworkAccessManager net;
        QNetworkReply *reply = net.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.port()))));
        QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QVERIFY(reply->readAll().contains("QVT 515"));
        QVERIFY(server.guard()->open() <= 4);
        // Three from the first part, plus at least eight of the twelve in the flood, since no more
        // than four may stay open.
        QVERIFY(server.guard()->closedByGuard() >= 3 + 8);
        // The live page outlived every limit.
        QCOMPARE(live.state(), QAbstractSocket::ConnectedState);
        // No disconnect was ever seen on the live socket, not even a brief one.
        QVERIFY(liveGone.isEmpty());
        qDeleteAll(flood);
        delete silent;
        delete dribbler;
        delete swollen;
        reply->deleteLater();
    }

    void theProgramRefusesAnUnsafePageAtStart_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // Each row is a start that must be refused, with exit code 2 and the expected text on
        // standard error. An address off loopback without a password file is one of them.
        QTest::newRow("open address, no users") << QStringList{"--http", "0.0.0.0:8080"} << "--http-password-file FILE";
        QTest::newRow("not an address") << QStringList{"--http", "lab:80"} << "--http: 'lab' is not an IP address";
        QTest::newRow("users without --http") << QStringList{"--http-password-file", "users"} << "--http-password-file needs --http";
        QTest::newRow("users file missing") << QStringList{"--http", "8080", "--http-password-file", "/nonexistent/users"}
                                            << "--http-password-file: /nonexistent/users";
        QTest::newRow("key without cert") << QStringList{"--http", "8080", "--http-key", "k.pem"} << "--http-cert and --http-key go together";
    }
    void theProgramRefusesAnUnsafePageAtStart()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QProcess p;
        p.start(QStringLiteral(QVT10D_PROGRAM), args);
        QVERIFY(p.waitForFinished(10000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 2);
        QVERIFY2(err.contains(message), qPrintable(err));
    }

    void hashPasswordReadsStandardInput()
    {
        QProcess p;
        // --hash-password reads the password from standard input and prints one password-file line
        // for the named user.
        p.start(QStringLiteral(QVT10D_PROGRAM), {"--hash-password", "anna"});
        p.write("correct horse\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        QString why;
        const auto users = readPasswordText(p.readAllStandardOutput(), &why);
        QVERIFY2(users, qPrintable(why));
        QVERIFY(users->value("anna").matches("correct horse"));
        // The printed line uses the default iteration count.
        QCOMPARE(users->value("anna").iterations, DefaultIterations);

        QProcess shortOne;
        shortOne.start(QStringLiteral(QVT10D_PROGRAM), {"--hash-password", "anna"});
        shortOne.write("short\n");
        shortOne.closeWriteChannel();
        QVERIFY(shortOne.waitForFinished(10000));
        // A password as short as "short" is refused with exit code 2, and nothing is printed on
        // standard output.
        QCOMPARE(shortOne.exitCode(), 2);
        QVERIFY(shortOne.readAllStandardOutput().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestWeb)
#include "tst_web.moc"
