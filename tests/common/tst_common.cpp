/*
 * Unit tests, run by Qt Test, for shared helpers that turn scaled integers, fractions and times of
 * day into locale text, parse user text back into floats, scaled integers, integers and day
 * fractions, map file failures to numeric codes and messages, and count days for the chart. Most
 * checks are data driven: each _data slot declares columns and adds rows, and Qt Test then runs
 * the matching slot once per row, which fetches the columns and compares the helper's result with
 * the expected value. Rejected input is checked through errorOf, which turns the thrown UserError
 * into its message so the exact wording is compared as well. Locales are built from their names in
 * each row, so the expected strings depend on the locale data Qt carries.
 */
#include "Conversions.h"
#include "DayNumber.h"
#include "FileErrors.h"
#include "NumberTexts.h"
#include "UserError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace qvt;

// Decimal point (C, en_US), decimal comma (de_DE, pl_PL); 24-hour clock with
// leading zeros (de_DE, pl_PL, en_GB), without them (es_ES "H:mm:ss", fi_FI
// "H.mm.ss"), 12-hour with the designator after (en_US) and before (ko_KR).
class TestCommon : public QObject
{
    Q_OBJECT

private slots:
    void fixed2_data();
    void fixed2();
    void general4_data();
    void general4();
    void fractionText_data();
    void fractionText();
    void integerText();

    void timeOfDayText_data();
    void timeOfDayText();
    void timeSeparator_data();
    void timeSeparator();

    void textToFloat_data();
    void textToFloat();
    void textToScaledInteger_data();
    void textToScaledInteger();
    void textToInt_data();
    void textToInt();
    void textToTime_data();
    void textToTime();
    void timeTextReadsBack_data();
    void timeTextReadsBack();

    void fileErrorText_data();
    void fileErrorText();
    void fileErrorCodeFromErrno_data();
    void fileErrorCodeFromErrno();
    void fileErrorCodeOfFailedFiles();

    void dayNumberReferences_data();
    void dayNumberReferences();
};

namespace {

// The message of the UserError that f throws, or a marker when none is thrown.
template<typename F>
QString errorOf(F f)
{
    // Only UserError is caught; any other exception leaves errorOf and fails the test function
    // that called it.
    try {
        f();
    } catch (const UserError &e) {
        return e.message();
    }
    // No expected message equals this marker, so a call that does not throw fails the comparison
    // with a readable value.
    return QStringLiteral("<no error>");
}

} // namespace

void TestCommon::fixed2_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("raw");
    QTest::addColumn<QString>("expected");

    QTest::newRow("negative whole") << "C" << -200 << "-2.00";
    QTest::newRow("hundred") << "C" << 10000 << "100.00";
    QTest::newRow("rounded at tenths") << "C" << 12346 << "123.50";
    QTest::newRow("half away from zero") << "C" << 12345 << "123.50";
    QTest::newRow("half away, negative") << "C" << -12345 << "-123.50";
    QTest::newRow("rounded down") << "C" << 12344 << "123.40";
    QTest::newRow("small") << "C" << 5 << "0.05";
    QTest::newRow("small negative") << "en_US" << -1 << "-0.01";
    QTest::newRow("zero") << "C" << 0 << "0.00";
    QTest::newRow("below hundred exact") << "C" << 9999 << "99.99";
    // 999.95 has five significant digits; rounding to four carries into a new digit, 1000.0, which
    // still prints with two decimals.
    QTest::newRow("carry to 1000") << "C" << 99995 << "1000.00";
    QTest::newRow("16-bit max") << "C" << 32767 << "327.70";
    QTest::newRow("16-bit min") << "C" << -32768 << "-327.70";
    // 12345.67 rounds to 12350 at four significant digits, and the dropped places are printed as
    // zeros rather than in exponent form.
    QTest::newRow("wider than 16 bits stays positional") << "C" << 1234567 << "12350.00";
    QTest::newRow("comma de") << "de_DE" << -250 << "-2,50";
    QTest::newRow("comma pl") << "pl_PL" << 4512 << "45,12";
    QTest::newRow("comma, rounded") << "pl_PL" << 12346 << "123,50";
    // 10000 under de_DE prints with no thousands separator; only the decimal comma differs from C.
    QTest::newRow("no group separator") << "de_DE" << 10000 << "100,00";
}

