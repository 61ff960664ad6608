#include "InstrumentSettings.h"

#include "Channel.h"
#include "SettingsFields.h"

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
    for (const SettingsField &f : settingsFields()) {
        if (f.byteField)
            s.*f.byteField = r[f.replyOffset];
        else
            s.*f.wordField = word(r, f.replyOffset);
    }
    return s;
}

std::array<std::uint8_t, 51> encodeSettingsFrame(const InstrumentSettings &s)
{
    std::array<std::uint8_t, 51> f{};
    // What the frame holds besides the fields: its head, the two unit codes
    // once more (plus 30), the instrument's filler bytes and its tail.
    f[0] = '0';
    f[1] = '1';
    f[2] = 'm';
    f[3] = std::uint8_t(s.DisplayUnit + 30);
    f[4] = std::uint8_t(s.TempSystemUnit + 30);
    f[17] = 'k';
    f[20] = 'k';
    f[23] = 'j';
    f[24] = 'j';
    f[33] = 'k';
    f[36] = 'k';
    f[48] = 'e';
    f[49] = 'n';
    f[50] = 'd';
    for (const SettingsField &field : settingsFields()) {
        if (field.byteField)
            f[field.frameOffset] = s.*field.byteField;
        else
            putWord(f, field.frameOffset, s.*field.wordField);
    }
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
