#include "ChartFileReader.h"

#include "Conversions.h"
#include "UserError.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace qvt {

namespace {

constexpr char CtrlZ = 0x1A;

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

const char *findByte(const char *begin, const char *end, char c)
{
    if (begin == end) // memchr must not see the null pointer of an empty view
        return end;
    const void *hit = std::memchr(begin, c, size_t(end - begin));
    return hit ? static_cast<const char *>(hit) : end;
}

// Files are single-byte text; a field that happens to be valid UTF-8 is read as such.
QString fieldText(const char *begin, const char *end)
{
    const QByteArrayView bytes(begin, end - begin);
    bool ascii = true;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (!ascii) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(bytes);
        if (!utf8.hasError())
            return text;
    }
    return QString::fromLatin1(bytes);
}

// "hh:mm:ss" or "h:mm:ss" in plain ASCII digits; -1 when the text is anything else.
double plainTimeOfDay(const char *b, qsizetype size)
{
    int h;
    if (size == 8 && isDigit(b[0]) && isDigit(b[1]) && b[2] == ':') {
        h = (b[0] - '0') * 10 + (b[1] - '0');
        b += 3;
    } else if (size == 7 && isDigit(b[0]) && b[1] == ':') {
        h = b[0] - '0';
        b += 2;
    } else {
        return -1;
    }
    if (!(isDigit(b[0]) && isDigit(b[1]) && b[2] == ':' && isDigit(b[3]) && isDigit(b[4])))
        return -1;
    const int m = (b[0] - '0') * 10 + (b[1] - '0');
    const int s = (b[3] - '0') * 10 + (b[4] - '0');
    if (h >= 24 || m >= 60 || s >= 60)
        return -1;
    return double((h * 3600 + m * 60 + s) * 1000) / 86400000.0;
}

} // namespace

namespace {

// The number starting at p (see chartFileNumber); *stop is where it ends.
inline double leadingNumber(const char *p, const char *const end, const char **stop)
{
    while (p < end && *p == ' ')
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const char *const mantissa = p;
    quint64 whole = 0;
    while (p < end && isDigit(*p)) {
        whole = whole * 10 + quint64(*p - '0');
        ++p;
    }
    int digits = int(p - mantissa);
    bool plainInteger = digits <= 18; // exact in 64 bits
    if (p < end && *p == '.') {
        const char *q = p + 1;
        while (q < end && isDigit(*q))
            ++q;
        digits += int(q - p - 1);
        p = q;
        plainInteger = false;
    }
    if (digits == 0) {
        *stop = mantissa;
        return 0.0;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char *q = p + 1;
        if (q < end && (*q == '+' || *q == '-'))
            ++q;
        if (q < end && isDigit(*q)) {
            while (q < end && isDigit(*q))
                ++q;
            p = q;
            plainInteger = false;
        }
    }
    *stop = p;
    double value;
    if (plainInteger) {
        value = double(whole);
    } else {
        const auto [ptr, ec] = std::from_chars(mantissa, p, value, std::chars_format::general);
        if (ec != std::errc() || ptr != p || !std::isfinite(value))
            return 0.0;
    }
    return negative ? -value : value;
}

inline const char *nextTab(const char *p, const char *end)
{
    while (p < end && *p != '\t')
        ++p;
    return p;
}

} // namespace

double chartFileNumber(QByteArrayView field)
{
    const char *stop;
    return leadingNumber(field.data(), field.data() + field.size(), &stop);
}

ChartFileParser::ChartFileParser(const QLocale &locale)
    : m_locale(locale)
{
    // The shortcut for plain times must give exactly what the full conversion
    // gives under this locale; otherwise every time takes the full road.
    static const char *const samples[] = {"00:00:00", "00:00:01", "12:34:56", "23:59:59",
                                          "7:08:09", "19:00:00"};
    m_fastTime = true;
    for (const char *sample : samples) {
        const qsizetype size = qsizetype(std::strlen(sample));
        try {
            if (textToTime(QString::fromLatin1(sample, size), m_locale)
                != plainTimeOfDay(sample, size)) {
                m_fastTime = false;
            }
        } catch (...) {
            m_fastTime = false;
        }
    }
}

QVector<QPointF> ChartFileParser::PointBuffer::take()
{
    // A vector no taker holds any more (the count of its holders is back to
    // one: this one), else a new one in the place of one still held.
    QVector<QPointF> *slot = nullptr;
    for (QVector<QPointF> &v : handedOut) {
        if (v.isDetached() && v.capacity() >= qsizetype(points.size())) {
            slot = &v;
            break;
        }
    }
    if (!slot) {
        for (QVector<QPointF> &v : handedOut) {
            if (v.isDetached() || v.capacity() == 0) {
                slot = &v;
                break;
            }
        }
    }
    if (!slot) // all held: a batch of its own
        slot = &handedOut[0];
    if (!slot->isDetached())
        *slot = QVector<QPointF>();
    slot->resize(qsizetype(points.size()));
    std::copy(points.begin(), points.end(), slot->begin());
    points.clear();
    return *slot;
}