void TestCommon::fixed2()
{
    QFETCH(QString, locale);
    QFETCH(int, raw);
    QFETCH(QString, expected);
    // The QLocale is built from the row's name, so no row depends on the system locale.
    QCOMPARE(qvt::fixed2(raw, QLocale(locale)), expected);
}

// Same rounding to four significant digits as fixed2, but trailing fractional zeros and a bare
// decimal mark are dropped: 2500 is 25.00 and prints as 25, 2550 prints as 25.5.
void TestCommon::general4_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("raw");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one decimal") << "C" << 2550 << "25.5";
    QTest::newRow("whole") << "C" << 2500 << "25";
    QTest::newRow("four digits") << "C" << 12346 << "123.5";
    QTest::newRow("half away") << "C" << 12345 << "123.5";
    // 123.96 rounds to 124.0 at four significant digits, which leaves no fraction, so it prints as
    // a whole number.
    QTest::newRow("rounds to whole") << "C" << 12396 << "124";
    QTest::newRow("small negative") << "C" << -5 << "-0.05";
    QTest::newRow("zero") << "C" << 0 << "0";
    QTest::newRow("hundred") << "en_US" << 10000 << "100";
    QTest::newRow("16-bit min") << "C" << -32768 << "-327.7";
    // -12345.67 rounds to -12350; the sign is kept and no exponent form appears.
    QTest::newRow("wider than 16 bits stays positional") << "C" << -1234567 << "-12350";
    QTest::newRow("comma") << "de_DE" << 2550 << "25,5";
    QTest::newRow("comma small") << "pl_PL" << -5 << "-0,05";
    QTest::newRow("comma whole") << "pl_PL" << 2500 << "25";
}

void TestCommon::general4()
{
    QFETCH(QString, locale);
    QFETCH(int, raw);
    QFETCH(QString, expected);
    QCOMPARE(qvt::general4(raw, QLocale(locale)), expected);
}

// value divided by divisor, with no limit on significant digits: 32767 over 10 keeps all five
// digits as 3276.7, where general4 would stop at four. Trailing zeros are dropped, so 150 over 100
// is 1.5 and 100 over 100 is 1.
void TestCommon::fractionText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("divisor");
    QTest::addColumn<QString>("expected");

    QTest::newRow("tenths") << "C" << 225 << 10 << "22.5";
    QTest::newRow("whole tenths") << "C" << 200 << 10 << "20";
    QTest::newRow("negative below one") << "C" << -5 << 10 << "-0.5";
    QTest::newRow("negative whole") << "C" << -100 << 10 << "-10";
    QTest::newRow("zero") << "C" << 0 << 10 << "0";
    QTest::newRow("pressure one") << "C" << 100 << 100 << "1";
    QTest::newRow("pressure") << "en_US" << 105 << 100 << "1.05";
    QTest::newRow("trailing zero dropped") << "C" << 150 << 100 << "1.5";
    QTest::newRow("16-bit max") << "C" << 32767 << 10 << "3276.7";
    QTest::newRow("16-bit min") << "C" << -32768 << 10 << "-3276.8";
    // The divisor sets the number of decimals: -32768 over 100 keeps two, -327.68.
    QTest::newRow("hundredths min") << "C" << -32768 << 100 << "-327.68";
    QTest::newRow("comma") << "de_DE" << 225 << 10 << "22,5";
    QTest::newRow("comma no group") << "pl_PL" << -32768 << 10 << "-3276,8";
}

void TestCommon::fractionText()
{
    QFETCH(QString, locale);
    QFETCH(int, value);
    QFETCH(int, divisor);
    QFETCH(QString, expected);
    QCOMPARE(qvt::fractionText(value, divisor, QLocale(locale)), expected);
}

// Plain decimal with a minus sign where needed and no group separator, even for 65535.
void TestCommon::integerText()
{
    QCOMPARE(qvt::integerText(255), QStringLiteral("255"));
    QCOMPARE(qvt::integerText(-1), QStringLiteral("-1"));
    QCOMPARE(qvt::integerText(0), QStringLiteral("0"));
    QCOMPARE(qvt::integerText(65535), QStringLiteral("65535"));
}

