#pragma once

#include "LogFileLayer.h"
#include "LogTexts.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <deque>
#include <memory>
#include <optional>

namespace qvt {

// What became of the lines after a call.
struct LogStatus
{
    LogFault fault = LogFault::None; // of this call; None when all went well
    int osError = 0;                 // system error number behind the fault
    QString cause;                   // the fault as the operator reads it; empty when none
    bool remade = false;             // the file was missing and was made again in this call
    // Something other than a regular file took the file's place: what it is
    // (naming it); the lines go on in a new file beside it (the log's path now).
    QString replaced;
    std::size_t kept = 0;            // lines in memory, not yet in the file
    std::size_t dropped = 0;         // lines given up since the start, memory being full

    bool ok() const { return fault == LogFault::None; }
};

// A text file that keeps every line handed to it. Bound to one absolute path
// and kept open between lines. Each line goes to the file with a single write; a line the file does not
// take is kept in memory, with those after it, and written first, in order,
// at the next call. The file is never left with a partial line. A file that
// was deleted or renamed is made again at the same path (header first).
// One thread only.
class LineLog
{
public:
    static constexpr std::size_t DefaultCapacity = 604800; // 7 days of 1 s lines

    // header: written first into every new or empty file, when not empty
    // (with its line end). capacity: lines kept in memory at most.
    explicit LineLog(QString absolutePath, QByteArray header = {},
                     std::shared_ptr<LogFileLayer> files = systemLogFiles(),
                     std::size_t capacity = DefaultCapacity);
    ~LineLog();
    LineLog(const LineLog &) = delete;
    LineLog &operator=(const LineLog &) = delete;

    // Makes the file empty (an existing one is emptied), with its header.
    LogStatus create();

    // Keeps the line (with its line end) after any kept ones and writes them all.
    LogStatus append(const QByteArray &line);

    // Tries again to write the kept lines.
    LogStatus flush();

    bool hasUnwritten() const { return !m_lines.empty(); }
    std::size_t kept() const { return m_lines.size(); }
    std::size_t dropped() const { return m_dropped; }

    // Writes the header and the kept lines into a file the operator chose (an
    // existing one is emptied), by the same rules; a file it made and could
    // not fill is removed again. Once all are there they are
    // no longer kept; on failure all stay kept. Choosing the log's own file
    // appends to it, as flush() does.
    LogStatus saveKeptTo(const QString &absolutePath);

    // Gives up the kept lines; returns how many.
    std::size_t discardKept();

    const QString &path() const { return m_path; }
    const QByteArray &header() const { return m_header; }

private:
    // The kept lines, packed: a week of them as separate arrays would cost
    // twice the memory.
    class Lines
    {
    public:
        void push(const QByteArray &line);
        QByteArray at(std::size_t offset, std::size_t index) const;
        std::size_t length(std::size_t index) const { return m_lengths[index]; }
        void popFront();
        void clear();
        bool empty() const { return m_lengths.empty(); }
        std::size_t size() const { return m_lengths.size(); }

    private:
        std::deque<char> m_bytes;
        std::deque<quint32> m_lengths;
    };

    struct PendingCut
    {
        LogFileLayer::Identity id;
        qint64 goodLength = 0;
    };

    LogStatus status(LogFault fault = LogFault::None, int osError = 0) const;
    LogStatus failed(int fd, LogFault fault, int osError);
    // One single write of the whole line at *good; a short one is cut back.
    bool writeLine(int fd, const LogFileLayer::Identity &id, const QByteArray &line, qint64 *good,
                   std::optional<PendingCut> *cut, LogFault *fault, int *osError);
    int openForLines(const QString &path, bool *remade, int *osError, LogFault *fault);
    // A new regular file beside an entry that is not one: "jrt1.20261213-190836.txt".
    int openBeside(int *osError);
    QString folderOf(const QString &path) const;
    void closeFile();

    QString m_path;
    QByteArray m_header;
    std::shared_ptr<LogFileLayer> m_files;
    std::size_t m_capacity;
    Lines m_lines;
    std::size_t m_dropped = 0;
    std::optional<PendingCut> m_cut; // a short write left bytes the truncate could not remove
    int m_fd = -1;                   // the file, open between lines
    LogFileLayer::Identity m_id;     // of m_fd, to compare with what the path names
    qint64 m_size = 0;               // of m_fd, counted as lines go in
    QString m_notRegular;            // what stood at the path when it was last not a regular file
};

} // namespace qvt

Q_DECLARE_METATYPE(qvt::LogStatus)
