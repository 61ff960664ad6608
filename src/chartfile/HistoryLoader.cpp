/*
 * Reads the chart's history from the companion logs on a worker thread and hands rows to this
 * object's thread in batches. run() first opens each candidate file to date it by its first
 * readable row, sorts the files by those dates, then reads them again in that order, keeping rows
 * of one serial within [from, until). Batches and the closing finished call are queued lambdas
 * carrying the run's generation; cancel() bumps m_generation and joins, so anything still queued
 * from that run does nothing. The Flow's waitForRoom and batchTaken calls pair up to limit the
 * batches posted but not yet handled.
 */
#include "HistoryLoader.h"

#include "BatchFlow.h"

#include "CompanionCsvRows.h"
#include "DayNumber.h"
#include "FileErrors.h"
#include "FolderEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <unistd.h>

namespace qvt {

// Held by shared_ptr so the worker and every queued lambda keep it alive after the loader has
// moved on to a new run.
struct HistoryLoader::Flow : BatchFlow<HistoryLoader::MaxBatchesInFlight>
{
};

HistoryLoader::HistoryLoader(QObject *parent) : QObject(parent)
{
    // Lets pointsReady be connected with a queued connection to receivers on other threads.
    qRegisterMetaType<qvt::HistoryBatch>();
}

HistoryLoader::~HistoryLoader()
{
    // The worker calls back into this object, so it must be stopped and joined before the object
    // goes.
    cancel();
}

QStringList HistoryLoader::historyFiles(const QString &folder)
{
    const QDir dir(folder);
    // ".yyyyMMdd-HHmmss" stamps (with "_NN" for a taken name) sort by time
    // as text. Other files that merely start alike are not the log.
    static const QRegularExpression datedName(QStringLiteral("^jrt1\\.\\d{8}-\\d{6}(_\\d+)?\\.csv$"));
    // Links are not followed: what they name is not the folder's record.
    const QStringList dated = dir.entryList({QStringLiteral("jrt1.*.csv")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    QStringList files;
    // The glob is loose; the full pattern decides, so "jrt1.20261213-190836_2.csv" passes and
    // "jrt1.backup.csv" does not.
    for (const QString &name : dated)
        if (datedName.match(name).hasMatch())
            files << dir.absoluteFilePath(name);
    // The live log goes last, and only when it is a regular file; a link or directory of that name
    // is left out.
    if (entryKind(dir.absoluteFilePath(QStringLiteral("jrt1.csv"))) == EntryKind::Regular)
        files << dir.absoluteFilePath(QStringLiteral("jrt1.csv"));
    return files;
}

bool HistoryLoader::start(const QString &folder, int serial, double from, double until)
{
    if (m_running)
        return false;
    // Assigning to a still joinable std::thread calls std::terminate, so any earlier thread is
    // joined first.
    if (m_worker.joinable())
        m_worker.join();
    m_flow = std::make_shared<Flow>();
    // Bumped before the thread starts; the worker's callbacks compare their copy with
    // m_generation.
    const quint64 generation = ++m_generation;
    try {
        m_worker = std::thread(&HistoryLoader::run, this, folder, serial, from, until, m_flow, generation);
    } catch (const std::system_error &) {
        // Thread creation failed: m_running stays false, so a later start may try again.
        return false;
    }
    m_running = true;
    return true;
}

void HistoryLoader::cancel()
{
    if (m_flow)
        m_flow->cancel();
    // Bumps before joining, so lambdas of this run still waiting in the event queue find a stale
    // generation and drop their batch and their finished call.
    ++m_generation;
    if (m_worker.joinable())
        m_worker.join();
    m_running = false;
}

// Worker thread.
void HistoryLoader::run(QString folder, int serial, double from, double until, std::shared_ptr<Flow> flow,
                        quint64 generation)
{
    HistoryBatch batch;
    int inBatch = 0;
    int rows = 0;
    QString problem;
    auto post = [&] {
        // An empty batch is never posted, so the closing post() adds no empty pointsReady.
        if (inBatch == 0 && batch.restarts.isEmpty())
            return true;
        // False ends the run at once, without a finished call.
        if (!flow->waitForRoom())
            return false;
        QMetaObject::invokeMethod(
            this,
            [this, generation, flow, b = std::move(batch)] {
                // Counted even for a stale generation, so the flow's count of batches in flight
                // stays balanced.
                flow->batchTaken();
                if (generation == m_generation)
                    emit pointsReady(b);
            },
            Qt::QueuedConnection);
        // The moved-from batch is reset so the next rows start from empty vectors.
        batch = {};
        inBatch = 0;
        return true;
    };

    const auto trim = [](QByteArray &l) {
        while (l.endsWith('\n') || l.endsWith('\r'))
            l.chop(1);
    };
    // Never waits on a FIFO or reads through a link put among the logs.
    auto open = [&problem](const QString &path, QFile *file) {
        int err = 0;
        const int fd = openFolderFileForReading(path, &err);
        if (fd >= 0 && file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return true;
        // QFile did not take the descriptor, so it is closed here.
        if (fd >= 0)
            ::close(fd);
        if (problem.isEmpty())
            problem = fileErrorText(fileErrorCodeFromErrno(err)) + QStringLiteral(": \"") + QDir::toNativeSeparators(path)
                      + QLatin1Char('"');
        return false;
    };

    try {
        // Runs in the order of their own times: a file's name tells when it
        // was put aside, which a clock set wrong or a copied folder belies.
        struct Run
        {
            QString path;
            double first = 0;
        };
        QList<Run> runs;
        for (const QString &path : historyFiles(folder)) {
            if (flow->cancelled)
                return;
            // A file last written before the span holds none of it.
            if (dayNumber(QFileInfo(path).lastModified()) < from)
                continue;
            QFile file;
            if (!open(path, &file))
                continue;
            QByteArray line = file.readLine();
            trim(line);
            const CompanionCsvColumns columns = companionCsvColumns(line);
            // Without a serial column the rows cannot be matched to the instrument.
            if (!columns.isCompanionLog() || columns.serial < 0)
                continue;
            CompanionCsvRow row;
            while (!file.atEnd()) {
                line = file.readLine(4096);
                trim(line);
                if (readCompanionCsvRow(line, columns, &row, nullptr)) {
                    // The first readable row of any serial and any time dates the file; files with
                    // none are left out of the second pass.
                    runs.append({path, row.x});
                    break;
                }
            }
        }
        // Stable, so files with equal first times keep the order historyFiles gave them.
        std::stable_sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.first < b.first; });

        bool anyRows = false;
        for (const Run &run : std::as_const(runs)) {
            const QString &path = run.path;
            if (flow->cancelled)
                return;
            QFile file;
            if (!open(path, &file))
                continue;
            QByteArray line = file.readLine();
            trim(line);
            const CompanionCsvColumns columns = companionCsvColumns(line);
            if (!columns.isCompanionLog() || columns.serial < 0)
                continue;
            bool firstOfFile = true;
            CompanionCsvRow row;
            while (!file.atEnd()) {
                if (flow->cancelled)
                    return;
                line = file.readLine();
                // A row still being written has no line end yet: not read.
                if (!line.endsWith('\n'))
                    break;
                trim(line);
                if (!readCompanionCsvRow(line, columns, &row, nullptr) || row.serial != serial || row.x < from
                    || row.x >= until)
                    continue;
                // Example: the first file gave rows, the next file's first kept row is at x =
                // 101.25; restarts receives 101.25 and the chart breaks its line there.
                if (firstOfFile && anyRows)
                    batch.restarts << row.x;
                firstOfFile = false;
                anyRows = true;
                // Only cells that held a number become points, so the seven series may differ in
                // length.
                for (std::size_t i = 0; i < row.series.size(); ++i)
                    if (row.has[i])
                        batch.series[i] << QPointF(row.x, row.series[i]);
                ++rows;
                if (++inBatch >= BatchRows && !post())
                    return;
            }
            if (file.error() != QFileDevice::NoError && problem.isEmpty())
                problem = fileErrorText(fileErrorCode(file)) + QStringLiteral(": \"")
                          + QDir::toNativeSeparators(path) + QLatin1Char('"');
        }
        if (!post())
            return;
    } catch (const std::bad_alloc &) {
        // Replaces any earlier problem; the rows already posted stay, and finished is still sent.
        problem = QStringLiteral("Out of memory");
    }
    QMetaObject::invokeMethod(
        this,
        [this, generation, rows, problem] {
            if (generation != m_generation)
                return;
            // The worker has left run() or is about to, so this join returns promptly.
            if (m_worker.joinable())
                m_worker.join();
            m_running = false;
            emit finished(rows, problem);
        },
        Qt::QueuedConnection);
}

} // namespace qvt
