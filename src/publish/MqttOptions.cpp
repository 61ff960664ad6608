/*
 * Turns the --mqtt family of command-line options into a checked MqttOptions. addMqttOptions()
 * registers the options. After parsing, mqttOptionsFrom() parses the broker URL with
 * parseMqttUrl(), validates the topic prefixes, and takes the password from a file, a systemd
 * credential or the environment. It also checks that TLS files are readable and that the options
 * fit together. Checks run in a fixed order and stop at the first mistake, which leaves a default
 * struct with enabled false and one error line.
 */
#include "MqttOptions.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvt {

namespace {

const QString OptUrl = QStringLiteral("mqtt");
const QString OptTopic = QStringLiteral("mqtt-topic");
const QString OptUser = QStringLiteral("mqtt-user");
const QString OptPasswordFile = QStringLiteral("mqtt-password-file");
const QString OptCaFile = QStringLiteral("mqtt-cafile");
const QString OptInsecure = QStringLiteral("mqtt-insecure");
const QString OptCertFile = QStringLiteral("mqtt-certfile");
const QString OptKeyFile = QStringLiteral("mqtt-keyfile");
const QString OptDiscoveryPrefix = QStringLiteral("mqtt-discovery-prefix");
const QString OptNoDiscovery = QStringLiteral("no-mqtt-discovery");
const QString OptDiscoveryRemove = QStringLiteral("mqtt-discovery-remove");
const QString OptAllowAck = QStringLiteral("mqtt-allow-ack");
// The read buffer is one byte larger than this, so a file that grows past the limit after fstat()
// is still caught.
constexpr qint64 MaxPasswordFileBytes = 4096;
const char PasswordVariable[] = "QVT_MQTT_PASSWORD";
// A file of this name inside CREDENTIALS_DIRECTORY.
const char CredentialName[] = "mqtt-password";

// error may be null. Returning false lets callers write "return fail(...)".
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// The error texts name --mqtt-topic; mqttOptionsFrom() rewrites them when it checks the discovery
// prefix.
bool validTopicPrefix(const QString &prefix, QString *error)
{
    if (prefix.isEmpty())
        return fail(error, QStringLiteral("--mqtt-topic: the topic prefix is empty"));
    if (prefix.contains(u'+') || prefix.contains(u'#'))
        return fail(error, QStringLiteral("--mqtt-topic: '%1' holds a wildcard (+ or #), which a published topic may not").arg(prefix));
    if (prefix.contains(QChar(0)))
        return fail(error, QStringLiteral("--mqtt-topic: the topic prefix holds a NUL character"));
    // A trailing '/' would make topics such as "qvt//123/reading".
    if (prefix.endsWith(u'/'))
        return fail(error, QStringLiteral("--mqtt-topic: '%1' ends with '/'; give the prefix without it").arg(prefix));
    // An MQTT topic holds at most 65535 bytes; this leaves room for the suffixes added to the
    // prefix.
    if (prefix.toUtf8().size() > 60000)
        return fail(error, QStringLiteral("--mqtt-topic: the topic prefix is too long"));
    return true;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// A regular file of at most 4 KiB, nothing else: /dev/zero would be read
// until memory runs out, and opening a FIFO would wait for a writer for ever.
// Opened without blocking, then checked on the open file itself, so nothing
// can be swapped in between the check and the read.
// Once a password is in memory: no core dump, no ptrace by other programs of
// the same user, no /proc/<pid>/mem to read it from.
void forbidDumps()
{
#ifdef Q_OS_LINUX
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

// source names the option or credential in messages. With emptyIsNone, an empty first line
// succeeds with an empty password, so the caller can fall back to another source.
bool readPasswordFile(const QString &path, QByteArray &password, QString *error,
                      const QString &source = QStringLiteral("--mqtt-password-file"), bool emptyIsNone = false)
{
    const QString what = QStringLiteral("%1: '%2'").arg(source, path);
    const QString unreadable = QStringLiteral("%1: cannot read '%2': %3").arg(source, path);
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(error, unreadable.arg(systemError(errno)));
    // Closes the descriptor on every return below.
    struct FdCloser { int fd; ~FdCloser() { ::close(fd); } } closer{fd};
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        return fail(error, unreadable.arg(systemError(errno)));
    if (!S_ISREG(st.st_mode))
        return fail(error, QStringLiteral("%1 is not a regular file; give a file that holds the password alone").arg(what));
    if (st.st_size > MaxPasswordFileBytes)
        return fail(error, QStringLiteral("%1 is larger than %2 bytes; it should hold the password alone").arg(what).arg(MaxPasswordFileBytes));
    // Reads into 4097 bytes until end of file or a full buffer, retrying reads that a signal
    // interrupted.
    QByteArray content(MaxPasswordFileBytes + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < content.size()) {
        const ssize_t n = ::read(fd, content.data() + got, size_t(content.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(error, unreadable.arg(systemError(errno)));
        if (n == 0)
            break;
        got += n;
    }
    if (got > MaxPasswordFileBytes) // it grew while we read
        return fail(error, QStringLiteral("%1 is larger than %2 bytes; it should hold the password alone").arg(what).arg(MaxPasswordFileBytes));
    content.truncate(got);
    // The first line is the password; the editor's line end is not part of it.
    QByteArray first = content.left(content.indexOf('\n') < 0 ? content.size() : content.indexOf('\n'));
    if (first.endsWith('\r'))
        first.chop(1);
    if (first.isEmpty() && !emptyIsNone)
        return fail(error, QStringLiteral("%1 is empty; its first line should be the password").arg(what));
    // password is written only on success; with emptyIsNone it may become empty.
    password = first;
    return true;
}

// The file must be a regular file that opens for reading. The message says which check failed,
// e.g. "--mqtt-cafile: cannot read 'ca.pem': no such file".
bool readableFile(const QString &option, const QString &path, QString *error)
{
    const QFileInfo info(path);
    QFile probe(path);
    if (info.isFile() && probe.open(QIODevice::ReadOnly))
        return true;
    return fail(error, QStringLiteral("--%1: cannot read '%2'%3").arg(option, path,
                           info.exists() ? QStringLiteral(": ") + (info.isFile() ? probe.errorString() : QStringLiteral("not a file"))
                                         : QStringLiteral(": no such file")));
}

} // namespace

QString MqttOptions::url() const
{
    const QString h = host.contains(u':') ? u'[' + host + u']' : host; // IPv6 literal
    return QStringLiteral("%1://%2:%3").arg(tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), h).arg(port);
}

// The third field of each entry is the value name shown in the help; options without one are plain
// switches.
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
    parser.addOption({OptCertFile,
                      QStringLiteral("With mqtts://: present the TLS client certificate in FILE (PEM) to the broker; "
                                     "needs --mqtt-keyfile."),
                      QStringLiteral("FILE")});
    parser.addOption({OptKeyFile,
                      QStringLiteral("The private key (PEM, not encrypted) of the --mqtt-certfile certificate."),
                      QStringLiteral("FILE")});
    parser.addOption({OptDiscoveryPrefix,
                      QStringLiteral("Topic prefix of the Home Assistant discovery configs (default homeassistant)."),
                      QStringLiteral("PREFIX")});
    parser.addOption({OptNoDiscovery,
                      QStringLiteral("Publish no Home Assistant discovery configs.")});
    parser.addOption({OptDiscoveryRemove,
                      QStringLiteral("Remove this instrument's Home Assistant discovery configs from the broker "
                                     "(once its serial number is read), then end without measuring.")});
    parser.addOption({OptAllowAck,
                      QStringLiteral("Take acknowledgements of the program's alarms sent to TOPIC/<serial>/alarm/ack "
                                     "(JSON: {\"rule\":\"ID\",\"comment\":\"...\",\"user\":\"...\"}). Anyone who may "
                                     "publish there can then acknowledge; off by default.")});
}

bool parseMqttUrl(const QString &text, MqttOptions &options, QString *error)
{
    const QString hint = QStringLiteral("; use mqtt://host:port or mqtts://host:port");
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return fail(error, QStringLiteral("--mqtt: the broker URL is empty") + hint);
    // An MQTT URL needs no '@': one means a user or password, refused before
    // any parsing, since the parser's own messages quote the whole text.
    if (trimmed.contains(u'@'))
        return fail(error, QStringLiteral("--mqtt: give no user or password in the URL; use --mqtt-user, and QVT_MQTT_PASSWORD or --mqtt-password-file"));
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString shown = url.isValid() ? url.toDisplayString() : trimmed;
    if (!url.isValid())
        return fail(error, QStringLiteral("--mqtt: '%1' is not a valid URL").arg(trimmed) + hint);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts"))
        return fail(error, QStringLiteral("--mqtt: '%1' is not an MQTT URL").arg(shown) + hint);
    if (url.host().isEmpty())
        return fail(error, QStringLiteral("--mqtt: '%1' names no host").arg(shown) + hint);
    if (!(url.path().isEmpty() || url.path() == QLatin1String("/")) || url.hasQuery() || url.hasFragment())
        return fail(error, QStringLiteral("--mqtt: '%1' has a path, query or fragment; an MQTT URL has only host and port (the topic prefix is --mqtt-topic)").arg(shown));
    const bool tls = scheme == QLatin1String("mqtts");
    // Without a port in the URL, QUrl returns the default given here.
    const int port = url.port(tls ? 8883 : 1883);
    if (port <= 0 || port > 65535)
        return fail(error, QStringLiteral("--mqtt: '%1' has port %2, outside 1..65535").arg(shown).arg(port));
    options.host = url.host();
    options.port = static_cast<quint16>(port);
    options.tls = tls;
    return true;
}

MqttOptions mqttOptionsFrom(const QCommandLineParser &parser, QString *error, const QString &urlOption)
{
    MqttOptions options;
    // Returned on every mistake, so no half-filled value, such as one with a password already
    // read, reaches the caller.
    MqttOptions failed;
    if (error)
        error->clear();

    // Without the URL option, any other option is an error; with none of them, a default struct
    // with enabled false means publishing is off.
    if (!parser.isSet(urlOption)) {
        for (const QString &name : {OptTopic, OptUser, OptPasswordFile, OptCaFile, OptInsecure, OptCertFile, OptKeyFile,
                                    OptDiscoveryPrefix, OptNoDiscovery, OptDiscoveryRemove, OptAllowAck}) {
            if (parser.isSet(name)) {
                fail(error, QStringLiteral("--%1 needs --mqtt URL or --site URL").arg(name));
                return failed;
            }
        }
        return options; // publishing off
    }

    if (!parseMqttUrl(parser.value(urlOption), options, error)) {
        // parseMqttUrl() always writes "--mqtt:", so this renames it to the option really used,
        // e.g. "--site:".
        if (error && urlOption != OptUrl)
            error->replace(QStringLiteral("--mqtt:"), QStringLiteral("--%1:").arg(urlOption));
        return failed;
    }
    // Validated only when given; otherwise the default "qvt" stays.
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
    // Password sources in order: the file, which needs a user; otherwise, with a user, the systemd
    // credential, then QVT_MQTT_PASSWORD. Without a user no password is read.
    if (parser.isSet(OptPasswordFile)) {
        if (options.user.isEmpty()) {
            fail(error, QStringLiteral("--mqtt-password-file needs --mqtt-user"));
            return failed;
        }
        if (!readPasswordFile(parser.value(OptPasswordFile), options.password, error))
            return failed;
    } else if (!options.user.isEmpty()) {
        // A service's credential (systemd's LoadCredential=), then the environment.
        const QString credentials = qEnvironmentVariable("CREDENTIALS_DIRECTORY");
        // E.g. CREDENTIALS_DIRECTORY=/run/credentials/x gives /run/credentials/x/mqtt-password.
        const QString credential = credentials + QStringLiteral("/") + QLatin1String(CredentialName);
        if (!credentials.isEmpty() && QFileInfo::exists(credential)) {
            // Read with emptyIsNone, so an empty credential falls through to the environment
            // variable.
            if (!readPasswordFile(credential, options.password, error, QStringLiteral("the credential %1").arg(QLatin1String(CredentialName)), true))
                return failed;
        }
        if (options.password.isEmpty())
            options.password = qgetenv(PasswordVariable); // may be empty: a user without password
    }

    // A core dump or a debugger of the same user would show the password.
    if (!options.password.isEmpty())
        forbidDumps();

    if (parser.isSet(OptCaFile)) {
        if (!options.tls) {
            fail(error, QStringLiteral("--mqtt-cafile needs an mqtts:// URL"));
            return failed;
        }
        options.caFile = parser.value(OptCaFile);
        if (!readableFile(OptCaFile, options.caFile, error))
            return failed;
    }
    if (parser.isSet(OptCertFile) || parser.isSet(OptKeyFile)) {
        if (!options.tls) {
            fail(error, QStringLiteral("--mqtt-certfile and --mqtt-keyfile need an mqtts:// URL"));
            return failed;
        }
        if (parser.isSet(OptCertFile) != parser.isSet(OptKeyFile)) {
            fail(error, QStringLiteral("--mqtt-certfile and --mqtt-keyfile go together: give both"));
            return failed;
        }
        options.certFile = parser.value(OptCertFile);
        options.keyFile = parser.value(OptKeyFile);
        if (!readableFile(OptCertFile, options.certFile, error) || !readableFile(OptKeyFile, options.keyFile, error))
            return failed;
    }
    if (parser.isSet(OptInsecure)) {
        if (!options.tls) {
            fail(error, QStringLiteral("--mqtt-insecure applies only to an mqtts:// URL"));
            return failed;
        }
        options.insecure = true;
    }
    // The message names the discovery prefix option when both conflicting options are given.
    if (parser.isSet(OptNoDiscovery) && (parser.isSet(OptDiscoveryPrefix) || parser.isSet(OptDiscoveryRemove))) {
        fail(error, QStringLiteral("--no-mqtt-discovery contradicts --%1")
                        .arg(parser.isSet(OptDiscoveryPrefix) ? OptDiscoveryPrefix : OptDiscoveryRemove));
        return failed;
    }
    // Discovery is on unless switched off; removal and acknowledgements stay off unless asked for.
    options.discovery = !parser.isSet(OptNoDiscovery);
    options.discoveryRemove = parser.isSet(OptDiscoveryRemove);
    options.allowAck = parser.isSet(OptAllowAck);
    if (parser.isSet(OptDiscoveryPrefix)) {
        options.discoveryPrefix = parser.value(OptDiscoveryPrefix);
        // The same rules as the topic prefix, with the option name in the message rewritten.
        if (!validTopicPrefix(options.discoveryPrefix, error)) {
            if (error)
                error->replace(QStringLiteral("--mqtt-topic"), QStringLiteral("--") + OptDiscoveryPrefix);
            return failed;
        }
    }
    // Set only here, after every check has passed.
    options.enabled = true;
    return options;
}

} // namespace qvt
