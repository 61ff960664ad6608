/*
 * Decodes the logger's 11-byte record replies and their packed FAT date and time, and reads one
 * record over the Channel. It also formats records for the result boxes and for the dump file.
 * readRecord leaves the Channel's buffers cleared. dumpLine writes the tab-separated line that
 * parseLogged reads back.
 */
#include "LoggerRecord.h"

#include "Channel.h"
#include "Conversions.h"
#include "UserError.h"

#include "BigEndian.h"

#include <QCoreApplication>

namespace qvt {

namespace {

quint16 word(const std::uint8_t *p, int offset)
{
    return readU16(p + offset);
}

// The instrument's year is printed after a bare "20": year 9 reads 209.
QString yearText(const LoggerTimestamp &t)
{
    return QStringLiteral("20") + QString::number(t.Year);
}

QString timeText(const LoggerTimestamp &t)
{
    return QStringLiteral("%1:%2:%3").arg(t.Hour).arg(t.Minute).arg(t.Second);
}

} // namespace

LoggerRecord decodeLoggerRecord(const std::uint8_t *r)
{
    LoggerRecord rec;
    // Bytes 0-1 are humidity, 2-3 temperature, 4 status, 5-6 the time word, 7-8 the date word, 9
    // the object id and 10 the record number. The signed casts make the word 0xFF9C read as -100.
    rec.Humidity = std::int16_t(word(r, 0));
    rec.Temperature = std::int16_t(word(r, 2));
    rec.Status = r[4];
    rec.TimeWord = word(r, 5);
    rec.DateWord = word(r, 7);
    rec.ObjectId = r[9];
    rec.RecordNumber = r[10];
    return rec;
}

LoggerTimestamp decodeTimestamp(quint16 dateWord, quint16 timeWord)
{
    LoggerTimestamp t;
    t.DateWord = dateWord;
    t.TimeWord = timeWord;
    // Date bits 15..9 hold the year, 8..5 the month and 4..0 the day; time bits 15..11 hold the
    // hour, 10..5 the minute and 4..0 the seconds halved. Date 0x1267 with time 0x74BD gives year
    // 9, month 3, day 7, 14:37:58.
    t.Year = std::uint8_t(dateWord >> 9);
    t.Month = std::uint8_t((dateWord & 0x1FF) >> 5);
    t.Day = std::uint8_t(dateWord & 0x1F);
    t.Hour = std::uint8_t(timeWord >> 11);
    t.Minute = std::uint8_t((timeWord & 0x7FF) >> 5);
    t.Second = std::uint8_t((timeWord & 0x1F) * 2);
    return t;
}

std::uint8_t recordIndexFromText(const QString &text)
{
    // Going through quint32 keeps the wrap of negative values well defined before the low byte is
    // taken.
    return std::uint8_t(quint32(textToInt(text)) & 0xFF);
}

std::uint8_t checkedRecordIndex(const QString &text)
{
    const std::int32_t value = textToInt(text);
    if (value < 0 || value > 255)
        throw UserError(QCoreApplication::translate("qvt::LoggerRecord",
                                                    "Pole „Wprowadx numer rekordu”: %1 nie jest numerem rekordu; "
                                                    "rejestrator ma rekordy od 0 do 255")
                            .arg(text.trimmed()));
    return std::uint8_t(value);
}

std::optional<RecordReply> readRecord(Channel &ch, std::uint8_t index, int pauseMs)
{
    ch.ClearBuffers();
    ch.setFrame(Frame::Record);
    // Byte 3 of the frame that Frame::Record set up carries the index.
    ch.TxBuffer[3] = index;
    if (!ch.SendCommand()) {
        ch.ClearBuffers();
        return std::nullopt;
    }
    // The frame is out; with both buffers zero, bytes the reply does not
    // bring read as zero.
    ch.ClearBuffers();
    ch.pause(pauseMs);
    ch.PortRead(Channel::RxSize);
    RecordReply r;
    // Only a reply of at least 11 bytes is decoded; a shorter one leaves the zero record.
    r.answered = ch.BytesRead >= std::uint32_t(LoggerRecordLength);
    if (r.answered)
        r.record = decodeLoggerRecord(ch.RxBuffer.data());
    ch.RxBuffer.fill(0);
    return r;
}

QStringList recordTexts(const LoggerRecord &r, const LoggerTimestamp &t)
{
    return {
        QString::number(r.Humidity),
        QString::number(r.Temperature),
        QString::number(r.Status),
        QStringLiteral("%1/%2/").arg(t.Day).arg(t.Month) + yearText(t),
        timeText(t),
        QString::number(r.ObjectId),
        QString::number(r.RecordNumber),
    };
}

QByteArray dumpLine(int index, const LoggerRecord &r, const LoggerTimestamp &t)
{
    const QStringList fields{
        QString::number(index),
        yearText(t) + QStringLiteral("-%1-%2").arg(t.Month).arg(t.Day),
        timeText(t),
        QString::number(r.Humidity),
        QString::number(r.Temperature),
        QString::number(r.ObjectId),
        QString::number(r.Status),
    };
    return fields.join(QLatin1Char('\t')).toLatin1() + "\r\n";
}

} // namespace qvt