void ChartFileParser::reservePoints(qsizetype perSeries)
{
    m_series1.points.reserve(size_t(perSeries));
    m_series2.points.reserve(size_t(perSeries));
}

QVector<QPointF> ChartFileParser::takeSeries1()
{
    return m_series1.take();
}

QVector<QPointF> ChartFileParser::takeSeries2()
{
    return m_series2.take();
}

void ChartFileParser::fail(const QString &message)
{
    if (m_done)
        return;
    m_error = message;
    m_done = true;
}

bool ChartFileParser::feed(QByteArrayView bytes)
{
    if (m_done)
        return false;
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    const char *const eof = findByte(p, end, CtrlZ);
    const bool endsHere = eof != end;
    end = eof;

    while (p < end) {
        const char *const lf = findByte(p, end, '\n');
        if (lf == end) {
            appendPartial(p, end - p);
            break;
        }
        if (m_partialPending) {
            appendPartial(p, lf - p);
            m_partialPending = false;
            endLine(m_partial.data(), m_partialSize);
            m_partialSize = 0;
        } else {
            endLine(p, lf - p);
        }
        if (m_done)
            return false;
        p = lf + 1;
    }
    if (endsHere)
        finish();
    return !m_done;
}

void ChartFileParser::finish()
{
    if (m_done)
        return;
    if (m_partialPending) {
        // A line cut off by the end of the file: a CR at its end stays part of it.
        const int size = std::min(m_partialSize, LineWindow);
        m_partialPending = false;
        m_partialSize = 0;
        handleLine(m_partial.data(), size);
    }
    m_done = true;
}

void ChartFileParser::appendPartial(const char *data, qsizetype size)
{
    m_partialPending = true;
    const qsizetype room = qsizetype(m_partial.size()) - m_partialSize;
    const qsizetype n = std::min(room, size);
    if (n > 0) {
        std::memcpy(m_partial.data() + m_partialSize, data, size_t(n));
        m_partialSize += int(n);
    }
}

// data..data+size is the line without its LF; it may hold more than the window.
void ChartFileParser::endLine(const char *data, qsizetype size)
{
    if (size > 0 && size <= LineWindow + 1 && data[size - 1] == '\r')
        --size;
    handleLine(data, std::min<qsizetype>(size, LineWindow));
}

bool ChartFileParser::tryTimeOfDay(const char *begin, const char *end, double *t, QString *message) const
{
    if (m_fastTime) {
        const double fast = plainTimeOfDay(begin, end - begin);
        if (fast >= 0) {
            *t = fast;
            return true;
        }
    }
    try {
        *t = textToTime(fieldText(begin, end), m_locale);
        return true;
    } catch (const UserError &e) {
        if (message)
            *message = e.message();
    } catch (const std::exception &e) {
        if (message)
            *message = QString::fromLocal8Bit(e.what());
    }
    return false;
}

namespace {

// A signed decimal integer filling the whole field.
bool isInteger(const char *begin, const char *end)
{
    if (begin < end && *begin == '-')
        ++begin;
    if (begin == end)
        return false;
    for (; begin < end; ++begin)
        if (!isDigit(*begin))
            return false;
    return true;
}

} // namespace

// The measurement log's own line: eleven TAB-separated fields, a time of day in
// the second, the raw dew point and humidity (whole hundredths) in the next two.
bool ChartFileParser::isOwnLogLine(const char *data, qsizetype size) const
{
    const char *const end = data + size;
    const char *fields[12];
    int count = 0;
    const char *p = data;
    for (;;) {
        if (count == 11)
            return false;
        fields[count++] = p;
        p = nextTab(p, end);
        if (p == end)
            break;
        ++p;
    }
    if (count != 11)
        return false;
    fields[11] = end + 1;
    double t;
    return tryTimeOfDay(fields[1], fields[2] - 1, &t, nullptr) && isInteger(fields[2], fields[3] - 1)
           && isInteger(fields[3], fields[4] - 1);
}

