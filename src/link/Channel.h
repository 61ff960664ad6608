#pragma once

#include "PortIo.h"

#include <QByteArray>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

namespace qvt {

// Pauses of the command table, in milliseconds, counted from the end of sending.
namespace Pause {
inline constexpr int Identify = 200;     // "01i?end"
inline constexpr int Version = 300;      // "01v?end"
inline constexpr int Telemetry = 500;    // "01t?end", and the cycle's closing pause
inline constexpr int ReadSettings = 300; // "01s?end"
inline constexpr int WriteSettings = 100; // "01m" ... "end", 51 bytes
inline constexpr int RecordOne = 300;    // "01r" index "?end", one record
inline constexpr int RecordDump = 100;   // the same, per record of a dump
}

namespace Frame {
inline constexpr char Identify[] = "01i?end";
inline constexpr char Version[] = "01v?end";
inline constexpr char Telemetry[] = "01t?end";
inline constexpr char ReadSettings[] = "01s?end";
inline constexpr char Record[] = "01ra?end"; // byte 3 replaced by the record index
inline constexpr int SettingsLength = 51;
}

// The serial channel: one outgoing frame, the last reply, and the operations
// every exchange is built from. Lives on the link thread only.
class Channel
{
public:
    static constexpr int TxSize = 68;
    static constexpr int RxSize = 512;

    // A send gives up after this many attempts; each attempt must leave the
    // port within the line time of the frame plus SendSlackMs.
    static constexpr int SendAttempts = 3;
    static constexpr int SendSlackMs = 300;

    std::array<std::uint8_t, TxSize> TxBuffer{};
    std::array<std::uint8_t, RxSize> RxBuffer{};
    std::uint32_t BytesRead = 0;

    explicit Channel(PortIo *port = nullptr) : m_port(port) {}

    void setPort(PortIo *port) { m_port = port; }
    PortIo *port() const { return m_port; }

    // Writes the first count bytes of TxBuffer and waits until they have left.
    bool PortWrite(int count);
    // Takes what is queued, at most maxCount, into RxBuffer from its first
    // byte; with nothing queued RxBuffer is left as it was. Never waits.
    bool PortRead(int maxCount = RxSize);
    // Sends the bytes of TxBuffer before its first zero byte, after dropping
    // any bytes still queued from an earlier reply. False when the bounded
    // attempts all failed: the exchange has failed.
    bool SendCommand();
    // Sends the first 51 bytes of TxBuffer, whatever they hold; queued bytes
    // are dropped first as for SendCommand.
    bool SendSettingsFrame();
    void ClearBuffers();

    // Copies a zero-terminated constant into TxBuffer, terminator included.
    void setFrame(const char *zeroTerminated);
    // The bytes of RxBuffer before its first zero byte.
    QByteArray replyText() const;
    // The pause between sending and reading. Replaceable so that tests of
    // exchanges need not sleep.
    void pause(int ms);
    // The pause of an exchange whose reply has expect bytes: it may end once
    // they are in; the rest of the pause is then still owed (heldUntil) and
    // the next send waits for it, so the instrument keeps its full pause.
    void pause(int ms, int expect);
    std::function<void(int)> sleeper;
    // Until when the line belongs to the last exchange's pause (steady clock).
    std::chrono::steady_clock::time_point heldUntil{};
    // Sleeps out what is left of heldUntil.
    void keepHeldPause();

    // Milliseconds the count bytes take on the line at 4800 bit/s, 10 bits a byte.
    static int lineTimeMs(int count) { return (count * 10 * 1000 + 4799) / 4800; }

private:
    bool sendCount(int count);
    PortIo *m_port = nullptr;
};

} // namespace qvt
