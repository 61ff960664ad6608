// A request as a browser or anyone else may send it, to the page's router:
// first line "METHOD TARGET", then "Name: value" header lines, an empty line
// and the body. Whatever comes in, the answer is a status from 200 to 599,
// a file is only ever one of the data folder's, and nothing crashes. The
// parsers of the listen option and of CSV rows get the same bytes.

#include "WebServer.h"
#include "WebText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {

struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<qvt::web::Server> server;
    Fixture()
    {
        QFile(dir.filePath("jrt1.txt")).open(QIODevice::WriteOnly);
        qvt::web::Options o;
        QString why;
        o.listen = *qvt::web::parseListen("8080", &why);
        // "anna" / "secret12", one iteration, so a guessed login costs nothing.
        o.users = *qvt::web::readPasswordText("anna:pbkdf2-sha256:1:c2FsdHNhbHQ=:X9Rr0ixibSXQDraFlTtMicN+SDYakbTdF6KiLjM8guk=", &why);
        qvt::web::Hooks h;
        const QString folder = dir.path();
        h.identity = [folder] { return qvt::web::Identity{515, "QVT-10", "2.23", "/dev/ttyS0", folder}; };
        h.alarms = [] { return std::vector<qvt::web::Alarm>{}; };
        h.acknowledge = [](const QString &, const QString &, const QString &) { return false; };
        h.recordEvent = [](const qvt::EventKind &, const QString &) {};
        server = std::make_unique<qvt::web::Server>(o, h);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_web";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Fixture f;

    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QString why;
    (void)qvt::web::parseListen(QString::fromUtf8(input), &why);
    (void)qvt::web::parseCsv(input);
    (void)qvt::web::chooseLanguage(input);

    const qsizetype split = input.indexOf("\n\n");
    const QList<QByteArray> head = (split < 0 ? input : input.left(split)).split('\n');
    qvt::web::Request r;
    const QList<QByteArray> first = head.value(0).split(' ');
    r.method = first.value(0);
    r.target = first.value(1);
    for (qsizetype i = 1; i < head.size(); ++i) {
        const qsizetype colon = head[i].indexOf(':');
        if (colon > 0)
            r.headers.append({head[i].left(colon), head[i].mid(colon + 1).trimmed()});
    }
    r.body = split < 0 ? QByteArray() : input.mid(split + 2);
    r.remote = QStringLiteral("192.0.2.1");
    const qvt::web::Reply reply = f.server->respond(r);
    if (reply.status < 200 || reply.status > 599)
        std::abort();
    if (!reply.filePath.isEmpty() && QFileInfo(reply.filePath).absolutePath() != QDir(f.dir.path()).absolutePath())
        std::abort();
    return 0;
}
