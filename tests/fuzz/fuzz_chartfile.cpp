// The chart-file reader on any bytes: a file the operator picks may hold
// anything. Read whole or fed in pieces, a file gives the same points.

#include "ChartFileReader.h"

#include <QLocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool same(const QVector<QPointF> &a, const QVector<QPointF> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const double ax = a[i].x(), ay = a[i].y(), bx = b[i].x(), by = b[i].y();
        if (std::memcmp(&ax, &bx, sizeof ax) != 0 || std::memcmp(&ay, &by, sizeof ay) != 0)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QLocale locales[] = {QLocale::c(), QLocale(QLocale::Polish, QLocale::Poland)};
    if (size == 0)
        return 0;
    // The first byte picks the locale and the size of the pieces.
    const QLocale &locale = locales[data[0] & 1];
    const qsizetype piece = (data[0] >> 1) + 1;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qvt::ChartFileResult whole = qvt::readChartFile(bytes, locale);

    qvt::ChartFileParser parser(locale);
    QVector<QPointF> s1, s2;
    for (qsizetype at = 0; at < bytes.size() && parser.feed(bytes.sliced(at, std::min(piece, bytes.size() - at)));
         at += piece) {
        s1 += parser.takeSeries1();
        s2 += parser.takeSeries2();
    }
    parser.finish();
    s1 += parser.takeSeries1();
    s2 += parser.takeSeries2();
    if (!same(s1, whole.series1) || !same(s2, whole.series2) || parser.dataLines() != whole.dataLines
        || parser.errorMessage() != whole.errorMessage)
        std::abort();
    return 0;
}
