#include "MqttOptions.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace qvt {

namespace {

const QString OptUrl = QStringLiteral("mqtt");
const QString OptTopic = QStringLiteral("mqtt-topic");
const QString OptUser = QStringLiteral("mqtt-user");
const QString OptPasswordFile = QStringLiteral("mqtt-password-file");
const QString OptCaFile = QStringLiteral("mqtt-cafile");
const QString OptInsecure = QStringLiteral("mqtt-insecure");
const char PasswordVariable[] = "QVT_MQTT_PASSWORD";

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool validTopicPrefix(const QString &prefix, QString *error)
{
    if (prefix.isEmpty())
        return fail(error, QStringLiteral("--mqtt-topic: the topic prefix is empty"));
    if (prefix.contains(u'+') || prefix.contains(u'#'))
        return fail(error, QStringLiteral("--mqtt-topic: '%1' holds a wildcard (+ or #), which a published topic may not").arg(prefix));
    if (prefix.contains(QChar(0)))
        return fail(error, QStringLiteral("--mqtt-topic: the topic prefix holds a NUL character"));
    if (prefix.endsWith(u'/'))
        return fail(error, QStringLiteral("--mqtt-topic: '%1' ends with '/'; give the prefix without it").arg(prefix));
    if (prefix.toUtf8().size() > 60000)
        return fail(error, QStringLiteral("--mqtt-topic: the topic prefix is too long"));
    return true;
}

bool readPasswordFile(const QString &path, QByteArray &password, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("--mqtt-password-file: cannot read '%1': %2").arg(path, file.errorString()));
    // One byte more than allowed at most: a device or a pipe that never ends
    // (its size says 0) must not be read into memory without end.
    const QByteArray content = file.read(4097);
    if (file.size() > 4096 || content.size() > 4096)
        return fail(error, QStringLiteral("--mqtt-password-file: '%1' is larger than 4096 bytes; it should hold the password alone").arg(path));
    if (file.error() != QFileDevice::NoError)
        return fail(error, QStringLiteral("--mqtt-password-file: cannot read '%1': %2").arg(path, file.errorString()));
    // The first line is the password; the editor's line end is not part of it.
    QByteArray first = content.left(content.indexOf('\n') < 0 ? content.size() : content.indexOf('\n'));
    if (first.endsWith('\r'))
        first.chop(1);
    if (first.isEmpty())
        return fail(error, QStringLiteral("--mqtt-password-file: '%1' is empty; its first line should be the password").arg(path));
    password = first;
    return true;
}

} // namespace

QString MqttOptions::url() const
{
    const QString h = host.contains(u':') ? u'[' + host + u']' : host; // IPv6 literal
    return QStringLiteral("%1://%2:%3").arg(tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), h).arg(port);
}

void addMqttOptions(QCommandLineParser &parser)
{
    parser.addOption({OptUrl,
                      QStringLiteral("Publish every reading to the MQTT broker at URL: mqtt://host[:port] "
                                     "(default port 1883) or mqtts://host[:port] with TLS (default port 8883)."),
                      QStringLiteral("URL")});
    parser.addOption({OptTopic,
                      QStringLiteral("Topic prefix (default qvt): readings go to PREFIX/<serial>/reading, "
                                     "the retained status to PREFIX/<serial>/status."),
                      QStringLiteral("PREFIX")});
    parser.addOption({OptUser,
                      QStringLiteral("User name at the broker. The password comes from the environment "
                                     "variable QVT_MQTT_PASSWORD or from --mqtt-password-file, never from the command line."),
                      QStringLiteral("NAME")});
    parser.addOption({OptPasswordFile,
                      QStringLiteral("Read the broker password from the first line of FILE (takes precedence over QVT_MQTT_PASSWORD)."),
                      QStringLiteral("FILE")});
    parser.addOption({OptCaFile,
                      QStringLiteral("Check the broker's TLS certificate against the CA certificates in FILE "
                                     "(PEM) instead of the system's store."),
                      QStringLiteral("FILE")});
    parser.addOption({OptInsecure,
                      QStringLiteral("With mqtts://: do NOT check the broker's certificate. Anyone on the network path "
                                     "can then read and alter the data and the password. For tests only.")});
}

