#pragma once

// Starts qvt-sim (path in $QVT_SIM) for a test and reads back its trace.

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace qvt::test {

struct TraceLine
{
    qint64 ms = 0;
    QByteArray bytes;
};

// A drop or return of the line: "# <ms> vanish [last-stamp N]", "# <ms> return <device>".
struct TraceEvent
{
    qint64 ms = 0;
    QString what;
};

// The bytes of each traced frame, in order.
inline QList<QByteArray> frames(const QList<TraceLine> &trace)
{
    QList<QByteArray> f;
    for (const TraceLine &l : trace)
        f << l.bytes;
    return f;
}

class SimProcess
{
public:
    explicit SimProcess(QStringList args = {})
    {
        m_trace = m_dir.filePath(QStringLiteral("trace.txt"));
        args << QStringLiteral("--trace") << m_trace;
        m_process.setProgram(QString::fromLocal8Bit(qgetenv("QVT_SIM")));
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            qFatal("qvt-sim did not start (QVT_SIM=%s)", qgetenv("QVT_SIM").constData());
        for (int i = 0; i < 50 && !m_process.canReadLine(); ++i)
            m_process.waitForReadyRead(100);
        m_device = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        if (m_device.isEmpty())
            qFatal("qvt-sim printed no device");
        m_devices << m_device;
    }
    ~SimProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }

    const QString &device() const { return m_device; }
    const QString &tracePath() const { return m_trace; }
    qint64 pid() const { return m_process.processId(); }
    // SIGUSR1 drops the line, or brings it back.
    void toggleLine() { ::kill(pid_t(m_process.processId()), SIGUSR1); }
    // SIGUSR2 stops the answers while the line stays, or lets them come again.
    void toggleMute() { ::kill(pid_t(m_process.processId()), SIGUSR2); }

    // Every device the emulator has announced: the first, then one per return.
    QStringList devices()
    {
        m_process.waitForReadyRead(0);
        while (m_process.canReadLine())
            m_devices << QString::fromLocal8Bit(m_process.readLine()).trimmed();
        return m_devices;
    }

    QList<TraceEvent> events() const
    {
        QList<TraceEvent> events;
        QFile f(m_trace);
        if (!f.open(QIODevice::ReadOnly))
            return events;
        for (const QByteArray &raw : f.readAll().split('\n')) {
            if (!raw.startsWith("# "))
                continue;
            const qsizetype space = raw.indexOf(' ', 2);
            events.append({raw.mid(2, space - 2).toLongLong(), QString::fromLocal8Bit(raw.mid(space + 1))});
        }
        return events;
    }

    QList<TraceLine> trace() const
    {
        QList<TraceLine> lines;
        QFile f(m_trace);
        if (!f.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray &raw : f.readAll().split('\n')) {
            const QList<QByteArray> parts = raw.split('\t');
            if (parts.size() != 2)
                continue;
            lines.append({parts[0].toLongLong(), QByteArray::fromHex(parts[1])});
        }
        return lines;
    }

private:
    QTemporaryDir m_dir;
    QString m_trace;
    QString m_device;
    QStringList m_devices;
    QProcess m_process;
};

} // namespace qvt::test
