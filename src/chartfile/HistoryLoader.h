#pragma once

#include <QMetaType>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <memory>
#include <thread>

namespace qvt {

// Readings of earlier runs for the chart, in the chart's units and series.
struct HistoryBatch
{
    std::array<QVector<QPointF>, 7> series;
    // Where an earlier run began (the first row of each file after the first
    // that gave rows): the chart breaks its line there.
    QVector<double> restarts;
};

// Reads the chart's history back from the data folder when measuring starts:
// the companion logs "jrt1.csv" and "jrt1.<stamp>.csv" there (either CSV
// dialect), in the order of the times of their first rows, not of their names,
// the rows of one instrument (by its serial number) with from <= x < until
// (local date-time day numbers). On a worker thread of its own; the rows
// reach the thread this object lives on in batches, at most two batches
// ahead of it, so the window takes a small block at a time.
//
// Signals of one run: pointsReady zero or more times, then finished once.
// After cancel() (or destruction) no signal of that run arrives.
class HistoryLoader : public QObject
{
    Q_OBJECT
public:
    static constexpr int BatchRows = 4096;
    static constexpr int MaxBatchesInFlight = 2;

    explicit HistoryLoader(QObject *parent = nullptr);
    ~HistoryLoader() override;

    // The files that may hold history: the dated copies by the stamp in their
    // names, then "jrt1.csv"; regular files only, never a link.
    static QStringList historyFiles(const QString &folder);

    // False while a run is going.
    bool start(const QString &folder, int serial, double from, double until);
    void cancel();
    bool isRunning() const { return m_running; }

signals:
    void pointsReady(const qvt::HistoryBatch &batch);
    // rows: rows taken; problem: the first file that could not be read
    // (the others are read all the same), empty when none.
    void finished(int rows, const QString &problem);

private:
    struct Flow;
    void run(QString folder, int serial, double from, double until, std::shared_ptr<Flow> flow,
             quint64 generation);

    std::thread m_worker;
    std::shared_ptr<Flow> m_flow;
    quint64 m_generation = 0;
    bool m_running = false;
};

} // namespace qvt

Q_DECLARE_METATYPE(qvt::HistoryBatch)
