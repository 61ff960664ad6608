#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace qvt {

class Channel;

// The instrument's settings block as the program keeps it. Thresholds and
// output limits are in tenths, ManualTemp in tenths of a degree, Pressure in
// hundredths of a bar, CleaningInterval in whole hours.
struct InstrumentSettings
{
    std::uint8_t DisplayUnit = 0;
    std::uint8_t TempSystemUnit = 0;
    std::uint8_t Alarm1Mode = 0;
    std::uint8_t Alarm2Mode = 0;
    std::uint8_t Output1Mode = 0;
    std::uint8_t Output2Mode = 0;
    // Bytes the instrument puts after four of the values; never shown, sent
    // back as they were read.
    std::uint8_t Alarm1UpTag = 0;
    std::uint8_t Alarm1DownTag = 0;
    std::uint8_t Output1MinTag = 0;
    std::uint8_t Output1MaxTag = 0;
    std::uint8_t Buzzer = 0;
    std::uint8_t LoggerMode = 0;
    std::uint8_t RecordInterval = 0;
    std::uint8_t RecordWhenAl1 = 0;
    std::uint8_t RecordWhenAl2 = 0;

    std::int16_t Alarm1UpThreshold = 0;
    std::int16_t Alarm1DownThreshold = 0;
    std::int16_t Alarm2UpThreshold = 0;
    std::int16_t Alarm2DownThreshold = 0;
    std::int16_t Output1Min = 0;
    std::int16_t Output1Max = 0;
    std::int16_t Output2Min = 0;
    std::int16_t Output2Max = 0;
    std::int16_t CleaningInterval = 0;
    std::int16_t ManualTemp = 0;
    std::int16_t Pressure = 0;

    bool operator==(const InstrumentSettings &) const = default;
};

// Bytes of the reply to "01s?end" that carry the block.
inline constexpr int SettingsReplyLength = 49;

// Decodes the first 49 bytes of a settings reply; reply must hold 49 bytes.
InstrumentSettings decodeSettingsReply(const std::uint8_t *reply);

// The 51-byte frame that writes the block: "01m", the values, "end".
std::array<std::uint8_t, 51> encodeSettingsFrame(const InstrumentSettings &settings);

// The settings read exchange, on the link thread. Empty only when the request
// could not be sent; a missing reply decodes as zeros.
std::optional<InstrumentSettings> ReadSettings(Channel &ch);

struct WriteResult
{
    bool sent = false;         // the frame left the port
    bool acknowledged = false; // the instrument answered exactly "OK"
};

// The settings write exchange, on the link thread. Dropping the save request
// and showing the confirmation are the caller's.
WriteResult WriteSettings(Channel &ch, const InstrumentSettings &settings);

} // namespace qvt
