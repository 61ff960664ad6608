// N browsers' worth of load on one instrument's page: each client loads the
// page and the hour's chart as a browser does, then keeps the live WebSocket
// open; prints how many messages each got and the longest gap between two.
//
//   web_clients --port P --clients N --seconds S
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <climits>
#include <memory>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    auto value = [&](const char *name, int fallback) {
        const qsizetype i = a.indexOf(QLatin1String(name));
        return i > 0 && i + 1 < a.size() ? a[i + 1].toInt() : fallback;
    };
    const int port = value("--port", 0), clients = value("--clients", 100), seconds = value("--seconds", 60);
    struct Client
    {
        QWebSocket socket;
        int messages = 0;
        qint64 last = -1, longestGap = 0;
    };
    std::vector<std::unique_ptr<Client>> all;
    QNetworkAccessManager net;
    QElapsedTimer clock;
    clock.start();
    qint64 measureFrom = -1;
    int pagesLoaded = 0, pageErrors = 0;
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    for (int i = 0; i < clients; ++i) {
        auto c = std::make_unique<Client>();
        Client *p = c.get();
        QObject::connect(&p->socket, &QWebSocket::textMessageReceived, [&, p](const QString &) {
            if (measureFrom < 0)
                return;
            const qint64 now = clock.elapsed();
            ++p->messages;
            if (p->last >= 0)
                p->longestGap = std::max(p->longestGap, now - p->last);
            p->last = now;
        });
        all.push_back(std::move(c));
        for (const char *path : {"/", "/api/history?span=hour&width=1200"}) {
            QNetworkReply *r = net.get(QNetworkRequest(QUrl(base + QLatin1String(path))));
            QObject::connect(r, &QNetworkReply::finished, [&, r, p, path] {
                (r->error() == QNetworkReply::NoError ? pagesLoaded : pageErrors)++;
                r->deleteLater();
                if (QByteArray(path) != "/")
                    p->socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/live").arg(port)));
            });
        }
    }
    // Five seconds for every client to load and connect, then the measured span.
    QTimer::singleShot(5000, [&] { measureFrom = clock.elapsed(); });
    QTimer::singleShot(5000 + seconds * 1000, [&] {
        int connected = 0, fewest = INT_MAX;
        qint64 gap = 0;
        for (const auto &c : all) {
            connected += c->socket.state() == QAbstractSocket::ConnectedState;
            fewest = std::min(fewest, c->messages);
            gap = std::max(gap, c->longestGap);
        }
        std::printf("{\"clients\": %d, \"connected\": %d, \"pages\": %d, \"page_errors\": %d, "
                    "\"fewest_messages\": %d, \"seconds\": %d, \"longest_gap_ms\": %lld}\n",
                    clients, connected, pagesLoaded, pageErrors, fewest, seconds, static_cast<long long>(gap));
        std::fflush(stdout);
        app.quit();
    });
    return app.exec();
}
