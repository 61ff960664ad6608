#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace qvt {

class Channel;

// One record of the instrument's logger, as it comes in the reply.
// Humidity and Temperature are raw: no scale is applied anywhere.
struct LoggerRecord
{
    std::int16_t Humidity = 0;
    std::int16_t Temperature = 0;
    std::uint8_t Status = 0;
    std::uint16_t TimeWord = 0;
    std::uint16_t DateWord = 0;
    std::uint8_t ObjectId = 0;
    std::uint8_t RecordNumber = 0;

    bool operator==(const LoggerRecord &) const = default;
};

// The record's date and time: the packed words as received and their fields.
struct LoggerTimestamp
{
    std::uint16_t DateWord = 0;
    std::uint16_t TimeWord = 0;
    std::uint8_t Year = 0; // counted from 2000
    std::uint8_t Month = 0;
    std::uint8_t Day = 0;
    std::uint8_t Hour = 0;
    std::uint8_t Minute = 0;
    std::uint8_t Second = 0;

    bool operator==(const LoggerTimestamp &) const = default;
};

inline constexpr int LoggerRecordLength = 11;

// Decodes the first 11 bytes of a record reply; reply must hold 11 bytes.
LoggerRecord decodeLoggerRecord(const std::uint8_t *reply);

// FAT time and date words, the year counted from 2000. Implausible fields
// (month 0, hour 31, second 62) are kept as they are.
LoggerTimestamp decodeTimestamp(quint16 dateWord, quint16 timeWord);

// The record index the operator typed: an integer by the usual rule ("$"/"0x"
// hexadecimal too), of which the low 8 bits are sent, so -1 asks for 255 and
// 256 for 0. Throws UserError "'%s' is not a valid integer value".
std::uint8_t recordIndexFromText(const QString &text);

// The record the operator asked for, refused when it is not one of the
// logger's 0..255 instead of reading another one modulo 256. Throws
// UserError: the integer message, or one naming the field and the range.
std::uint8_t checkedRecordIndex(const QString &text);

struct RecordReply
{
    LoggerRecord record; // all zeros when not answered
    bool answered = false;
};

// One record exchange on the link thread: 300 ms for a single record,
// 100 ms per record of a dump. Record 0 goes out as the three bytes "01r".
// Empty only when the request could not be sent. A reply shorter than a
// record is taken as no reply, a zero record: its missing bytes would
// otherwise be written as a record that the instrument never held.
std::optional<RecordReply> readRecord(Channel &ch, std::uint8_t index, int pauseMs);

// Texts of the result boxes Edit24 .. Edit30, in that order: humidity,
// temperature, status, date "7/3/209", time "14:37:58", object id, record number.
QStringList recordTexts(const LoggerRecord &record, const LoggerTimestamp &time);

// One line of the dump file for the requested index, CR LF included:
// "42\t209-3-7\t14:37:58\t4500\t-100\t5\t3\r\n".
QByteArray dumpLine(int index, const LoggerRecord &record, const LoggerTimestamp &time);

} // namespace qvt
