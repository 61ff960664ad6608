// The conversions of typed text: any text either converts or is refused with
// the operator's message; nothing else comes out (no infinity, no crash).

#include "Conversions.h"
#include "UserError.h"

#include <QLocale>
#include <QRegularExpression>
#include <QString>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// With the C locale, a plain decimal text must read as the C library reads it:
// the same double, or refused where the library overflows.
void compareWithStrtod(const QString &text)
{
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(
        QStringLiteral(" *[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)? *")));
    if (!plain.match(text).hasMatch())
        return;
    const QByteArray c = text.trimmed().toLatin1();
    errno = 0;
    char *end = nullptr;
    const double expected = std::strtod(c.constData(), &end);
    const bool overflow = errno == ERANGE && std::isinf(expected);
    try {
        const double v = qvt::textToFloat(text, QLocale::c());
        if (overflow || (v != expected && !(v == 0.0 && expected == 0.0)))
            std::abort();
    } catch (const qvt::UserError &) {
        if (!overflow)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QLocale locales[] = {QLocale::c(), QLocale(QLocale::Polish, QLocale::Poland),
                                      QLocale(QLocale::German, QLocale::Germany),
                                      QLocale(QLocale::English, QLocale::UnitedStates)};
    if (size == 0)
        return 0;
    const QLocale &locale = locales[data[0] % 4];
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] % 4 == 0)
        compareWithStrtod(text);
    try {
        if (!std::isfinite(qvt::textToFloat(text, locale)))
            std::abort();
    } catch (const qvt::UserError &) {
    }
    for (int scale : {10, 100}) {
        try {
            const qint64 v = qvt::textToScaledInteger(text, scale, locale);
            if (v > qvt::ScaledIntegerLimit || v < -qvt::ScaledIntegerLimit)
                std::abort();
        } catch (const qvt::UserError &) {
        }
    }
    try {
        (void)qvt::textToInt(text);
    } catch (const qvt::UserError &) {
    }
    try {
        const double t = qvt::textToTime(text, locale);
        if (!std::isfinite(t) || t < 0.0)
            std::abort();
    } catch (const qvt::UserError &) {
    }
    return 0;
}