bool parseMqttUrl(const QString &text, MqttOptions &options, QString *error)
{
    const QString hint = QStringLiteral("; use mqtt://host:port or mqtts://host:port");
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // Never echo a URL that carries a password.
    const QString shown = url.isValid() ? url.toDisplayString(QUrl::RemovePassword) : QStringLiteral("the given URL");
    if (text.trimmed().isEmpty())
        return fail(error, QStringLiteral("--mqtt: the broker URL is empty") + hint);
    if (!url.isValid())
        return fail(error, QStringLiteral("--mqtt: %1 is not a valid URL (%2)").arg(shown, url.errorString()) + hint);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts"))
        return fail(error, QStringLiteral("--mqtt: '%1' is not an MQTT URL").arg(shown) + hint);
    if (!url.userInfo().isEmpty())
        return fail(error, QStringLiteral("--mqtt: give no user or password in the URL; use --mqtt-user, and QVT_MQTT_PASSWORD or --mqtt-password-file"));
    if (url.host().isEmpty())
        return fail(error, QStringLiteral("--mqtt: '%1' names no host").arg(shown) + hint);
    if (!(url.path().isEmpty() || url.path() == QLatin1String("/")) || url.hasQuery() || url.hasFragment())
        return fail(error, QStringLiteral("--mqtt: '%1' has a path, query or fragment; an MQTT URL has only host and port (the topic prefix is --mqtt-topic)").arg(shown));
    const bool tls = scheme == QLatin1String("mqtts");
    const int port = url.port(tls ? 8883 : 1883);
    if (port <= 0 || port > 65535)
        return fail(error, QStringLiteral("--mqtt: '%1' has port %2, outside 1..65535").arg(shown).arg(port));
    options.host = url.host();
    options.port = static_cast<quint16>(port);
    options.tls = tls;
    return true;
}

MqttOptions mqttOptionsFrom(const QCommandLineParser &parser, QString *error)
{
    MqttOptions options;
    MqttOptions failed;
    if (error)
        error->clear();

    if (!parser.isSet(OptUrl)) {
        for (const QString &name : {OptTopic, OptUser, OptPasswordFile, OptCaFile, OptInsecure}) {
            if (parser.isSet(name)) {
                fail(error, QStringLiteral("--%1 needs --mqtt URL").arg(name));
                return failed;
            }
        }
        return options; // publishing off
    }

    if (!parseMqttUrl(parser.value(OptUrl), options, error))
        return failed;
    if (parser.isSet(OptTopic)) {
        options.topicPrefix = parser.value(OptTopic);
        if (!validTopicPrefix(options.topicPrefix, error))
            return failed;
    }

    options.user = parser.value(OptUser);
    if (parser.isSet(OptUser) && options.user.isEmpty()) {
        fail(error, QStringLiteral("--mqtt-user: the user name is empty"));
        return failed;
    }
    if (parser.isSet(OptPasswordFile)) {
        if (options.user.isEmpty()) {
            fail(error, QStringLiteral("--mqtt-password-file needs --mqtt-user"));
            return failed;
        }
        if (!readPasswordFile(parser.value(OptPasswordFile), options.password, error))
            return failed;
    } else if (!options.user.isEmpty()) {
        options.password = qgetenv(PasswordVariable); // may be empty: a user without password
    }

    if (parser.isSet(OptCaFile)) {
        if (!options.tls) {
            fail(error, QStringLiteral("--mqtt-cafile needs an mqtts:// URL"));
            return failed;
        }
        options.caFile = parser.value(OptCaFile);
        const QFileInfo info(options.caFile);
        QFile probe(options.caFile);
        if (!info.isFile() || !probe.open(QIODevice::ReadOnly)) {
            fail(error, QStringLiteral("--mqtt-cafile: cannot read '%1'%2").arg(options.caFile,
                     info.exists() ? QStringLiteral(": ") + (info.isFile() ? probe.errorString() : QStringLiteral("not a file"))
                                   : QStringLiteral(": no such file")));
            return failed;
        }
    }
    if (parser.isSet(OptInsecure)) {
        if (!options.tls) {
            fail(error, QStringLiteral("--mqtt-insecure applies only to an mqtts:// URL"));
            return failed;
        }
        options.insecure = true;
    }
    options.enabled = true;
    return options;
}

} // namespace qvt
