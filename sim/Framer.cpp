#include "Framer.h"

namespace qvtsim {

namespace {
const std::string kEnd = "end";
const std::string kQueryTail = "?end";
} // namespace

void Framer::feed(const char *data, std::size_t count, Clock::time_point at)
{
    if (count == 0)
        return;
    m_buffer.append(data, count);
    m_lastByte = at;
}

std::optional<Clock::time_point> Framer::deadline() const
{
    if (m_buffer.empty())
        return std::nullopt;
    return m_lastByte + kGap;
}

std::string Framer::takeDropped()
{
    std::string d;
    d.swap(m_dropped);
    return d;
}

std::vector<Frame> Framer::take(Clock::time_point now)
{
    std::vector<Frame> frames;
    const bool silenceOver = !m_buffer.empty() && now >= m_lastByte + kGap;
    Frame f;
    while (cutOne(now, silenceOver, f))
        frames.push_back(std::move(f));
    if (silenceOver && !m_buffer.empty()) {
        // Nothing more is coming for this partial frame.
        m_dropped += m_buffer;
        m_buffer.clear();
    }
    return frames;
}

bool Framer::cutOne(Clock::time_point, bool silenceOver, Frame &out)
{
    for (;;) {
        const std::size_t start = m_buffer.find("01");
        if (start == std::string::npos) {
            // Keep a trailing '0': it may be the first half of the next "01".
            const std::size_t keep = (!m_buffer.empty() && m_buffer.back() == '0') ? 1 : 0;
            m_dropped += m_buffer.substr(0, m_buffer.size() - keep);
            m_buffer.erase(0, m_buffer.size() - keep);
            return false;
        }
        m_dropped += m_buffer.substr(0, start);
        m_buffer.erase(0, start);
        if (m_buffer.size() < 3)
            return false;

        const char letter = m_buffer[2];
        if (letter < 'a' || letter > 'z') {
            m_dropped += m_buffer[0];
            m_buffer.erase(0, 1);
            continue;
        }

        std::size_t length = 0;
        if (letter == 'm') {
            if (m_buffer.size() < kSettingsFrameSize)
                return false;
            length = kSettingsFrameSize;
        } else if (letter == 'r') {
            // "01r" index "?end", or the bare "01r" when the index was zero.
            bool tailSoFar = true;
            for (std::size_t i = 4; i < m_buffer.size() && i < 8; ++i)
                tailSoFar = tailSoFar && m_buffer[i] == kQueryTail[i - 4];
            if (m_buffer.size() >= 8 && tailSoFar)
                length = 8;
            else if (!tailSoFar || (m_buffer.size() == 3 && silenceOver))
                length = 3;
            else
                return false;
        } else {
            const std::size_t end = m_buffer.find(kEnd, 3);
            if (end == std::string::npos) {
                if (m_buffer.size() <= kLongestQuery)
                    return false;
                m_dropped += m_buffer[0];
                m_buffer.erase(0, 1);
                continue;
            }
            length = end + kEnd.size();
        }
        out.bytes = m_buffer.substr(0, length);
        out.end = m_lastByte;
        m_buffer.erase(0, length);
        return true;
    }
}

} // namespace qvtsim
