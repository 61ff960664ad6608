#include "Instrument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qvtsim {

namespace {

void put16(std::string &s, std::size_t at, int value)
{
    const auto v = std::uint16_t(value);
    s[at] = char(v >> 8);
    s[at + 1] = char(v & 0xFF);
}

template<std::size_t N>
void put16(std::array<std::uint8_t, N> &a, std::size_t at, int value)
{
    const auto v = std::uint16_t(value);
    a[at] = std::uint8_t(v >> 8);
    a[at + 1] = std::uint8_t(v & 0xFF);
}

int hundredths(double value)
{
    return int(std::lround(std::clamp(value * 100.0, -32768.0, 32767.0)));
}

constexpr double kPi = 3.14159265358979323846;

// Operating time the instrument had already run before this session, in seconds.
constexpr long kOperatingBase = 3L * 43200 + 5 * 3600 + 1200;

} // namespace

double relativeHumidity(double temperature, double dewPoint)
{
    auto saturation = [](double t) { return 6.112 * std::exp(17.62 * t / (243.12 + t)); };
    return 100.0 * saturation(dewPoint) / saturation(temperature);
}

Instrument::Instrument(const Options &options)
    : m_options(options)
    , m_random(options.seed ? *options.seed : std::random_device{}())
    , m_started(std::chrono::steady_clock::now())
    , m_serial(options.serial)
{
    // A plausible block as an instrument leaves the factory; the four tag bytes are non-zero
    // so that a program that fails to send them back shows it.
    auto &s = m_settings;
    s[0] = 0;            // displayed unit: degrees dew point
    s[1] = 5;            // temperature system: Celsius
    s[2] = 1;            // alarm 1 mode
    s[3] = 2;            // alarm 2 mode
    put16(s, 6, 300);    // alarm 1 upper, tenths
    s[8] = 0x11;
    put16(s, 9, 100);    // alarm 1 lower
    s[11] = 0x22;
    put16(s, 12, 250);   // alarm 2 upper
    put16(s, 15, -50);   // alarm 2 lower
    s[18] = 4;           // output 1: 4-20 mA
    s[19] = 4;           // output 2
    put16(s, 22, -400);  // output 1 minimum
    s[24] = 0x33;
    put16(s, 25, 600);   // output 1 maximum
    s[27] = 0x44;
    put16(s, 28, 0);     // output 2 minimum
    put16(s, 31, 1000);  // output 2 maximum
    put16(s, 34, 24);    // cleaning interval, hours
    s[40] = 3;           // buzzer: both alarms
    s[41] = 0;           // logger: loop
    s[42] = 4;           // record interval 10 min
    s[43] = 2;           // while alarm 1: 2 min
    s[44] = 1;           // while alarm 2: 1 min
    put16(s, 45, 225);   // manual temperature
    put16(s, 47, 100);   // pressure, hundredths of a bar

    // Logger: one record every ten minutes from 15 Jan 2024 08:00, humidity and temperature
    // drifting like a room over a couple of days.
    std::uniform_int_distribution<int> noise(-30, 30);
    std::uniform_int_distribution<int> status(0, 3);
    for (int i = 0; i < kRecordCount; ++i) {
        auto &r = m_records[std::size_t(i)];
        const int minutes = 8 * 60 + i * 10;
        const int day = 15 + minutes / (24 * 60);
        const int hour = (minutes / 60) % 24;
        const int minute = minutes % 60;
        const int second = 2 * (i % 30);
        const double phase = 2.0 * kPi * i / 144.0;  // one day
        put16(r, 0, int(4500 + 800 * std::sin(phase) + noise(m_random)));
        put16(r, 2, int(2150 - 250 * std::sin(phase) + noise(m_random)));
        r[4] = std::uint8_t(status(m_random));
        put16(r, 5, (hour << 11) | (minute << 5) | (second / 2));
        put16(r, 7, (24 << 9) | (1 << 5) | day);
        r[9] = 5;
        r[10] = std::uint8_t(i);
    }

    // A few records at the end hold what a worn or unset logger can: negative and extreme
    // readings, a year below 10, zero and all-ones words, a record number that is not its
    // place. Real loggers are read whatever they hold.
    const auto edge = [&](int index, std::array<std::uint8_t, kRecordSize> bytes) {
        m_records[std::size_t(index)] = bytes;
    };
    edge(248, {0x11, 0x94, 0xFF, 0x9C, 0x03, 0x74, 0xBD, 0x12, 0x67, 0x05, 0x2A});
    edge(249, {0xFF, 0xFF, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 249});
    edge(250, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 250});
    edge(251, {0x7F, 0xFF, 0x00, 0x01, 0x80, 0x00, 0x01, 0x00, 0x21, 0x00, 251});
    edge(252, {0x80, 0x00, 0x7F, 0xFF, 0x01, 0x48, 0xA5, 0xC7, 0x9F, 0x80, 252});
}

std::string Instrument::randomBytes(std::size_t count)
{
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s(count, '\0');
    for (auto &c : s)
        c = char(byte(m_random));
    return s;
}