void ChartFileParser::handleLine(const char *data, qsizetype size)
{
    ++m_lines;
    if (m_csv) {
        handleCsvLine(data, size);
        return;
    }
    if (m_lines == 1) {
        // The folder's event record sits beside the logs and is easily chosen
        // by mistake: say what it is rather than fail on its first time.
        QByteArrayView first(data, size);
        if (first.startsWith("\xEF\xBB\xBF"))
            first = first.sliced(3);
        if (first.startsWith("time,event,serial,details")) {
            fail(QCoreApplication::translate("qvt::ChartFile",
                                             "To jest zapis zdarzeń (events.csv), a nie plik pomiarów; "
                                             "wybierz jrt1.txt lub jrt1.csv"));
            return;
        }
        m_csvColumns = companionCsvColumns(QByteArrayView(data, size), size >= LineWindow);
        if (m_csvColumns.isCompanionLog()) {
            m_csv = true;
            return;
        }
        // A log of our own has no header: its first line is already a reading.
        m_ownLog = isOwnLogLine(data, size);
        if (!m_ownLog)
            return;
    } else if (m_lines == 2 && !m_ownLog) {
        return;
    }
    if (m_dataLines < std::numeric_limits<int>::max())
        ++m_dataLines;

    const char *const end = data + size;
    const char *const tab = nextTab(data, end);
    double t = 0, y1 = 0, y2 = 0;
    bool byFields = false, have1 = false, have2 = false;
    QString fieldsError;
    if (tab != end) {
        // The log's shape: the field after the first TAB is a time. Counters of
        // any width load so.
        const char *const timeBegin = tab + 1;
        const char *timeEnd;
        if (m_fastTime && end - timeBegin >= 9 && timeBegin[8] == '\t'
            && (t = plainTimeOfDay(timeBegin, 8)) >= 0) {
            timeEnd = timeBegin + 8;
            byFields = true;
        } else {
            timeEnd = nextTab(timeBegin, end);
            byFields = tryTimeOfDay(timeBegin, timeEnd, &t, &fieldsError);
        }
        if (byFields) {
            // A number never holds a TAB, so each value is read straight from the
            // line and only a field with more than a number needs a search for its end.
            const char *p = timeEnd == end ? end : timeEnd + 1;
            const char *start = p;
            y1 = leadingNumber(p, end, &p);
            have1 = p != start;
            p = nextTab(p, end);
            p = p == end ? end : p + 1;
            start = p;
            y2 = leadingNumber(p, end, &p);
            have2 = p != start;
        }
    }
    if (!byFields) {
        // Fixed positions after the column marker: the first TAB among
        // characters 2 to 5, else character 6 whatever it holds.
        qsizetype marker = 5;
        for (qsizetype i = 1; i <= 4 && i < size; ++i) {
            if (data[i] == '\t') {
                marker = i;
                break;
            }
        }
        auto at = [&](qsizetype pos) { return data + std::min(pos, size); };
        QString fixedError;
        if (!tryTimeOfDay(at(marker + 1), at(marker + 9), &t, &fixedError)) {
            // The field after the TAB names the fault more plainly than a cut.
            fail(fieldsError.isEmpty() ? fixedError : fieldsError);
            return;
        }
        const char *stop;
        y1 = leadingNumber(at(marker + 10), at(marker + 15), &stop);
        y2 = leadingNumber(at(marker + 15), at(marker + 20), &stop);
    }

    if (m_dataLines == 1 && m_ownLog && m_companionStart >= 0) {
        // Same run when the companion's first row is within a few minutes of
        // this line, across midnight too; otherwise the days stay counted from 0.
        const double day = std::round(m_companionStart - t);
        if (std::abs(m_companionStart - t - day) < 5.0 / 1440.0)
            m_startDay = day;
    }
    if (m_previousX > 0 && t + m_day + m_startDay < m_previousX)
        ++m_day;
    const double x = t + m_day + m_startDay;
    m_previousX = x;
    if (m_ownLog) {
        // Hundredths to units; a reading of 0.00 is a reading, not an empty field.
        if (byFields ? have1 : y1 != 0)
            m_series1.add(x, y1 / 100.0);
        if (byFields ? have2 : y2 != 0)
            m_series2.add(x, y2 / 100.0);
        return;
    }
    if (y1 != 0)
        m_series1.add(x, y1);
    if (y2 != 0)
        m_series2.add(x, y2);
}

// Real dates: no day counter, and the rows may step back with the clock.
void ChartFileParser::handleCsvLine(const char *data, qsizetype size)
{
    if (size == 0)
        return;
    if (m_dataLines < std::numeric_limits<int>::max())
        ++m_dataLines;
    CompanionCsvRow row;
    QString error;
    if (!readCompanionCsvRow(QByteArrayView(data, size), m_csvColumns, &row, &error)) {
        fail(error);
        return;
    }
    if (row.has[0])
        m_series1.add(row.x, row.series[0]);
    if (row.hasHumidity)
        m_series2.add(row.x, row.humidity);
}

void ChartFileParser::dropPartialLine()
{
    m_partialPending = false;
    m_partialSize = 0;
}

ChartFileResult readChartFile(QByteArrayView bytes, const QLocale &locale)
{
    ChartFileParser parser(locale);
    // Room for a point per 16 bytes: pages never written are never touched.
    parser.reservePoints(bytes.size() / 16 + 1);
    parser.feed(bytes);
    parser.finish();
    ChartFileResult result;
    result.series1 = parser.takeSeries1();
    result.series2 = parser.takeSeries2();
    result.dataLines = parser.dataLines();
    result.ownLog = parser.isOwnLog();
    result.companionCsv = parser.isCompanionCsv();
    result.errorMessage = parser.errorMessage();
    return result;
}

} // namespace qvt
