// The publishing options and the broker URL as typed on the command line:
// one argument per line of the input. A mistake is one line of error, never a
// crash, and never a password in it.

#include "MqttOptions.h"

#include <QCommandLineParser>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList args{QStringLiteral("QVT10")};
    for (const QString &a : input.split(u'\n'))
        if (!a.contains(QLatin1String("password-file"))) // reads a file: not the fuzzer's business
            args << a;

    qvt::MqttOptions direct;
    QString error;
    (void)qvt::parseMqttUrl(args.value(1), direct, &error);

    QCommandLineParser parser;
    qvt::addMqttOptions(parser);
    if (!parser.parse(args))
        return 0;
    error.clear();
    const qvt::MqttOptions o = qvt::mqttOptionsFrom(parser, &error);
    if (o.enabled && !error.isEmpty())
        std::abort();
    if (error.contains(u'\n'))
        std::abort();
    return 0;
}
