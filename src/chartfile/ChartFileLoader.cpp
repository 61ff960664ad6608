#include "ChartFileLoader.h"

#include "ChartFileReader.h"
#include "FileErrors.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <new>
#include <system_error>

namespace qvt {

namespace {

constexpr int FileNotFound = 2;
constexpr int FileAccessDenied = 5;

} // namespace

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
    m_cancelled = std::make_shared<std::atomic_bool>(false);
    const quint64 generation = ++m_generation;
    try {
        m_worker = std::thread(&ChartFileLoader::run, this, path, locale, m_cancelled, generation);
    } catch (const std::system_error &) {
        return false;
    }
    m_running = true;
    return true;
}

void ChartFileLoader::cancel()
{
    if (m_cancelled)
        m_cancelled->store(true);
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
void ChartFileLoader::run(QString path, QLocale locale,
                          std::shared_ptr<std::atomic_bool> cancelled, quint64 generation)
{
    auto post = [this, generation](QVector<QPointF> series1, QVector<QPointF> series2) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, s1 = std::move(series1), s2 = std::move(series2)] {
                if (generation == m_generation)
                    emit pointsReady(s1, s2);
            },
            Qt::QueuedConnection);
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

        QByteArray buffer(ChunkBytes, Qt::Uninitialized);
        QElapsedTimer sinceBatch;
        sinceBatch.start();
        while (!parser.isDone()) {
            if (cancelled->load(std::memory_order_relaxed))
                return;
            const qint64 n = file.read(buffer.data(), buffer.size());
            if (n < 0) {
                parser.fail(fileErrorText(fileErrorCode(file)));
                break;
            }
            if (n == 0) {
                parser.finish();
                break;
            }
            parser.feed(QByteArrayView(buffer.constData(), n));
            if (parser.pendingPoints() >= BatchPoints
                || (parser.pendingPoints() > 0 && sinceBatch.elapsed() >= BatchIntervalMs)) {
                post(parser.takeSeries1(), parser.takeSeries2());
                sinceBatch.restart();
            }
        }
        file.close();
        if (cancelled->load())
            return;
        if (parser.pendingPoints() > 0)
            post(parser.takeSeries1(), parser.takeSeries2());
        finish(parser.dataLines(), parser.errorMessage());
    } catch (const std::bad_alloc &) {
        finish(parser.dataLines(), QStringLiteral("Out of memory"));
    } catch (const std::exception &e) {
        finish(parser.dataLines(), QString::fromLocal8Bit(e.what()));
    }
}

} // namespace qvt
