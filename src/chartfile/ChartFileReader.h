#pragma once

#include "CompanionCsvRows.h"

#include <QByteArrayView>
#include <QLocale>
#include <QPointF>
#include <QString>
#include <QVector>

#include <array>
#include <vector>

namespace qvt {

// Reading rules of a chart file (normally a measurement log "jrt1.txt"):
// - a line ends at LF or CR LF, a Ctrl-Z ends the file; only the first
//   ChartFileParser::LineWindow characters of a line are looked at;
// - lines 1 and 2 are skipped, every further line is a data line; but when
//   line 1 has the measurement log's own shape (eleven TAB-separated fields,
//   a time, then the raw dew point and humidity as integers) there is no
//   header: every line is a data line, and values are hundredths, plotted / 100;
// - a data line whose field after the first TAB is a time of day: that is
//   the time, the next field value 1, the one after value 2;
// - any other line by fixed positions (counted from 1): the column marker p is
//   the first TAB among positions 2-5, else 6; time at p+1..p+8, value 1 at
//   p+10..p+14, value 2 at p+15..p+19;
// - x = time of day (fraction of a day) + day counter; the counter goes up by
//   one when a line's time falls behind the previous x;
// - value 1 feeds series 1, value 2 series 2, as written (not scaled) except in
//   our own log; a value of 0 adds no point, except a field of our own log
//   that holds the number 0;
// - a time that does not convert ends the load with its message;
// - the program's own companion log "jrt1.csv" (and its dated copies),
//   told by its header line, loads with its real dates: the dew point to
//   series 1, the relative humidity to series 2, in their units;
// - the measurement log whose companion CSV lies beside it (same name, .csv)
//   and begins at its first line's time takes its dates from there.

// The number at the start of a value field: spaces, an optional sign, digits
// with an optional "." and fraction, an optional exponent; read up to the
// first character that does not belong to it. Gives 0 when the field does not
// start with a number or the number is out of the double range.
double chartFileNumber(QByteArrayView field);

struct ChartFileResult
{
    QVector<QPointF> series1;
    QVector<QPointF> series2;
    int dataLines = 0;     // data lines read, the failing one included
    bool ownLog = false;   // read as the measurement log's own shape
    bool companionCsv = false; // read as the companion log jrt1.csv
    QString errorMessage;  // empty when the whole file was read
};

// Incremental reader: feed the file's bytes in chunks of any size, then call
// finish(). Points collect until taken, so a caller can hand them on in batches.
class ChartFileParser
{
public:
    static constexpr int LineWindow = 105;

    explicit ChartFileParser(const QLocale &locale = QLocale());

    // Returns false once the load has ended (a Ctrl-Z or a failed line);
    // later bytes are ignored.
    bool feed(QByteArrayView bytes);
    // The end of the file: reads a last line that has no line end.
    void finish();
    // Ends the load with an error of the file itself (a read error).
    void fail(const QString &message);

    // The chart day number of the first row of the log's companion CSV: the
    // measurement log then loads on its real dates, when its first line falls
    // within a few minutes of that row (the same run). Before the first feed.
    void setCompanionStart(double x) { m_companionStart = x; }

    // The file ended mid-line where the reading stopped (it is still being
    // written): the unfinished line is not read.
    void dropPartialLine();

    bool isDone() const { return m_done; }
    bool isOwnLog() const { return m_ownLog; }
    bool isCompanionCsv() const { return m_csv; }
    int dataLines() const { return m_dataLines; }
    const QString &errorMessage() const { return m_error; }

    qsizetype pendingPoints() const
    {
        return qsizetype(m_series1.points.size() + m_series2.points.size());
    }
    // Room for this many points per series before the first batch is taken.
    void reservePoints(qsizetype perSeries);
    QVector<QPointF> takeSeries1();
    QVector<QPointF> takeSeries2();

private:
    void appendPartial(const char *data, qsizetype size);
    void endLine(const char *data, qsizetype size);
    void handleLine(const char *data, qsizetype size);
    bool tryTimeOfDay(const char *begin, const char *end, double *t, QString *message) const;
    bool isOwnLogLine(const char *data, qsizetype size) const;
    void handleCsvLine(const char *data, qsizetype size);

    QLocale m_locale;
    bool m_fastTime = false;

    // The start of a line that runs over a chunk boundary; one byte beyond the
    // window so that a CR just before the LF can still be told apart.
    std::array<char, LineWindow + 1> m_partial{};
    int m_partialSize = 0;
    bool m_partialPending = false;

    qint64 m_lines = 0;
    int m_dataLines = 0;
    bool m_ownLog = false;
    bool m_csv = false;
    CompanionCsvColumns m_csvColumns;
    int m_day = 0;
    double m_previousX = 0.0;
    double m_companionStart = -1.0;
    double m_startDay = 0.0;
    bool m_done = false;
    QString m_error;

    // Points collect in a buffer that stays warm from batch to batch and are
    // copied out in one go: appending one by one to a fresh QVector costs
    // more than reading the line.
    //
    // The vectors handed out are kept too and filled again once every taker
    // has let go of them: a batch's worth of fresh memory each time is fresh
    // pages from the system, and handing them back from the thread that
    // builds the chart costs the system more again.
    struct PointBuffer
    {
        std::vector<QPointF> points;
        std::array<QVector<QPointF>, 6> handedOut;

        void add(double x, double y) { points.emplace_back(x, y); }
        QVector<QPointF> take();
    };
    PointBuffer m_series1;
    PointBuffer m_series2;
};

// The whole file in one go.
ChartFileResult readChartFile(QByteArrayView bytes, const QLocale &locale = QLocale());

} // namespace qvt
