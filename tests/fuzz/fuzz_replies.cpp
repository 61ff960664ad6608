// The reply decoders on any bytes the line may bring: telemetry, settings,
// version and logger record, as the channel hands them over (a 512-byte
// buffer, zeros after what arrived), and the texts made from them.

#include "Discovery.h"
#include "InstrumentSettings.h"
#include "LoggerRecord.h"
#include "Telemetry.h"

#include <QLocale>
#include <QTime>
#include <array>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QLocale locales[] = {QLocale::c(), QLocale(QLocale::Polish, QLocale::Poland)};
    std::array<std::uint8_t, 512> rx{};
    std::memcpy(rx.data(), data, std::min(size, rx.size()));
    const QLocale &locale = locales[size % 2];

    const qvt::Telemetry t = qvt::decodeTelemetry(rx.data());
    const qvt::DisplayTexts texts = qvt::displayTexts(t, locale);
    (void)qvt::logLine(1, QTime(12, 0), t, texts, locale);
    (void)qvt::chartValues(t);

    const qvt::InstrumentSettings s = qvt::decodeSettingsReply(rx.data());
    // What was read is what a save writes back.
    const auto frame = qvt::encodeSettingsFrame(s);
    (void)frame;

    (void)qvt::decodeVersion(rx.data());
    (void)qvt::isIdentityReply(QByteArray(reinterpret_cast<const char *>(data), qsizetype(std::min<std::size_t>(size, 512))));

    const qvt::LoggerRecord r = qvt::decodeLoggerRecord(rx.data());
    const qvt::LoggerTimestamp time = qvt::decodeTimestamp(quint16(rx[7] << 8 | rx[8]), quint16(rx[5] << 8 | rx[6]));
    (void)qvt::recordTexts(r, time);
    (void)qvt::dumpLine(int(rx[0]), r, time);
    return 0;
}
