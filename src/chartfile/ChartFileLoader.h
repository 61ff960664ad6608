#pragma once

#include <QLocale>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>
#include <thread>

namespace qvt {

// Loads a chart file by path on a worker thread of its own and hands the
// points to the thread this object lives on (the window thread) in batches.
// It opens its own file object: the measurement log and the current folder
// are left alone.
//
// Signals of one load, in this order: pointsReady zero or more times, then
// finished once. After cancel() (or destruction) no signal of that load
// arrives any more.
class ChartFileLoader : public QObject
{
    Q_OBJECT
public:
    // Points of both series after which a batch is handed on; a batch also
    // goes out after BatchInterval ms, so a slow disk still shows progress.
    // Each hand-over wakes the window and the builder: large blocks keep
    // those few, while one block's build stays a few ms of the window's.
    static constexpr int BatchPoints = 65536;
    static constexpr int BatchIntervalMs = 50;
    // Bytes read from the file at a time.
    static constexpr int ChunkBytes = 1024 * 1024;
    // Batches handed on but not yet taken by the window thread; the reader
    // waits beyond this, so a busy window never has a file's worth queued.
    static constexpr int MaxBatchesInFlight = 2;

    explicit ChartFileLoader(QObject *parent = nullptr);
    ~ChartFileLoader() override;

    // Starts loading path under locale (the regional time settings). Returns
    // false and does nothing while a load is running.
    bool start(const QString &path, const QLocale &locale = QLocale());
    // Stops the running load and waits for its worker (at most one chunk).
    void cancel();
    bool isRunning() const { return m_running; }

signals:
    void pointsReady(const QVector<QPointF> &series1, const QVector<QPointF> &series2);
    // dataLines: data lines read, the failing one included (the bottom axis
    // goes automatic when it is above 0). errorMessage: empty on success,
    // else the text for the error box, without the full stop.
    void finished(int dataLines, const QString &errorMessage);

private:
    struct Flow;
    void run(QString path, QLocale locale, std::shared_ptr<Flow> flow, quint64 generation);
    void joinWorker();

    std::thread m_worker;
    std::shared_ptr<Flow> m_flow;
    quint64 m_generation = 0; // touched on the owning thread only
    bool m_running = false;
};

} // namespace qvt
