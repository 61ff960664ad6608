#pragma once

// What the emulated instrument knows and how it answers one frame.

#include "Options.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace qvtsim {

class Instrument
{
public:
    static constexpr std::size_t kSettingsSize = 49;
    static constexpr std::size_t kTelemetrySize = 32;
    static constexpr std::size_t kRecordSize = 11;
    static constexpr int kRecordCount = 256;

    explicit Instrument(const Options &options);

    // The reply to a complete frame, or nothing for a frame the instrument ignores.
    // A settings frame updates the kept block even when its reply is suppressed later.
    std::optional<std::string> answer(const std::string &frame);

    const std::array<std::uint8_t, kSettingsSize> &settings() const { return m_settings; }
    std::string telemetry();
    std::string record(int index) const;
    std::string randomBytes(std::size_t count);

    // Inside a silent span of the --schedule.
    bool scheduledSilent() const;
    // The serial number of the version reply (an instrument swapped while the line was gone).
    void setSerial(int serial) { m_serial = serial; }
    // The stamp of the telemetry reply made last: 1 for the first, 0 before any.
    long long lastStamp() const { return m_stamps; }

private:
    void applySettingsFrame(const std::string &frame);

    const Options &m_options;
    std::mt19937 m_random;
    std::chrono::steady_clock::time_point m_started;
    std::array<std::uint8_t, kSettingsSize> m_settings{};
    std::array<std::array<std::uint8_t, kRecordSize>, kRecordCount> m_records{};
    double m_ambientWalk = 0.0;   // slow random part of the ambient temperature
    double m_spreadWalk = 0.0;    // slow random part of the dew-point depression
    std::optional<double> m_settledAt; // the dew point held once --settle-after has passed
    int m_serial = 0;
    long long m_stamps = 0;       // telemetry replies made so far
};

// Relative humidity in percent from temperature and dew point (Magnus, over water).
double relativeHumidity(double temperature, double dewPoint);

} // namespace qvtsim