// The rows expect the locale's own time format with seconds: leading zeros only where the locale
// writes them, its hour separator, and an AM/PM designator placed where the locale puts it.
void TestCommon::timeOfDayText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("expected");

    const QTime afternoon(14, 3, 27);
    const QTime morning(9, 5, 7);
    QTest::newRow("de afternoon") << "de_DE" << afternoon << "14:03:27";
    QTest::newRow("de morning") << "de_DE" << morning << "09:05:07";
    QTest::newRow("pl morning") << "pl_PL" << morning << "09:05:07";
    QTest::newRow("pl midnight") << "pl_PL" << QTime(0, 0, 0) << "00:00:00";
    QTest::newRow("en_GB") << "en_GB" << morning << "09:05:07";
    QTest::newRow("es no leading zero") << "es_ES" << morning << "9:05:07";
    QTest::newRow("es afternoon") << "es_ES" << afternoon << "14:03:27";
    QTest::newRow("fi dot separator") << "fi_FI" << morning << "9.05.07";
    QTest::newRow("fi afternoon") << "fi_FI" << afternoon << "14.03.27";
    QTest::newRow("en_US afternoon") << "en_US" << afternoon << "2:03:27 PM";
    QTest::newRow("en_US morning") << "en_US" << morning << "9:05:07 AM";
    // On a 12-hour clock hour 0 prints as 12 AM, and hour 12 as 12 PM in the next row.
    QTest::newRow("en_US midnight") << "en_US" << QTime(0, 0, 0) << "12:00:00 AM";
    QTest::newRow("en_US noon") << "en_US" << QTime(12, 0, 59) << "12:00:59 PM";
    QTest::newRow("en_US 23h") << "en_US" << QTime(23, 59, 59) << "11:59:59 PM";
    // The designator comes before the digits in ko_KR; the expected text holds Hangul, so it is
    // built from a UTF-8 literal.
    QTest::newRow("ko designator first")
        << "ko_KR" << afternoon << QString::fromUtf8("오후 2:03:27");
    QTest::newRow("ko morning") << "ko_KR" << morning << QString::fromUtf8("오전 9:05:07");
}

void TestCommon::timeOfDayText()
{
    QFETCH(QString, locale);
    QFETCH(QTime, time);
    QFETCH(QString, expected);
    QCOMPARE(qvt::timeOfDayText(time, QLocale(locale)), expected);
}

// The rows expect the mark between hour and minute; fi_FI uses a dot, and the ko_KR and fr_CA
// rows, whose names point at extra text in their long time forms, still expect a colon.
void TestCommon::timeSeparator_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");

    QTest::newRow("C") << "C" << ":";
    QTest::newRow("de") << "de_DE" << ":";
    QTest::newRow("en_US") << "en_US" << ":";
    QTest::newRow("fi") << "fi_FI" << ".";
    QTest::newRow("ko, units spelled out in the long form") << "ko_KR" << ":";
    QTest::newRow("fr_CA, quoted unit in the long form") << "fr_CA" << ":";
}

void TestCommon::timeSeparator()
{
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    QCOMPARE(qvt::timeSeparator(QLocale(locale)), expected);
}

