// A publisher in a process of its own, for a test that kills it without warning:
// publish_child URL SERIAL. Sets the status "online" once connected and then waits.
// A line on standard input stops it as the program stops: stop(), then exit
// as soon as stopped() says so.

#include "MqttPublisher.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    qvt::MqttOptions options;
    QString error;
    if (!qvt::parseMqttUrl(args[1], options, &error))
        return 2;
    options.enabled = true;
    options.reconnectMaxSeconds = 1;
    const quint16 serial = quint16(args[2].toUInt());

    qvt::MqttPublisher publisher;
    bool statusSet = false;
    QObject::connect(&publisher, &qvt::MqttPublisher::brokerStateChanged, &app,
                     [&](qvt::MqttPublisher::BrokerState state, const QString &) {
                         // The serial becomes known after the broker connection, as in the program.
                         if (state == qvt::MqttPublisher::BrokerState::Connected && !statusSet) {
                             statusSet = true;
                             publisher.setStatus(serial, qvt::MqttPublisher::Status::Online);
                         }
                     });
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char b;
        [[maybe_unused]] const auto n = ::read(0, &b, 1);
        input.setEnabled(false);
        QObject::connect(&publisher, &qvt::MqttPublisher::stopped, &app, [&app] { app.exit(0); });
        publisher.stop();
    });
    publisher.start(options);
    return app.exec();
}
