#pragma once

// Cuts the received byte stream into command frames: "01", a command letter, an argument and
// "end". The settings frame is cut by its fixed length because its data may hold anything, and
// the bare "01r" (logger record 0, whose zero index byte ended the frame on the sender's side)
// is recognised by the silence after it.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qvtsim {

using Clock = std::chrono::steady_clock;

struct Frame
{
    std::string bytes;
    Clock::time_point end;  // when its last byte arrived
};

class Framer
{
public:
    static constexpr auto kGap = std::chrono::milliseconds(20);  // silence that ends a bare "01r"
    static constexpr std::size_t kSettingsFrameSize = 51;
    static constexpr std::size_t kLongestQuery = 64;             // beyond this, no "end" is coming

    void feed(const char *data, std::size_t count, Clock::time_point at);
    // Frames complete by `now`, oldest first.
    std::vector<Frame> take(Clock::time_point now);
    // When a waiting partial frame is settled by silence, if one is waiting.
    std::optional<Clock::time_point> deadline() const;
    // Bytes dropped as junk or as an abandoned partial frame since the last call.
    std::string takeDropped();

private:
    bool cutOne(Clock::time_point now, bool silenceOver, Frame &out);

    std::string m_buffer;
    Clock::time_point m_lastByte{};
    std::string m_dropped;
};

} // namespace qvtsim