// Valid rows show spaces around the number, a plus sign, missing integer or fraction digits and an
// exponent in either case are accepted. For invalid rows the expected value is unused; only the
// error message is compared.
void TestCommon::textToFloat_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("expected");

    QTest::newRow("plain") << "C" << "22.5" << true << 22.5;
    QTest::newRow("integer") << "C" << "20" << true << 20.0;
    QTest::newRow("spaces around") << "en_US" << "  -0.5  " << true << -0.5;
    QTest::newRow("plus sign") << "C" << "+3" << true << 3.0;
    QTest::newRow("no integer part") << "C" << ".5" << true << 0.5;
    QTest::newRow("no fraction digits") << "C" << "5." << true << 5.0;
    QTest::newRow("exponent") << "C" << "1.5e2" << true << 150.0;
    QTest::newRow("negative exponent") << "C" << "25E-1" << true << 2.5;
    QTest::newRow("comma") << "de_DE" << "22,5" << true << 22.5;
    QTest::newRow("comma pl") << "pl_PL" << "-3276,8" << true << -3276.8;

    QTest::newRow("empty") << "C" << "" << false << 0.0;
    QTest::newRow("spaces only") << "C" << "   " << false << 0.0;
    QTest::newRow("letters") << "C" << "abc" << false << 0.0;
    QTest::newRow("sign only") << "C" << "-" << false << 0.0;
    QTest::newRow("separator only") << "C" << "." << false << 0.0;
    QTest::newRow("trailing junk") << "C" << "1.5x" << false << 0.0;
    QTest::newRow("space inside") << "C" << "1 5" << false << 0.0;
    // Only spaces are skipped around the number; a tab makes the text invalid.
    QTest::newRow("tab") << "C" << "\t1.5" << false << 0.0;
    QTest::newRow("exponent without digits") << "C" << "1e" << false << 0.0;
    QTest::newRow("two separators") << "C" << "1.2.3" << false << 0.0;
    // Both decimal marks in every locale; a thousands separator is never guessed.
    QTest::newRow("point under comma locale") << "de_DE" << "22.5" << true << 22.5;
    QTest::newRow("point under pl") << "pl_PL" << "57.9" << true << 57.9;
    QTest::newRow("comma under point locale") << "en_US" << "22,5" << true << 22.5;
    QTest::newRow("comma under C") << "C" << "-0,5e1" << true << -5.0;
    // With both marks read as decimal, 1.000,5 holds two decimal marks and is refused rather than
    // read as a thousands group.
    QTest::newRow("group separator") << "de_DE" << "1.000,5" << false << 0.0;
    QTest::newRow("group separator, point locale") << "en_US" << "1,000.5" << false << 0.0;
    QTest::newRow("two commas") << "pl_PL" << "1,2,3" << false << 0.0;
    // A value above the double range is refused rather than read as infinity.
    QTest::newRow("beyond double") << "C" << "1e400" << false << 0.0;
    QTest::newRow("beyond double, written with a fraction")
        << "C" << "1" + QString(309, '0') + ".0" << false << 0.0;
    QTest::newRow("beyond double, negative, comma")
        << "pl_PL" << "-1" + QString(309, '0') + ",5" << false << 0.0;
    // 0.2e309 equals 2e308, also above the largest double.
    QTest::newRow("beyond double by a small exponent") << "C" << "0.2e309" << false << 0.0;
    QTest::newRow("largest double") << "C" << "1.7976931348623157e308" << true << 1.7976931348623157e308;
    QTest::newRow("just below the largest, written out")
        << "C" << "1" + QString(308, '0') + ".0" << true << 1e308;
    // Underflow is not an error: text below the smallest double reads as zero, here with an
    // exponent and in the next row with 400 leading zeros.
    QTest::newRow("below the smallest is zero") << "C" << "1e-400" << true << 0.0;
    QTest::newRow("below the smallest, many digits")
        << "C" << "0." + QString(400, '0') + "123" << true << 0.0;
}

void TestCommon::textToFloat()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, expected);
    if (valid) {
        QCOMPARE(qvt::textToFloat(text, QLocale(locale)), expected);
    } else {
        // The lambda captures by reference and discards the result; the message quotes the text
        // exactly as given, surrounding spaces included.
        QCOMPARE(errorOf([&] { qvt::textToFloat(text, QLocale(locale)); }),
                 QStringLiteral("'%1' is not a valid floating point value").arg(text));
    }
}

// The rows expect the text times scale, rounded to the nearest integer with ties to even. The
// rounding must follow the decimal digits as written: 2.675 times 100 is exactly 267.5 and goes to
// the even 268, although the nearest double to 2.675 lies just below it and would give 267.
void TestCommon::textToScaledInteger_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("scale");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("tie down to even") << "C" << "0.25" << 10 << qint64(2);
    QTest::newRow("tie up to even") << "C" << "0.75" << 10 << qint64(8);
    QTest::newRow("negative tie") << "C" << "-0.25" << 10 << qint64(-2);
    // -3.5 ties to the even -4; the sign does not change the tie rule.
    QTest::newRow("negative tie up") << "C" << "-0.35" << 10 << qint64(-4);
    QTest::newRow("hundredths tie") << "C" << "0.125" << 100 << qint64(12);
    QTest::newRow("above tie") << "C" << "0.1251" << 100 << qint64(13);
    // The text is just below the tie, so 2.4999... gives 2, although a double would round this
    // text to 0.25 and make it a tie.
    QTest::newRow("below tie") << "C" << "0.2499999999999999999" << 10 << qint64(2);
    // 0.05 times 10 is 0.5, a tie that goes to the even 0.
    QTest::newRow("half of one to zero") << "C" << "0.05" << 10 << qint64(0);
    QTest::newRow("exact") << "C" << "12.5" << 10 << qint64(125);
    QTest::newRow("beyond 16 bits") << "C" << "3276.8" << 10 << qint64(32768);
    QTest::newRow("tiny") << "C" << "0.0004" << 10 << qint64(0);
    QTest::newRow("binary-inexact 1.15") << "C" << "1.15" << 10 << qint64(12);
    QTest::newRow("binary-inexact 2.675") << "C" << "2.675" << 100 << qint64(268);
    QTest::newRow("exponent") << "C" << "2.25e1" << 10 << qint64(225);
    QTest::newRow("negative exponent tie") << "C" << "125e-3" << 100 << qint64(12);
    QTest::newRow("leading zeros") << "C" << " 000.75 " << 10 << qint64(8);
    QTest::newRow("zero") << "C" << "-0" << 10 << qint64(0);
    QTest::newRow("comma") << "de_DE" << "-10,25" << 10 << qint64(-102);
    QTest::newRow("comma pressure") << "pl_PL" << "1,05" << 100 << qint64(105);

    // Results beyond ScaledIntegerLimit are clamped to it, or to its negative for negative text,
    // rather than wrapping or failing.
    const qint64 huge = ScaledIntegerLimit;
    QTest::newRow("saturates") << "C" << "1e300" << 10 << huge;
    QTest::newRow("saturates negative") << "C" << "-99999999999999999999" << 10 << -huge;
    // The exponent alone exceeds 32-bit range; the row still expects the clamped limit, and the
    // equally absurd negative exponent below expects 0.
    QTest::newRow("absurd exponent") << "C" << "1e99999999999999" << 100 << huge;
    QTest::newRow("absurd negative exponent") << "C" << "1e-99999999999999" << 100 << qint64(0);
}

