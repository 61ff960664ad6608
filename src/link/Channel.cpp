#include "Channel.h"

#include <QThread>
#include <algorithm>
#include <cstring>
#include <thread>

namespace qvt {

bool Channel::PortWrite(int count)
{
    if (!m_port || !m_port->isOpen())
        return false;
    count = std::clamp(count, 0, TxSize);
    return m_port->writeAndDrain(reinterpret_cast<const char *>(TxBuffer.data()), count,
                                 lineTimeMs(count) + SendSlackMs);
}

bool Channel::PortRead(int maxCount)
{
    maxCount = std::clamp(maxCount, 0, RxSize);
    // Also from a port that went during the pause: a reply taken in before
    // the hang-up is the instrument's last word, not to be thrown away.
    const int n = m_port ? m_port->readQueued(reinterpret_cast<char *>(RxBuffer.data()), maxCount) : 0;
    BytesRead = std::uint32_t(std::max(n, 0));
    return n > 0;
}

bool Channel::sendCount(int count)
{
    // Whatever is still queued belongs to an earlier exchange (a reply that
    // came late or ran past the read); left there it would come out at the
    // front of this exchange's reply and shift every field.
    keepHeldPause();
    if (m_port && m_port->isOpen())
        m_port->discardInput();
    // The instrument's own software retried without end; a port that keeps
    // refusing is reported instead, so no thread hangs on it.
    for (int attempt = 0; attempt < SendAttempts; ++attempt) {
        if (!m_port || !m_port->isOpen())
            return false;
        if (PortWrite(count))
            return true;
    }
    return false;
}

bool Channel::SendCommand()
{
    const auto *end = std::find(TxBuffer.begin(), TxBuffer.end(), std::uint8_t(0));
    return sendCount(int(end - TxBuffer.begin()));
}

bool Channel::SendSettingsFrame()
{
    return sendCount(Frame::SettingsLength);
}

void Channel::ClearBuffers()
{
    TxBuffer.fill(0);
    RxBuffer.fill(0);
}

void Channel::setFrame(const char *zeroTerminated)
{
    const std::size_t n = std::min<std::size_t>(std::strlen(zeroTerminated) + 1, TxSize);
    std::memcpy(TxBuffer.data(), zeroTerminated, n);
}

QByteArray Channel::replyText() const
{
    const auto *end = std::find(RxBuffer.begin(), RxBuffer.end(), std::uint8_t(0));
    return QByteArray(reinterpret_cast<const char *>(RxBuffer.data()), int(end - RxBuffer.begin()));
}

void Channel::pause(int ms, int expect)
{
    if (sleeper || !m_port || expect <= 0) {
        pause(ms);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    const int left = m_port->gatherReply(ms, expect);
    if (left > 0)
        heldUntil = std::max(heldUntil, start + std::chrono::milliseconds(ms));
}

void Channel::keepHeldPause()
{
    const auto now = std::chrono::steady_clock::now();
    if (heldUntil > now)
        std::this_thread::sleep_until(heldUntil);
    heldUntil = {};
}

void Channel::pause(int ms)
{
    if (sleeper)
        sleeper(ms);
    else if (m_port)
        m_port->gather(ms);
    else
        QThread::msleep(ulong(ms));
}

} // namespace qvt
