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
#include <sys/stat.h>
#include <unistd.h>
#include <fcntl.h>
#include <cstdio>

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

    // What the lock file holds decides: taken over (saying what was wrong
    // with it), or refused with the reason. Never followed, never waited on.
    void lockContents_data()
    {
        QTest::addColumn<QString>("lock");         // what stands at .qvt10.lock
        QTest::addColumn<bool>("takeOverForeign");
        QTest::addColumn<int>("refusal");           // FolderLock::Refusal
        QTest::addColumn<QString>("says");          // in the message, or in what was taken over
        using R = FolderLock::Refusal;
        QTest::newRow("garbage") << "bytes:\x01\x02 garbage" << false << int(R::None) << "no pid and host";
        QTest::newRow("empty") << "bytes:" << false << int(R::None) << "the lock was empty";
        QTest::newRow("dead pid") << "dead" << false << int(R::None) << "no longer runs";
        QTest::newRow("before a restart") << "live, other boot" << false << int(R::None) << "before the computer restarted";
        QTest::newRow("live pid") << "live" << false << int(R::InUse)
                                  << "jest używany przez inny program (sleep, pid ";
        QTest::newRow("other host") << "other host" << false << int(R::OtherHost)
                                    << "na komputerze lab-pc-7). Jeśli tam już nie mierzy";
        QTest::newRow("other host, taken over") << "other host" << true << int(R::None) << "another computer, lab-pc-7";
        QTest::newRow("empty directory") << "directory" << false << int(R::None) << "an empty folder";
        QTest::newRow("directory with a file") << "full directory" << false << int(R::Entry) << "jest: folder, a nie zwykłym plikiem";
        QTest::newRow("FIFO") << "fifo" << false << int(R::Entry) << "jest: potok nazwany (FIFO), a nie zwykłym plikiem";
        QTest::newRow("link") << "link" << false << int(R::Entry) << "jest: dowiązanie symboliczne do /dev/null";
        QTest::newRow("events.csv a FIFO") << "events fifo" << false << int(R::Entry) << "events.csv w folderze danych jest: potok";
        QTest::newRow("jrt1.csv a link") << "csv link" << false << int(R::Entry) << "jrt1.csv w folderze danych jest: dowiązanie";
    }
    void lockContents()
    {
        QFETCH(QString, lock);
        QFETCH(bool, takeOverForeign);
        QFETCH(int, refusal);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(FolderLock::FileName);
        const QByteArray host = QSysInfo::machineHostName().toUtf8();
        QProcess sleeper;
        if (lock.startsWith("live") || lock == "dead") {
            sleeper.start(QStringLiteral("sleep"), {lock == "dead" ? QStringLiteral("0") : QStringLiteral("30")});
            QVERIFY(sleeper.waitForStarted(5000));
        }
        const QByteArray pid = QByteArray::number(sleeper.processId());
        if (lock == "dead")
            QVERIFY(sleeper.waitForFinished(5000));
        if (lock.startsWith("bytes:"))
            write(path, lock.mid(6).toLatin1());
        else if (lock == "dead")
            write(path, pid + "\nQVT10\n" + host + "\n");
        else if (lock == "live")
            write(path, pid + "\nsleep\n" + host + "\n");
        else if (lock == "live, other boot")
            write(path, pid + "\nsleep\n" + host + "\n00000000-0000-0000-0000-000000000000\n");
        else if (lock == "other host")
            write(path, "4242\nQVT10\nlab-pc-7\n");
        else if (lock == "directory")
            QVERIFY(QDir().mkdir(path));
        else if (lock == "full directory") {
            QVERIFY(QDir().mkdir(path));
            write(path + "/note", "x");
        } else if (lock == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (lock == "link")
            QVERIFY(QFile::link("/dev/null", path));
        else if (lock == "events fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("events.csv")).constData(), 0600), 0);
        else if (lock == "csv link")
            QVERIFY(QFile::link(dir.filePath("elsewhere.csv"), dir.filePath("jrt1.csv")));

        FolderLock folderLock(dir.path(), takeOverForeign);
        QString message;
        const bool held = folderLock.acquire(&message);
        QCOMPARE(int(folderLock.refusal()), refusal);
        QCOMPARE(held, refusal == int(FolderLock::Refusal::None));
        if (held) {
            QVERIFY2(folderLock.takenOver().contains(says), qPrintable(folderLock.takenOver()));
            const QList<QByteArray> now = read(path).split('\n');
            QCOMPARE(now.value(0), QByteArray::number(QCoreApplication::applicationPid()));
            QCOMPARE(now.value(2), host);
            FolderLock second(dir.path(), true);
            QVERIFY(!second.acquire(&message)); // held now, even against a take-over
            QCOMPARE(int(second.refusal()), int(FolderLock::Refusal::InUse));
        } else {
            QVERIFY2(message.contains(says), qPrintable(message));
            QVERIFY2(message.contains(QDir::toNativeSeparators(dir.path())), qPrintable(message));
            if (lock == "live")
                QVERIFY2(message.contains(pid), qPrintable(message));
            QVERIFY(!QFile::exists(dir.filePath("elsewhere.csv")));
            QVERIFY(QFileInfo(path).isSymLink() == (lock == "link"));
        }
        sleeper.kill();
        sleeper.waitForFinished(5000);
    }

    // Programs racing for one folder, on a fresh one and on one whose lock
    // was left stale or empty: exactly one holds it each round, never two.
    void lockRacesHaveOneWinner()
    {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(FolderLock::FileName);
        constexpr int Racers = 8;
        for (int round = 0; round < 30; ++round) {
            if (round % 3 == 1)
                write(path, "999999999\nQVT10\n" + QSysInfo::machineHostName().toUtf8() + "\n");
            else if (round % 3 == 2)
                write(path, "");
            std::vector<std::unique_ptr<FolderLock>> locks;
            for (int i = 0; i < Racers; ++i)
                locks.push_back(std::make_unique<FolderLock>(dir.path()));
            std::promise<void> go;
            std::shared_future<void> start = go.get_future().share();
            std::vector<std::future<bool>> held;
            std::vector<QString> messages(Racers);
            for (int i = 0; i < Racers; ++i)
                held.push_back(std::async(std::launch::async, [&, i] {
                    start.wait();
                    return locks[std::size_t(i)]->acquire(&messages[std::size_t(i)]);
                }));
            go.set_value();
            int winners = 0;
            for (auto &h : held)
                winners += h.get() ? 1 : 0;
            QCOMPARE(winners, 1);
            for (int i = 0; i < Racers; ++i)
                QVERIFY2(locks[std::size_t(i)]->held() || locks[std::size_t(i)]->refusal() == FolderLock::Refusal::InUse,
                         qPrintable(messages[std::size_t(i)]));
            locks.clear(); // the winner lets go
            QVERIFY(!QFile::exists(path));
        }
    }

    // A disk with no room for the lock (root only: a small tmpfs, filled):
    // refused with the reason, and nothing half made is left.
    void fullDiskRefusesTheLock()
    {
        QTemporaryDir dir;
        if (::geteuid() != 0)
            QSKIP("not root: cannot mount a small tmpfs");
        QProcess mount;
        mount.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=16k", "tmpfs", dir.path()});
        if (!mount.waitForFinished(10000) || mount.exitCode() != 0)
            QSKIP("mount -t tmpfs failed");
        {
            QFile filler(dir.filePath("filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            while (filler.write(QByteArray(4096, 'f')) == 4096 && filler.flush()) {
            }
        }
        FolderLock lock(dir.path());
        QString message;
        const bool held = lock.acquire(&message);
        QProcess::execute(QStringLiteral("umount"), {dir.path()});
        QVERIFY(!held);
        QCOMPARE(int(lock.refusal()), int(FolderLock::Refusal::Failed));
        QVERIFY2(message.contains("Disk full"), qPrintable(message));
    }

    // events.csv swapped for a FIFO or a link while the record is written: the
    // record goes on in a regular file beside it, saying so first; nothing
    // outside the folder is written or made.
    void eventsSwappedIn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("link to a file") << "link";
        QTest::newRow("dangling link") << "dangling";
        QTest::newRow("directory") << "directory";
    }
    void eventsSwappedIn()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir, outside;
        const QString path = dir.filePath(EventLog::FileName);
        write(outside.filePath("other.csv"), "theirs\n");
        EventLog log(path);
        QCOMPARE(log.append({At, "started", {}, {}}), QString());
        QFile::remove(path);
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "link")
            QVERIFY(QFile::link(outside.filePath("other.csv"), path));
        else if (kind == "dangling")
            QVERIFY(QFile::link(outside.filePath("made.csv"), path));
        else
            QVERIFY(QDir().mkdir(path));
        EventLog::setStandardErrorFallback(false);
        QCOMPARE(log.append({At, "lost", "7", {}}), QString());
        EventLog::setStandardErrorFallback(true);
        QVERIFY(log.path() != path);
        QVERIFY(QFileInfo(log.path()).fileName().startsWith("events.2"));
        const QList<QByteArray> lines = fileLines(log.path());
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[1].contains(",log-remade,"));
        QVERIFY2(lines[1].contains(QDir::toNativeSeparators(path).toUtf8() + " w folderze danych jest: "), lines[1].constData());
        QVERIFY(lines[2].contains(",lost,7,"));
        QCOMPARE(read(outside.filePath("other.csv")), QByteArray("theirs\n"));
        QVERIFY(!QFile::exists(outside.filePath("made.csv")));
    }

    // A row the folder does not take goes to standard error at once, unless
    // the mode writes every event there already.
    void unrecordedEventsGoToStandardError()
    {
        QTemporaryDir dir;
        EventLog log(dir.filePath("gone/events.csv"));
        const QString captured = dir.filePath("stderr.txt");
        std::fflush(stderr);
        const int saved = ::dup(2);
        const int file = ::open(QFile::encodeName(captured).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 2);
        QVERIFY(!log.append({At, "lost", "7", "port=/dev/ttyUSB0"}).isEmpty());
        EventLog::setStandardErrorFallback(false);
        QVERIFY(!log.append({At, "back", "7", {}}).isEmpty());
        EventLog::setStandardErrorFallback(true);
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        ::close(file);
        const QByteArray text = read(captured);
        QVERIFY2(text.contains(" lost serial=7 port=/dev/ttyUSB0\n"), text.constData());
        QVERIFY(text.contains(eventTimeText(At).toUtf8()));
        QVERIFY(!text.contains(" back "));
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