void TestCommon::textToScaledInteger()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(int, scale);
    QFETCH(qint64, expected);
    QCOMPARE(qvt::textToScaledInteger(text, scale, QLocale(locale)), expected);
}

// Decimal or hexadecimal 32-bit integers. Hex is marked by $, 0x, 0X, X or x after an optional
// sign, and its digits fill 32 bits as two's complement, so $FFFFFFFF is -1 and $80000000 is the
// smallest int. Leading spaces are skipped; trailing spaces, tabs or any other leftover make the
// text invalid.
void TestCommon::textToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("expected");

    QTest::newRow("plain") << "5" << true << 5;
    QTest::newRow("space before") << " 5" << true << 5;
    QTest::newRow("minus") << "-1" << true << -1;
    QTest::newRow("plus") << "+7" << true << 7;
    QTest::newRow("leading zeros") << "007" << true << 7;
    QTest::newRow("dollar hex") << "$FF" << true << 255;
    QTest::newRow("0x hex") << "0x1f" << true << 31;
    QTest::newRow("0X hex") << "0X1F" << true << 31;
    QTest::newRow("X hex") << "X10" << true << 16;
    QTest::newRow("x hex") << "x10" << true << 16;
    // The sign comes before the prefix and applies to the hex value: -$10 is -16.
    QTest::newRow("sign before prefix") << "-$10" << true << -16;
    QTest::newRow("hex two's complement") << "$FFFFFFFF" << true << -1;
    QTest::newRow("hex int min") << "$80000000" << true << int(0x80000000u);
    QTest::newRow("max") << "2147483647" << true << 2147483647;
    QTest::newRow("min") << "-2147483648" << true << int(-2147483647 - 1);
    QTest::newRow("zero") << "0" << true << 0;

    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("spaces only") << "  " << false << 0;
    QTest::newRow("letters") << "abc" << false << 0;
    QTest::newRow("trailing letters") << "12abc" << false << 0;
    QTest::newRow("trailing space") << "3 " << false << 0;
    // The decimal range is exact: one past 2147483647 is refused, as is one below the minimum in
    // the next row.
    QTest::newRow("too big") << "2147483648" << false << 0;
    QTest::newRow("too small") << "-2147483649" << false << 0;
    QTest::newRow("much too big") << "99999999999999999999999" << false << 0;
    QTest::newRow("dollar only") << "$" << false << 0;
    QTest::newRow("0x only") << "0x" << false << 0;
    QTest::newRow("sign only") << "-" << false << 0;
    // Nine hex digits exceed 32 bits and are refused, while eight are taken as two's complement.
    QTest::newRow("hex too big") << "$100000000" << false << 0;
    QTest::newRow("bad hex digit") << "$FG" << false << 0;
    // Without a prefix only decimal digits are read, so FF is refused.
    QTest::newRow("hex digits without prefix") << "FF" << false << 0;
    QTest::newRow("space after sign") << "- 5" << false << 0;
    QTest::newRow("decimal point") << "1.0" << false << 0;
    QTest::newRow("tab before") << "\t5" << false << 0;
}

