// What a day without a broker costs, and how fast it drains once the broker is
// back: 86,400 readings (24 h at one a second) queued, then sent to a local
// mosquitto. Prints the figures; never part of the test run.
//   bench_publish [readings]

#include "MqttPublisher.h"
#include "MqttTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimeZone>
#include <QTimer>

#include <cstdio>

namespace {

long rssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 86400;

    qvt::test::Broker broker;
    qvt::MqttOptions o;
    QString error;
    qvt::parseMqttUrl(broker.url(), o, &error);
    o.enabled = true;

    qvt::MqttPublisher publisher;
    const QDateTime t0(QDate(2024, 5, 1), QTime(0, 0), QTimeZone(7200));
    const long rssBefore = rssKiB();
    QElapsedTimer timer;
    timer.start();
    for (int line = 1; line <= count; ++line) {
        qvt::PublishedReading r;
        r.time = t0.addSecs(line);
        r.lineNumber = line;
        r.serial = 4242;
        r.values = {{"dew_point_c", -12.34 + line * 1e-4}, {"temperature_c", 21.5}, {"relative_humidity_pct", 23.45},
                    {"vapour_pressure_hpa", 2.345}, {"ppmv", 2314.5}, {"mirror_temperature_c", -12.3}};
        publisher.publishReading(r); // not started: every one waits in the queue
    }
    const double enqueueUs = timer.nsecsElapsed() / 1000.0 / count;
    const long rssQueued = rssKiB();
    std::printf("queue of %d readings (broker away): %.2f us per publishReading call, %.1f MiB resident for the queue\n",
                count, enqueueUs, (rssQueued - rssBefore) / 1024.0);

    timer.restart();
    publisher.start(o);
    // A real event loop: QTest::qWaitFor sleeps between its rounds and would time itself.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (publisher.queuedCount() == 0 || timer.elapsed() > 600000)
            app.quit();
    });
    poll.start(20);
    app.exec();
    const bool drained = publisher.queuedCount() == 0;
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("drained to a local broker in %.2f s: %.0f messages/s acknowledged at QoS 1, %d in flight%s\n",
                seconds, count / seconds, o.maxInflight, drained ? "" : " (TIMED OUT)");
    return drained ? 0 : 1;
}
