// The page's figures: a week of 1 Hz readings reduced for the browser's chart
// (bytes and time), the page and the week over a loopback socket, and with
// --serve PORT a server holding that week for first_paint.py to measure in a
// real browser.
#include "WebServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qvt::web;

namespace {

constexpr int Week = 7 * 86400;

// As the live path makes them: whole milliseconds, values in hundredths.
void fillWeek(Server &server, qint64 endMs)
{
    const qint64 start = endMs - qint64(Week) * 1000;
    for (int i = 0; i < Week; ++i) {
        auto r = std::make_shared<qvt::Reading>();
        r->time = QDateTime::fromMSecsSinceEpoch(start + qint64(i) * 1000);
        const double dew = std::round((10.0 + 5.0 * std::sin(i / 5000.0) + (i % 13) / 100.0) * 100) / 100;
        r->values = {dew, 20, 0, 0, 0, std::round((dew + 0.1) * 100) / 100, std::round((22.0 + (i % 7) / 100.0) * 100) / 100};
        r->telemetry.DewPoint = qint16(dew * 100);
        r->serial = 515;
        server.takeReading(r);
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QByteArray fetch(QNetworkAccessManager &net, const QString &url, double *ms)
{
    QElapsedTimer t;
    t.start();
    QNetworkReply *reply = net.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    *ms = t.nsecsElapsed() / 1e6;
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    Hooks hooks;
    hooks.identity = [] { return Identity{515, "QVT-10", "2.23", "/dev/ttyUSB0", {}}; };
    Options options;
    options.listen.address = QHostAddress(QHostAddress::LocalHost);
    options.listen.port = args.size() > 2 && args[1] == "--serve" ? quint16(args[2].toUInt()) : 0;
    Server server(options, hooks);
    QElapsedTimer fill;
    fill.start();
    fillWeek(server, QDateTime::currentMSecsSinceEpoch());
    std::printf("a week of 1 Hz readings into the page's history: %.0f ns a reading\n", fill.nsecsElapsed() / double(Week));
    QString why;
    if (!server.start(&why)) {
        std::fprintf(stderr, "bench_web: %s\n", qPrintable(why));
        return 1;
    }
    if (options.listen.port) {
        std::printf("serving http://127.0.0.1:%u/ (a week of readings); stop with Ctrl-C\n", server.port());
        std::fflush(stdout);
        return app.exec();
    }

    // The router alone (no socket): the week at a desk's and a phone's chart width.
    for (const int width : {1200, 350}) {
        std::vector<double> times;
        QByteArray body;
        for (int i = 0; i < 7; ++i) {
            QElapsedTimer t;
            t.start();
            body = server.respond({"GET", "/api/history?span=week&width=" + QByteArray::number(width), {}, {}, "127.0.0.1"}).body;
            times.push_back(t.nsecsElapsed() / 1e6);
        }
        const int points = int(body.count(',')) / 4;
        std::printf("week at %4d px: %7lld bytes (goal < 200 KB), about %d rows, reduced in %.2f ms (median of 7, warm)\n",
                    width, qlonglong(body.size()), points, median(times));
    }
    // Over a loopback socket, keep-alive, warm: the page, and the week.
    QNetworkAccessManager net;
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    std::vector<double> page, week;
    for (int i = 0; i < 7; ++i) {
        double ms = 0;
        fetch(net, base + "/", &ms);
        page.push_back(ms);
        fetch(net, base + "/api/history?span=week&width=1200", &ms);
        week.push_back(ms);
    }
    std::printf("over loopback: the page in %.2f ms, the week in %.2f ms (medians of 7, warm)\n", median(page), median(week));
    return 0;
}