void TestCommon::textToInt()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, expected);
    if (valid) {
        // Only valid rows compare the value; invalid rows compare the quoted message instead.
        QCOMPARE(qvt::textToInt(text), expected);
    } else {
        QCOMPARE(errorOf([&] { qvt::textToInt(text); }),
                 QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

// msecs is the expected time since midnight in milliseconds. Accepted forms are an hour, optional
// minutes, optional seconds and an optional fraction after the seconds, with spaces around any
// part and AM or PM, in either case, before or after.
void TestCommon::textToTime_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("msecs"); // -1: refused

    // ms(9, 5, 0) is ((9 * 60 + 5) * 60 + 0) * 1000 = 32700000.
    auto ms = [](int h, int m, int s, int z = 0) { return ((h * 60 + m) * 60 + s) * 1000 + z; };

    QTest::newRow("full") << "C" << "10:15:20" << ms(10, 15, 20);
    QTest::newRow("last second") << "C" << "23:59:59" << ms(23, 59, 59);
    QTest::newRow("hour and minutes") << "C" << " 9:05" << ms(9, 5, 0);
    QTest::newRow("hour only") << "C" << "10" << ms(10, 0, 0);
    QTest::newRow("spaces everywhere") << "C" << " 10 : 15 : 20 " << ms(10, 15, 20);
    // The digits after the decimal mark count whole milliseconds, not a fraction: .5 is 5 ms, and
    // .1000 is refused as above 999.
    QTest::newRow("milliseconds") << "C" << "10:15:20.5" << ms(10, 15, 20, 5);
    QTest::newRow("milliseconds 3 digits") << "C" << "10:15:20.999" << ms(10, 15, 20, 999);
    QTest::newRow("pm after") << "C" << "2:03:27 PM" << ms(14, 3, 27);
    QTest::newRow("pm lower case") << "C" << "2:03:27 pm" << ms(14, 3, 27);
    QTest::newRow("am before") << "C" << "AM 11:00" << ms(11, 0, 0);
    // 12 AM is midnight, so the expected value is 0 ms.
    QTest::newRow("midnight am") << "C" << "12:00:00 AM" << 0;
    QTest::newRow("noon pm") << "C" << "12:00:00 PM" << ms(12, 0, 0);
    QTest::newRow("en_US") << "en_US" << "11:59:59 PM" << ms(23, 59, 59);
    QTest::newRow("de comma ms") << "de_DE" << "10:15:20,5" << ms(10, 15, 20, 5);
    // fi_FI separates the parts with a dot, so its fraction after the seconds takes a comma, and a
    // colon is refused under fi_FI.
    QTest::newRow("fi dot separator") << "fi_FI" << "9.05.07" << ms(9, 5, 7);
    QTest::newRow("fi comma ms") << "fi_FI" << "9.05.07,25" << ms(9, 5, 7, 25);
    QTest::newRow("ko designator before")
        << "ko_KR" << QString::fromUtf8("오후 2:03:27") << ms(14, 3, 27);
    // English designators are accepted under ko_KR as well as the locale's own.
    QTest::newRow("ko english designator") << "ko_KR" << "2:03:27 pm" << ms(14, 3, 27);

    QTest::newRow("empty") << "C" << "" << -1;
    QTest::newRow("spaces only") << "C" << "        " << -1;
    QTest::newRow("hour 24") << "C" << "24:00:00" << -1;
    QTest::newRow("minute 60") << "C" << "10:60:00" << -1;
    QTest::newRow("second 60") << "C" << "10:15:60" << -1;
    QTest::newRow("ms 1000") << "C" << "10:15:20.1000" << -1;
    QTest::newRow("tab") << "C" << "\t10:15:20" << -1;
    QTest::newRow("trailing junk") << "C" << "10:15:20x" << -1;
    QTest::newRow("letters") << "C" << "ab" << -1;
    // With a designator the hour must be 1 to 12; 13 PM and 0 AM are refused.
    QTest::newRow("13 pm") << "C" << "13:00 PM" << -1;
    QTest::newRow("0 am") << "C" << "0:30 AM" << -1;
    QTest::newRow("dangling separator") << "C" << "10:" << -1;
    QTest::newRow("dangling decimal") << "C" << "10:15:20." << -1;
    QTest::newRow("ms without seconds") << "C" << "10:15.5" << -1;
    QTest::newRow("two designators") << "C" << "AM 10:00 PM" << -1;
    // Only spaces are skipped; a trailing tab makes the time invalid.
    QTest::newRow("trailing tab of a 7-char time") << "C" << "9:05:07\t" << -1;
    QTest::newRow("date") << "C" << "7/3/209 " << -1;
    QTest::newRow("point under fi") << "fi_FI" << "9:05:07" << -1;
    QTest::newRow("huge hour") << "C" << "99999999999999999999" << -1;
}

void TestCommon::textToTime()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(int, msecs);
    if (msecs >= 0) {
        const double t = qvt::textToTime(text, QLocale(locale));
        // textToTime returns a fraction of a day; multiplying by 86400000 ms per day and rounding
        // absorbs binary error, so 10:15:20 must come back as exactly 36920000.
        QCOMPARE(qRound64(t * 86400000.0), qint64(msecs));
    } else {
        // The message quotes the text as given, so the empty and spaces-only rows show empty
        // quotes or the spaces.
        QCOMPARE(errorOf([&] { qvt::textToTime(text, QLocale(locale)); }),
                 QStringLiteral("'%1' is not a valid time").arg(text));
    }
}

