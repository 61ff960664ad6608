#include "InstrumentSettings.h"

#include "Channel.h"

#include "BigEndian.h"

#include <algorithm>

namespace qvt {

namespace {

std::int16_t word(const std::uint8_t *p, int offset)
{
    return readS16(p + offset);
}

void putWord(std::array<std::uint8_t, 51> &f, int offset, std::int16_t value)
{
    const auto u = std::uint16_t(value);
    f[offset] = std::uint8_t(u >> 8);
    f[offset + 1] = std::uint8_t(u & 0xFF);
}

} // namespace

InstrumentSettings decodeSettingsReply(const std::uint8_t *r)
{
    InstrumentSettings s;
    s.DisplayUnit = r[0];
    s.TempSystemUnit = r[1];
    s.Alarm1Mode = r[2];
    s.Alarm2Mode = r[3];
    s.Alarm1UpThreshold = word(r, 6);
    s.Alarm1UpTag = r[8];
    s.Alarm1DownThreshold = word(r, 9);
    s.Alarm1DownTag = r[11];
    s.Alarm2UpThreshold = word(r, 12);
    s.Alarm2DownThreshold = word(r, 15);
    s.Output1Mode = r[18];
    s.Output2Mode = r[19];
    s.Output1Min = word(r, 22);
    s.Output1MinTag = r[24];
    s.Output1Max = word(r, 25);
    s.Output1MaxTag = r[27];
    s.Output2Min = word(r, 28);
    s.Output2Max = word(r, 31);
    s.CleaningInterval = word(r, 34);
    s.Buzzer = r[40];
    s.LoggerMode = r[41];
    s.RecordInterval = r[42];
    s.RecordWhenAl1 = r[43];
    s.RecordWhenAl2 = r[44];
    s.ManualTemp = word(r, 45);
    s.Pressure = word(r, 47);
    return s;
}

std::array<std::uint8_t, 51> encodeSettingsFrame(const InstrumentSettings &s)
{
    std::array<std::uint8_t, 51> f{};
    f[0] = '0';
    f[1] = '1';
    f[2] = 'm';
    f[3] = std::uint8_t(s.DisplayUnit + 30);
    f[4] = std::uint8_t(s.TempSystemUnit + 30);
    f[5] = s.Alarm1Mode;
    f[6] = s.Alarm2Mode;
    f[7] = s.DisplayUnit;
    f[8] = s.TempSystemUnit;
    putWord(f, 9, s.Alarm1UpThreshold);
    f[11] = s.Alarm1UpTag;
    putWord(f, 12, s.Alarm1DownThreshold);
    f[14] = s.Alarm1DownTag;
    putWord(f, 15, s.Alarm2UpThreshold);
    f[17] = 'k';
    putWord(f, 18, s.Alarm2DownThreshold);
    f[20] = 'k';
    f[21] = s.Output1Mode;
    f[22] = s.Output2Mode;
    f[23] = 'j';
    f[24] = 'j';
    putWord(f, 25, s.Output1Min);
    f[27] = s.Output1MinTag;
    putWord(f, 28, s.Output1Max);
    f[30] = s.Output1MaxTag;
    putWord(f, 31, s.Output2Min);
    f[33] = 'k';
    putWord(f, 34, s.Output2Max);
    f[36] = 'k';
    putWord(f, 37, s.CleaningInterval);
    f[39] = s.Buzzer;
    f[40] = s.LoggerMode;
    f[41] = s.RecordInterval;
    f[42] = s.RecordWhenAl1;
    f[43] = s.RecordWhenAl2;
    putWord(f, 44, s.ManualTemp);
    putWord(f, 46, s.Pressure);
    f[48] = 'e';
    f[49] = 'n';
    f[50] = 'd';
    return f;
}

std::optional<InstrumentSettings> ReadSettings(Channel &ch)
{
    ch.setFrame(Frame::ReadSettings);
    if (!ch.SendCommand())
        return std::nullopt;
    // Whatever an earlier exchange left in RxBuffer must not pass for part of
    // this reply: bytes that do not arrive read as zero.
    ch.RxBuffer.fill(0);
    ch.pause(Pause::ReadSettings);
    ch.PortRead(Channel::RxSize);
    const InstrumentSettings s = decodeSettingsReply(ch.RxBuffer.data());
    ch.RxBuffer.fill(0);
    return s;
}

WriteResult WriteSettings(Channel &ch, const InstrumentSettings &settings)
{
    WriteResult result;
    const auto frame = encodeSettingsFrame(settings);
    std::copy(frame.begin(), frame.end(), ch.TxBuffer.begin());
    // A short reply must not be completed by bytes of an earlier one.
    ch.RxBuffer.fill(0);
    result.sent = ch.SendSettingsFrame();
    if (result.sent) {
        ch.pause(Pause::WriteSettings);
        if (ch.PortRead(Channel::RxSize))
            result.acknowledged = ch.replyText() == QByteArrayLiteral("OK");
    }
    ch.TxBuffer.fill(0);
    return result;
}

} // namespace qvt
