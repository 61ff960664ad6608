// The data folder's record: files kept under dated names instead of emptied,
// one program per folder, events.csv.

#include "EventLog.h"
#include "FileLines.h"
#include "FileWriter.h"
#include "FolderLock.h"
#include "KeepFile.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <future>

using namespace qvt;
using qvt::test::fileLines;

namespace {

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

const QDateTime At(QDate(2026, 12, 12), QTime(23, 59, 59));

} // namespace

class TestRecord : public QObject
{
    Q_OBJECT

private slots:
    // The writer keeps the order it was given; a full queue refuses a job at
    // once (the poster is never held) and takes jobs again once it has room;
    // nothing queued is left unwritten at the end.
    void fileWriterIsBoundedAndKeepsOrder()
    {
        std::vector<int> ran;
        std::promise<void> disk; // a disk that takes nothing until set
        std::shared_future<void> diskBack = disk.get_future().share();
        {
            FileWriter writer(2);
            std::promise<void> started;
            QVERIFY(writer.post([&] {
                started.set_value();
                diskBack.wait();
                ran.push_back(0);
            }));
            started.get_future().wait(); // the stalled job has left the queue
            QVERIFY(writer.post([&] { ran.push_back(1); }));
            QVERIFY(writer.post([&] { ran.push_back(2); }));
            QVERIFY(!writer.post([&] { ran.push_back(-1); }));
            QCOMPARE(writer.queued(), std::size_t(2));
            disk.set_value();
            writer.runAndWait([&] { ran.push_back(3); });
            QCOMPARE(ran, (std::vector<int>{0, 1, 2, 3}));
            for (int i = 4; i < 6; ++i)
                QVERIFY(writer.post([&ran, i] { ran.push_back(i); }));
        }
        QCOMPARE(ran, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    }

    // What is kept, under which name, byte for byte; what holds no data is left.
    void keepsWhatHoldsData_data()
    {
        QTest::addColumn<QStringList>("existing"); // other files already in the folder
        QTest::addColumn<QByteArray>("content");   // "<none>": no file
        QTest::addColumn<QString>("keptAs");       // empty: nothing kept
        QTest::newRow("no file") << QStringList{} << QByteArray("<none>") << QString();
        QTest::newRow("empty file") << QStringList{} << QByteArray() << QString();
        QTest::newRow("header only") << QStringList{} << QByteArray("h1,h2\r\n") << QString();
        QTest::newRow("data") << QStringList{} << QByteArray("1\t14:03:27\r\n") << "jrt1.20261212-235959.txt";
        QTest::newRow("header and a row") << QStringList{} << QByteArray("h1,h2\r\n1,2\r\n") << "jrt1.20261212-235959.txt";
        QTest::newRow("name taken") << QStringList{"jrt1.20261212-235959.txt"} << QByteArray("x\r\n")
                                    << "jrt1.20261212-235959_02.txt";
        QTest::newRow("two taken") << QStringList{"jrt1.20261212-235959.txt", "jrt1.20261212-235959_02.txt"}
                                   << QByteArray("x\r\n") << "jrt1.20261212-235959_03.txt";
    }
    void keepsWhatHoldsData()
    {
        QFETCH(QStringList, existing);
        QFETCH(QByteArray, content);
        QFETCH(QString, keptAs);
        QTemporaryDir dir;
        const QString path = dir.filePath("jrt1.txt");
        for (const QString &e : existing)
            write(dir.filePath(e), "earlier " + e.toUtf8());
        if (content != "<none>")
            write(path, content);
        const KeepResult r = keepFile(path, At, "h1,h2\r\n");
        QVERIFY(r.ok);
        QCOMPARE(QFileInfo(r.keptAs).fileName(), keptAs);
        if (!keptAs.isEmpty()) {
            QVERIFY(!QFile::exists(path));
            QCOMPARE(read(r.keptAs), content);
        }
        for (const QString &e : existing) // never over another file
            QCOMPARE(read(dir.filePath(e)), "earlier " + e.toUtf8());
    }

    // Dated names sort by time, the counted ones after their first.
    void datedNamesSort()
    {
        const QString p = QStringLiteral("/d/logged.txt");
        const QStringList names{datedName(p, At.addSecs(-1)), datedName(p, At), datedName(p, At, 2),
                                datedName(p, At, 10), datedName(p, At.addSecs(1))};
        QStringList sorted = names;
        sorted.sort();
        QCOMPARE(sorted, names);
        QCOMPARE(names[1], QStringLiteral("/d/logged.20261212-235959.txt"));
    }

    // A rename that fails leaves the file as it was and says which file.
    void failedKeepTouchesNothing()
    {
        QTemporaryDir dir;
        // The dated name is longer than a file name may be: the rename fails even for root.
        const QString path = dir.filePath(QString(240, QLatin1Char('j')) + ".txt");
        write(path, "data\r\n");
        const KeepResult r = keepFile(path, At);
        QVERIFY(!r.ok);
        QVERIFY(r.keptAs.isEmpty());
        QVERIFY2(r.error.contains(QDir::toNativeSeparators(path)), qPrintable(r.error));
        QCOMPARE(read(path), QByteArray("data\r\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    }

    // A second holder is refused with the first one's name; released, the
    // folder is free again; a lock whose holder died is taken over.
    void oneProgramPerFolder()
    {
        QTemporaryDir dir;
        FolderLock first(dir.path());
        QString message;
        QVERIFY(first.acquire(&message));
        QVERIFY(first.acquire(&message)); // held already
        FolderLock second(dir.path());
        QVERIFY(!second.acquire(&message));
        QVERIFY(second.refusedInUse());
        QVERIFY2(message.contains(QDir::toNativeSeparators(QDir(dir.path()).absolutePath())), qPrintable(message));
        QVERIFY2(message.contains(QString::number(QCoreApplication::applicationPid())), qPrintable(message));
        QVERIFY(!second.held());
        first.release();
        QVERIFY(second.acquire(&message));
        second.release();

        // A holder that no longer runs, on this machine.
        QProcess gone;
        gone.start(QStringLiteral("sleep"), {QStringLiteral("0.1")});
        QVERIFY(gone.waitForStarted(5000));
        const qint64 deadPid = gone.processId();
        QVERIFY(gone.waitForFinished(5000));
        write(QDir(dir.path()).filePath(FolderLock::FileName),
              QByteArray::number(deadPid) + "\nQVT10\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        FolderLock third(dir.path());
        QVERIFY2(third.acquire(&message), qPrintable(message));
    }

    // Appended across runs under one header; fields quoted only when needed;
    // the time carries its UTC offset.
    void eventsAcrossRuns()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(EventLog::FileName);
        const QDateTime t(QDate(2026, 12, 12), QTime(10, 15, 20), Qt::OffsetFromUTC, 3600);
        {
            EventLog run1(path);
            QCOMPARE(run1.append({t, "started", {}, "QVT10 2.23"}), QString());
            QCOMPARE(run1.append({t, "connected", "4660", "port=/dev/ttyUSB0, identity \"QVT-10\"\nversion 3"}), QString());
        }
        EventLog run2(path);
        const QDateTime west(QDate(2026, 7, 1), QTime(8, 0, 5), Qt::OffsetFromUTC, -5 * 3600 - 1800);
        QCOMPARE(run2.append({west, "file-kept", "4660", "jrt1.txt -> jrt1.20261212-101520.txt"}), QString());
        QCOMPARE(read(path),
                 QByteArray("time,event,serial,details\r\n"
                            "2026-12-12T10:15:20+01:00,started,,QVT10 2.23\r\n"
                            "2026-12-12T10:15:20+01:00,connected,4660,\"port=/dev/ttyUSB0, identity \"\"QVT-10\"\"\nversion 3\"\r\n"
                            "2026-07-01T08:00:05-05:30,file-kept,4660,jrt1.txt -> jrt1.20261212-101520.txt\r\n"));
    }

    // A row the file does not take is kept and goes in, in order, with the next.
    void keptRowsGoInLater()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("later");
        EventLog log(QDir(folder).filePath(EventLog::FileName));
        QVERIFY(!log.append({At, "lost", "7", {}}).isEmpty());
        QCOMPARE(log.kept(), 1);
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(log.append({At, "back", "7", {}}), QString());
        QCOMPARE(log.kept(), 0);
        const QList<QByteArray> lines = fileLines(log.path());
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[1].contains(",lost,"));
        QVERIFY(lines[2].contains(",back,"));
    }
};

QTEST_GUILESS_MAIN(TestRecord)
#include "tst_record.moc"