void TestCommon::timeTextReadsBack_data()
{
    QTest::addColumn<QString>("locale");
    // One row per locale used above, including C, so every format written by timeOfDayText is read
    // back under the same locale.
    for (const char *name : {"C", "en_US", "de_DE", "pl_PL", "en_GB", "es_ES", "fi_FI", "ko_KR"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// What the log writes, the chart loader must read back as the same time.
void TestCommon::timeTextReadsBack()
{
    QFETCH(QString, locale);
    const QLocale l(locale);
    // The times cover both ends of the day and both sides of noon, where 12-hour locales print 12
    // for hours 0 and 12.
    for (const QTime t : {QTime(0, 0, 0), QTime(0, 59, 1), QTime(11, 59, 59), QTime(12, 0, 0),
                          QTime(14, 3, 27), QTime(23, 59, 59)}) {
        const QString text = qvt::timeOfDayText(t, l);
        // Seconds are the finest unit printed, and all these times are whole seconds, so the round
        // trip must be exact in milliseconds.
        QCOMPARE(qRound64(qvt::textToTime(text, l) * 86400000.0), qint64(t.msecsSinceStartOfDay()));
    }
}

// Listed codes have fixed messages; any other code, zero included, falls back to I/O error
// followed by the number.
void TestCommon::fileErrorText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected");
    QTest::newRow("2") << 2 << "File not found";
    QTest::newRow("3") << 3 << "Invalid filename";
    QTest::newRow("4") << 4 << "Too many open files";
    QTest::newRow("5") << 5 << "File access denied";
    QTest::newRow("100") << 100 << "Read beyond end of file";
    QTest::newRow("101") << 101 << "Disk full";
    QTest::newRow("106") << 106 << "Invalid numeric input";
    QTest::newRow("other") << 32 << "I/O error 32";
    QTest::newRow("zero") << 0 << "I/O error 0";
}

void TestCommon::fileErrorText()
{
    QFETCH(int, code);
    QFETCH(QString, expected);
    QCOMPARE(qvt::fileErrorText(code), expected);
}

// errno values map onto those codes: missing paths to 2, bad names to 3, exhausted descriptors to
// 4, permission and wrong-kind failures to 5, and a full disk or exceeded quota to 101.
void TestCommon::fileErrorCodeFromErrno_data()
{
    QTest::addColumn<int>("err");
    QTest::addColumn<int>("code");
    QTest::newRow("ENOENT") << ENOENT << 2;
    QTest::newRow("ENOTDIR") << ENOTDIR << 2;
    QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << 3;
    QTest::newRow("EINVAL") << EINVAL << 3;
    QTest::newRow("EMFILE") << EMFILE << 4;
    QTest::newRow("ENFILE") << ENFILE << 4;
    QTest::newRow("EACCES") << EACCES << 5;
    QTest::newRow("EPERM") << EPERM << 5;
    QTest::newRow("EROFS") << EROFS << 5;
    QTest::newRow("EISDIR") << EISDIR << 5;
    QTest::newRow("ETXTBSY") << ETXTBSY << 5;
    QTest::newRow("ENOSPC") << ENOSPC << 101;
    QTest::newRow("EDQUOT") << EDQUOT << 101;
}

void TestCommon::fileErrorCodeFromErrno()
{
    QFETCH(int, err);
    QFETCH(int, code);
    QCOMPARE(qvt::fileErrorCodeFromErrno(err), code);
}

// Codes come from real failed QFile operations inside a temporary directory that QTemporaryDir
// removes when dir goes out of scope.
void TestCommon::fileErrorCodeOfFailedFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    QFile missing(dir.filePath(QStringLiteral("missing.txt")));
    QVERIFY(!missing.open(QIODevice::ReadOnly));
    errno = 0; // the code must come from the file, not from a later errno
    QCOMPARE(qvt::fileErrorCode(missing), 2);

    // Writing under a missing directory counts as not found, code 2, not as access denied.
    QFile inMissingDir(dir.filePath(QStringLiteral("nodir/jrt1.txt")));
    QVERIFY(!inMissingDir.open(QIODevice::WriteOnly));
    errno = 0;
    QCOMPARE(qvt::fileErrorCode(inMissingDir), 2);

    // A directory cannot be opened as a file: the write attempt here and the read attempt below
    // both give code 5.
    QFile directory(dir.path());
    QVERIFY(!directory.open(QIODevice::WriteOnly));
    errno = 0;
    QCOMPARE(qvt::fileErrorCode(directory), 5);

    QFile directoryForReading(dir.path());
    QVERIFY(!directoryForReading.open(QIODevice::ReadOnly));
    QCOMPARE(qvt::fileErrorCode(directoryForReading), 5);

    // A 5000-character file name is expected to fail as an invalid name, code 3.
    QFile tooLong(dir.filePath(QString(5000, QLatin1Char('a'))));
    QVERIFY(!tooLong.open(QIODevice::WriteOnly));
    errno = 0;
    QCOMPARE(qvt::fileErrorCode(tooLong), 3);

    // A file that opened gives 0, the code for no failure.
    QFile ok(dir.filePath(QStringLiteral("ok.txt")));
    QVERIFY(ok.open(QIODevice::WriteOnly));
    QCOMPARE(qvt::fileErrorCode(ok), 0);

    // /dev/full opens but fails every write with no space left, code 101; the check runs only
    // where that device exists.
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        QFile full(QStringLiteral("/dev/full"));
        // Unbuffered makes the write reach the device at once, so its failure shows in write's
        // return value instead of a later flush.
        QVERIFY(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        QCOMPARE(full.write("x", 1), qint64(-1));
        errno = 0;
        QCOMPARE(qvt::fileErrorCode(full), 101);
    }
}

// Fixed references of the chart's day count (day 0 is 30 Dec 1899, the day
// count of 1 Jan 1900 is 2, and so on), not values the function computed.
void TestCommon::dayNumberReferences_data()
{
    // The fraction is the time of day: 12:00 is .5, 06:00 is .25, and one millisecond before
    // midnight is 86399999 / 86400000 of a day.
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<double>("day");
    QTest::newRow("30 Dec 1899 00:00") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 0.0;
    // Day 2 follows from day 0 being 30 Dec 1899: 31 Dec is 1 and 1 Jan is 2.
    QTest::newRow("1 Jan 1900 00:00") << QDateTime(QDate(1900, 1, 1), QTime(0, 0)) << 2.0;
    QTest::newRow("12 Dec 2026 12:00") << QDateTime(QDate(2026, 12, 12), QTime(12, 0)) << 46368.5;
    QTest::newRow("12 Dec 2026 06:00") << QDateTime(QDate(2026, 12, 12), QTime(6, 0)) << 46368.25;
    QTest::newRow("12 Dec 2026 23:59:59.999")
        << QDateTime(QDate(2026, 12, 12), QTime(23, 59, 59, 999)) << 46368.0 + 86399999.0 / 86400000.0;
}

// dayNumber must give exactly the reference value, including the millisecond fraction of the last
// row.
void TestCommon::dayNumberReferences()
{
    QFETCH(QDateTime, time);
    QFETCH(double, day);
    QCOMPARE(qvt::dayNumber(time), day);
}

// Builds a QCoreApplication rather than a GUI application and runs each private slot as a test,
// once per data row where a _data slot exists.
QTEST_GUILESS_MAIN(TestCommon)
#include "tst_common.moc"