std::string Instrument::telemetry()
{
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
    std::normal_distribution<double> small(0.0, 1.0);

    m_ambientWalk = std::clamp(m_ambientWalk + 0.01 * small(m_random), -0.5, 0.5);
    m_spreadWalk = std::clamp(m_spreadWalk + 0.02 * small(m_random), -1.0, 1.0);
    double ambient = 22.0 + 0.6 * std::sin(2 * kPi * t / 600.0) + m_ambientWalk;
    const double spread = 9.0 + 1.5 * std::sin(2 * kPi * t / 900.0 + 1.0) + m_spreadWalk;
    double dewPoint = ambient - spread;
    // A held set point: the dew point settles where it was, with a little noise.
    if (m_options.settleAfter && t >= *m_options.settleAfter) {
        if (!m_settledAt)
            m_settledAt = dewPoint;
        dewPoint = *m_settledAt + 0.01 * small(m_random);
    }
    // A scheduled room: its values, with the little noise of a held set point.
    if (m_options.schedule) {
        if (const auto v = m_options.schedule->at(t)) {
            ambient = v->ambientC + 0.01 * small(m_random);
            dewPoint = v->dewPointC + 0.01 * small(m_random);
        }
    }
    const double mirror = dewPoint + 0.15 * std::sin(2 * kPi * t / 40.0) + 0.03 * small(m_random);
    const double head = ambient + 0.4 + 0.05 * small(m_random);
    const double rh = relativeHumidity(ambient, dewPoint);

    auto byteAround = [&](double centre, double swing, double period) {
        return int(std::clamp(centre + swing * std::sin(2 * kPi * t / period) + 3 * small(m_random), 0.0, 255.0));
    };

    std::string r(kTelemetrySize, '\0');
    put16(r, 0, hundredths(dewPoint));
    r[2] = 0x01;  // bytes 2..4 and 9 carry nothing the program uses
    r[3] = 0x02;
    r[4] = 0x03;
    put16(r, 5, hundredths(head));
    r[7] = char(byteAround(150, 60, 120));
    r[8] = char(byteAround(128, 90, 75));
    r[9] = 0x04;
    put16(r, 10, hundredths(rh));
    put16(r, 12, int(std::lround(4 * std::sin(2 * kPi * t / 50.0) + small(m_random))));
    put16(r, 14, hundredths(ambient));
    put16(r, 16, hundredths(mirror));
    put16(r, 18, 1234 + int(std::lround(5 * small(m_random))));
    put16(r, 20, -321 + int(std::lround(3 * small(m_random))));
    put16(r, 22, 512);
    ++m_stamps;
    // Wraps as a signed 16-bit value, like any word on the line.
    put16(r, 24, m_options.stamp ? int(m_stamps & 0xFFFF) : int(std::lround(t)) % 1000);

    const long total = kOperatingBase + long(t);
    put16(r, 26, int(total / 43200));
    put16(r, 28, int(total % 43200 / 3600));
    put16(r, 30, int(total % 3600));
    return r;
}

std::string Instrument::record(int index) const
{
    const auto &r = m_records[std::size_t(index & 0xFF)];
    return std::string(r.begin(), r.end());
}

void Instrument::applySettingsFrame(const std::string &f)
{
    auto b = [&](std::size_t i) { return std::uint8_t(f[i]); };
    auto &s = m_settings;
    // The unit codes travel with 30 added; the plain copies at frame 7 and 8 stand where the
    // block has bytes nobody reads, so the block keeps its own there.
    s[0] = std::uint8_t(b(3) - 30);
    s[1] = std::uint8_t(b(4) - 30);
    s[2] = b(5);
    s[3] = b(6);
    for (std::size_t reply = 6; reply <= 35; ++reply) {
        if (reply == 14 || reply == 17 || reply == 20 || reply == 21 || reply == 30 || reply == 33)
            continue;  // the frame carries its 'k'/'j' markers there
        s[reply] = b(reply + 3);
    }
    for (std::size_t reply = 40; reply <= 48; ++reply)
        s[reply] = b(reply - 1);

    if (m_options.verbose) {
        const bool markers = f[17] == 'k' && f[20] == 'k' && f[33] == 'k' && f[36] == 'k'
                             && f[23] == 'j' && f[24] == 'j';
        if (!markers || b(7) != s[0] || b(8) != s[1])
            std::fprintf(stderr, "qvt-sim: settings frame with odd markers or unit copies\n");
    }
}

std::optional<std::string> Instrument::answer(const std::string &frame)
{
    if (frame.size() < 3)
        return std::nullopt;
    const char letter = frame[2];
    const std::string query = std::string("01") + letter + "?end";

    switch (letter) {
    case 'i':
        if (frame == query)
            return m_options.identity;
        break;
    case 'v':
        if (frame == query) {
            std::string r = "QVT10";
            r += char(m_options.version);
            r += char(m_options.revision);
            r += char(m_serial >> 8);
            r += char(m_serial & 0xFF);
            return r;
        }
        break;
    case 't':
        if (frame == query)
            return telemetry();
        break;
    case 's':
        if (frame == query)
            return std::string(m_settings.begin(), m_settings.end());
        break;
    case 'm':
        if (frame.size() == 51 && frame.compare(48, 3, "end") == 0) {
            applySettingsFrame(frame);
            return std::string("OK");
        }
        break;
    case 'r':
        if (frame == "01r")
            return record(0);
        if (frame.size() == 8 && frame.compare(4, 4, "?end") == 0)
            return record(std::uint8_t(frame[3]));
        break;
    default:
        break;
    }
    return std::nullopt;
}

bool Instrument::scheduledSilent() const
{
    return m_options.schedule
           && m_options.schedule->silentAt(
               std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count());
}

} // namespace qvtsim
