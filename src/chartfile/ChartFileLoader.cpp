#include "ChartFileLoader.h"

#include "BatchFlow.h"

#include "ChartFileReader.h"
#include "FileErrors.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>

namespace qvt {

namespace {

constexpr int FileNotFound = 2;
constexpr int FileAccessDenied = 5;

// Whether the bytes at the read position (past the part being loaded) end a
// line, or there are none: then the last line read is whole.
// The first row's day number of the companion CSV beside a measurement log
// (jrt1.txt and jrt1.csv, or their dated copies), -1 without one. A plain
// file only, never through a link, and only its start is read.
double companionStart(const QFileInfo &log)
{
    if (log.suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) != 0)
        return -1;
    const QFileInfo csv(log.dir().filePath(log.completeBaseName() + QStringLiteral(".csv")));
    if (csv.isSymLink() || !csv.isFile())
        return -1;
    QFile f(csv.filePath());
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return companionFirstX(f.read(16 * 1024));
}

bool lineEndsAt(QFile &file)
{
    char next[2];
    const qint64 n = file.read(next, 2);
    if (n <= 0)
        return true;
    return next[0] == '\n' || (n == 2 && next[0] == '\r' && next[1] == '\n');
}

} // namespace

struct ChartFileLoader::Flow : BatchFlow<ChartFileLoader::MaxBatchesInFlight>
{
};

ChartFileLoader::ChartFileLoader(QObject *parent)
    : QObject(parent)
{
}

ChartFileLoader::~ChartFileLoader()
{
    cancel();
}

bool ChartFileLoader::start(const QString &path, const QLocale &locale)
{
    if (m_running)
        return false;
    joinWorker();
    m_flow = std::make_shared<Flow>();
    const quint64 generation = ++m_generation;
    try {
        m_worker = std::thread(&ChartFileLoader::run, this, path, locale, m_flow, generation);
    } catch (const std::system_error &) {
        return false;
    }
    m_running = true;
    return true;
}

void ChartFileLoader::cancel()
{
    if (m_flow)
        m_flow->cancel();
    ++m_generation; // drops whatever the worker has already posted
    joinWorker();
    m_running = false;
}

void ChartFileLoader::joinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}

// Worker thread. Everything it hands on goes through queued calls on this
// object, which check that the load is still the current one.
void ChartFileLoader::run(QString path, QLocale locale, std::shared_ptr<Flow> flow, quint64 generation)
{
    std::atomic_bool *const cancelled = &flow->cancelled;
    // False when cancelled while waiting for the window to take earlier batches.
    auto post = [this, generation, flow](QVector<QPointF> series1, QVector<QPointF> series2) {
        if (!flow->waitForRoom())
            return false;
        QMetaObject::invokeMethod(
            this,
            [this, generation, flow, s1 = std::move(series1), s2 = std::move(series2)] {
                flow->batchTaken();
                if (generation == m_generation)
                    emit pointsReady(s1, s2);
            },
            Qt::QueuedConnection);
        return true;
    };
    auto finish = [this, generation](int dataLines, QString message) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, dataLines, message] {
                if (generation != m_generation)
                    return;
                joinWorker();
                m_running = false;
                emit finished(dataLines, message);
            },
            Qt::QueuedConnection);
    };

    ChartFileParser parser(locale);
    try {
        if (path.isEmpty()) {
            finish(0, fileErrorText(FileNotFound));
            return;
        }
        // Only plain files: a directory cannot be read as text, and a pipe or
        // device could block the open or never end.
        const QFileInfo info(path);
        if (info.exists() && !info.isFile()) {
            finish(0, fileErrorText(FileAccessDenied));
            return;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            finish(0, fileErrorText(fileErrorCode(file)));
            return;
        }
        parser.setCompanionStart(companionStart(info));

        // Only what the file held when the load started: a log still being
        // written must not pull the load along for ever.
        const qint64 limit = file.size();
        qint64 total = 0;
        QByteArray buffer(ChunkBytes, Qt::Uninitialized);
        QElapsedTimer sinceBatch;
        sinceBatch.start();
        while (!parser.isDone()) {
            if (cancelled->load(std::memory_order_relaxed))
                return;
            const qint64 want = std::min<qint64>(buffer.size(), limit - total);
            const qint64 n = want > 0 ? file.read(buffer.data(), want) : 0;
            if (n < 0) {
                parser.fail(fileErrorText(fileErrorCode(file)));
                break;
            }
            if (n == 0) {
                if (total >= limit && !lineEndsAt(file)) // the file grew on from mid-line
                    parser.dropPartialLine();
                parser.finish();
                break;
            }
            total += n;
            parser.feed(QByteArrayView(buffer.constData(), n));
            if (parser.pendingPoints() >= BatchPoints
                || (parser.pendingPoints() > 0 && sinceBatch.elapsed() >= BatchIntervalMs)) {
                if (!post(parser.takeSeries1(), parser.takeSeries2()))
                    return;
                sinceBatch.restart();
            }
        }
        file.close();
        if (cancelled->load())
            return;
        if (parser.pendingPoints() > 0 && !post(parser.takeSeries1(), parser.takeSeries2()))
            return;
        finish(parser.dataLines(), parser.errorMessage());
    } catch (const std::bad_alloc &) {
        finish(parser.dataLines(), QStringLiteral("Out of memory"));
    } catch (const std::exception &e) {
        finish(parser.dataLines(), QString::fromLocal8Bit(e.what()));
    }
}

} // namespace qvt
