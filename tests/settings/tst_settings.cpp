#include "FakePort.h"
#include "SettingsPageFixture.h"

#include "Channel.h"
#include "InstrumentSettings.h"
#include "SettingsPage.h"
#include "UserError.h"
#include "UseLanguage.h"

#include <QSignalSpy>
#include <QTest>

using namespace qvt;
using qvt::test::FakePort;
using qvt::test::SettingsPageFixture;

namespace {

// "6:FF9C 34:0018" puts those bytes at those offsets of a zero block.
QByteArray bytesAt(const QString &layout, int size)
{
    QByteArray block(size, '\0');
    for (const QString &part : layout.split(' ', Qt::SkipEmptyParts)) {
        const int offset = part.section(':', 0, 0).toInt();
        const QByteArray bytes = QByteArray::fromHex(part.section(':', 1).toLatin1());
        block.replace(offset, bytes.size(), bytes);
    }
    return block;
}

const std::uint8_t *raw(const QByteArray &bytes)
{
    return reinterpret_cast<const std::uint8_t *>(bytes.constData());
}

QLocale localeNamed(const QString &name)
{
    return name == "pl" ? QLocale(QLocale::Polish, QLocale::Poland) : QLocale::c();
}

bool allZero(const auto &buffer)
{
    return std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0; });
}

// Values no page can produce, to see which fields a stopped save wrote.
InstrumentSettings sentinel()
{
    InstrumentSettings s;
    for (const PageField &f : settingsPageFields()) {
        if (f.byteField)
            s.*f.byteField = 0xEE;
        else
            s.*f.wordField = 12345;
    }
    s.Alarm1UpTag = 0xA1;
    s.Alarm1DownTag = 0xB2;
    s.Output1MinTag = 0xC3;
    s.Output1MaxTag = 0xD4;
    return s;
}

int fieldValue(const InstrumentSettings &s, const PageField &f)
{
    return f.byteField ? int(s.*f.byteField) : int(s.*f.wordField);
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void replyFillsPage_data();
    void replyFillsPage();
    void unusedBytesChangeNothing();
    void frameCarriesReplyLayout();
    void frameFixedBytes();
    void frameFromPage_data();
    void frameFromPage();
    void pageRoundTrip_data();
    void pageRoundTrip();
    void fillRunsNoChangeHandler();
    void everyItemCarriesItsCode_data();
    void everyItemCarriesItsCode();
    void saveStops_data();
    void saveStops();
    void bothDecimalMarks();
    void editableListCountsTypedText();
    void readSettingsExchange();
    void readSettingsWithoutReply();
    void tagsEchoedAfterSaves();
    void acknowledgement_data();
    void acknowledgement();
    void portGone();
    void doubtfulValuesNamed_data();
    void doubtfulValuesNamed();
};

void TestSettings::replyFillsPage_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("zero reply") << "" << "C"
        << QStringList{"ComboBox1=°Cdp", "ComboBox10=<none>", "ComboBox7=0 wyłączony",
                       "ComboBox9=0 wyłączony", "ComboBox12=OFF", "ComboBox2=0-20mA",
                       "ComboBox5=0-20mA", "ComboBox11=Loop", "ComboBox13=OFF", "ComboBox14=OFF",
                       "ComboBox15=OFF", "ComboBox3=°Cdp", "ComboBox6=°Cdp", "Edit5=0",
                       "Edit1=0", "Edit12=0", "Edit32=0", "Edit33=0"};
    QTest::newRow("units 0 and 5") << "1:05" << "C"
        << QStringList{"ComboBox1=°Cdp", "ComboBox10=°C", "ComboBox3=°Cdp", "ComboBox6=°C"};
    QTest::newRow("units 7 and 6") << "0:0706" << "C"
        << QStringList{"ComboBox1=°C-°Cdp", "ComboBox10=°F", "ComboBox3=t-tdp",
                       "ComboBox4=t-tdp", "ComboBox6=°F", "ComboBox8=°F"};
    QTest::newRow("temperature system below 5") << "1:04" << "C"
        << QStringList{"ComboBox10=<none>", "ComboBox6=aw", "ComboBox8=aw"};
    QTest::newRow("codes past the lists") << "0:0907" << "C"
        << QStringList{"ComboBox1=<none>", "ComboBox3=<none>", "ComboBox10=<none>",
                       "ComboBox6=t-tdp"};
    QTest::newRow("output ranges 3 and 4") << "18:0304" << "C"
        << QStringList{"ComboBox2=0-20mA", "ComboBox5=4-20mA"};
    QTest::newRow("output ranges 7 and 8") << "18:0708" << "C"
        << QStringList{"ComboBox2=4-20mA", "ComboBox5=<none>"};
    QTest::newRow("alarm modes and buzzer") << "2:0306 40:03" << "C"
        << QStringList{"ComboBox7=3 pomiędzy", "ComboBox9=6 dolny z histerezą",
                       "ComboBox12=AL1&AL2"};
    QTest::newRow("alarm mode past the list") << "2:07 40:04" << "C"
        << QStringList{"ComboBox7=<none>", "ComboBox12=<none>"};
    QTest::newRow("logger lists") << "41:01070C00" << "C"
        << QStringList{"ComboBox11=Stop", "ComboBox15=1h", "ComboBox13=24h", "ComboBox14=OFF"};
    QTest::newRow("record interval past the list") << "41:020D" << "C"
        << QStringList{"ComboBox11=<none>", "ComboBox15=<none>"};
    for (const char *loc : {"C", "pl"}) {
        const bool comma = QString(loc) == "pl";
        auto d = [comma](QString s) { return comma ? s.replace('.', ',') : s; };
        QTest::newRow(qPrintable(QString("thresholds %1").arg(loc)))
            << "6:FF9C 9:7FFF 12:8000 15:0005" << loc
            << QStringList{"Edit5=-10", d("Edit16=3276.7"), d("Edit17=-3276.8"), d("Edit18=0.5")};
        QTest::newRow(qPrintable(QString("output limits %1").arg(loc)))
            << "22:00C8 25:FFFB 28:0001 31:7FFF" << loc
            << QStringList{"Edit1=20", d("Edit2=-0.5"), d("Edit3=0.1"), d("Edit4=3276.7")};
        QTest::newRow(qPrintable(QString("manual temperature and pressure %1").arg(loc)))
            << "45:00E10069" << loc << QStringList{d("Edit32=22.5"), d("Edit33=1.05")};
    }
    QTest::newRow("whole pressure, negative manual temperature") << "45:FF380064" << "pl"
        << QStringList{"Edit32=-20", "Edit33=1"};
    QTest::newRow("cleaning interval 24") << "34:0018" << "C" << QStringList{"Edit12=24"};
    QTest::newRow("cleaning interval -1") << "34:FFFF" << "C" << QStringList{"Edit12=-1"};
}

void TestSettings::replyFillsPage()
{
    QFETCH(QString, reply);
    QFETCH(QString, locale);
    QFETCH(QStringList, shown);

    SettingsPageFixture page;
    // Earlier selections must not survive a code outside the list.
    for (QComboBox *box : page.findChildren<QComboBox *>())
        box->setCurrentIndex(1);
    const QByteArray block = bytesAt(reply, SettingsReplyLength);
    fillSettingsPage(&page, decodeSettingsReply(raw(block)), localeNamed(locale));
    for (const QString &expect : shown)
        QCOMPARE(page.shown(expect.section('=', 0, 0)), expect.section('=', 1));
}

void TestSettings::unusedBytesChangeNothing()
{
    QByteArray block(SettingsReplyLength, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i + 1);
    QByteArray noisy = block;
    for (int i : {4, 5, 14, 17, 20, 21, 30, 33, 36, 37, 38, 39})
        noisy[i] = char(0xAA);
    QCOMPARE(decodeSettingsReply(raw(noisy)), decodeSettingsReply(raw(block)));
}

void TestSettings::frameCarriesReplyLayout()
{
    // Distinct bytes everywhere show where each reply byte lands in the frame.
    QByteArray r(SettingsReplyLength, '\0');
    for (int i = 0; i < r.size(); ++i)
        r[i] = char(0x80 + i);
    const auto frame = encodeSettingsFrame(decodeSettingsReply(raw(r)));
    auto at = [&r](int i) { return std::uint8_t(r[i]); };

    QCOMPARE(frame[3], std::uint8_t(at(0) + 30));
    QCOMPARE(frame[4], std::uint8_t(at(1) + 30));
    QCOMPARE(frame[7], at(0));
    QCOMPARE(frame[8], at(1));
    for (int o = 2; o <= 35; ++o) {
        if (QList<int>{4, 5, 14, 17, 20, 21, 30, 33}.contains(o))
            continue;
        QVERIFY2(frame[o + 3] == at(o), qPrintable(QString("reply byte %1").arg(o)));
    }
    for (int o = 40; o <= 48; ++o)
        QVERIFY2(frame[o - 1] == at(o), qPrintable(QString("reply byte %1").arg(o)));
}

void TestSettings::frameFixedBytes()
{
    InstrumentSettings ones;
    for (const PageField &f : settingsPageFields()) {
        if (f.byteField)
            ones.*f.byteField = 0xFF;
        else
            ones.*f.wordField = -1;
    }
    ones.Alarm1UpTag = ones.Alarm1DownTag = ones.Output1MinTag = ones.Output1MaxTag = 0xFF;
    for (const InstrumentSettings &s : {InstrumentSettings{}, ones}) {
        const auto f = encodeSettingsFrame(s);
        const QByteArray frame(reinterpret_cast<const char *>(f.data()), int(f.size()));
        QCOMPARE(frame.left(3), QByteArray("01m"));
        for (int i : {17, 20, 33, 36})
            QCOMPARE(frame[i], 'k');
        QCOMPARE(frame.mid(23, 2), QByteArray("jj"));
        QCOMPARE(frame.right(3), QByteArray("end"));
    }
    // 255 + 30 is kept to 8 bits.
    QCOMPARE(encodeSettingsFrame(ones)[3], std::uint8_t(29));
}

void TestSettings::frameFromPage_data()
{
    QTest::addColumn<QStringList>("page");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("frame");

    QTest::newRow("units, alarm modes, buzzer")
        << QStringList{"ComboBox1=ppmV", "ComboBox10=°F", "ComboBox7=3 pomiędzy",
                       "ComboBox9=0 wyłączony", "ComboBox12=AL1&AL2"}
        << "C" << "3:202403000206 39:03";
    QTest::newRow("12.5") << QStringList{"Edit5=12.5"} << "C" << "9:007D";
    QTest::newRow("12,5 comma locale") << QStringList{"Edit5=12,5"} << "pl" << "9:007D";
    QTest::newRow("-3") << QStringList{"Edit5=-3"} << "C" << "9:FFE2";
    QTest::newRow("3276.7") << QStringList{"Edit5=3276.7"} << "C" << "9:7FFF";
    QTest::newRow("-3276.8") << QStringList{"Edit5=-3276.8"} << "C" << "9:8000";
    QTest::newRow("-3276.85 rounds to even, inside")
        << QStringList{"Edit5=-3276.85"} << "C" << "9:8000";
    QTest::newRow("halves to even")
        << QStringList{"Edit5=0.25", "Edit16=0.75", "Edit17=-0.25", "Edit33=0.125"}
        << "C" << "9:0002 12:0008 15:FFFE 46:000C";
    QTest::newRow("other thresholds and limits")
        << QStringList{"Edit18=-1,5", "Edit1=4", "Edit2=20,5", "Edit3=-40", "Edit4=100"}
        << "pl" << "18:FFF1 25:0028 28:00CD 31:FE70 34:03E8";
    QTest::newRow("manual temperature and pressure")
        << QStringList{"Edit32=22.5", "Edit33=1"} << "C" << "44:00E10064";
    QTest::newRow("both outputs 4-20mA")
        << QStringList{"ComboBox2=4-20mA", "ComboBox5=4-20mA"} << "C" << "21:0404";
    QTest::newRow("logger lists")
        << QStringList{"ComboBox11=Stop", "ComboBox15=1h", "ComboBox13=OFF", "ComboBox14=24h"}
        << "C" << "40:0107000C";
    QTest::newRow("cleaning interval 24") << QStringList{"Edit12=24"} << "C" << "37:0018";
    QTest::newRow("cleaning interval -1") << QStringList{"Edit12=-1"} << "C" << "37:FFFF";
}

void TestSettings::frameFromPage()
{
    QFETCH(QStringList, page);
    QFETCH(QString, locale);
    QFETCH(QString, frame);

    SettingsPageFixture fixture;
    if (locale == "pl") { // the form's texts are written with a point
        fixture.set("Edit32=22,5");
        fixture.set("Edit33=1,00");
    }
    for (const QString &a : page)
        fixture.set(a);
    InstrumentSettings s;
    try {
        readSettingsPage(&fixture, s, localeNamed(locale));
    } catch (const UserError &e) {
        QFAIL(qPrintable(e.message()));
    }
    const auto f = encodeSettingsFrame(s);
    const QByteArray built(reinterpret_cast<const char *>(f.data()), int(f.size()));
    for (const QString &part : frame.split(' ')) {
        const int offset = part.section(':', 0, 0).toInt();
        const QByteArray bytes = QByteArray::fromHex(part.section(':', 1).toLatin1());
        QCOMPARE(built.mid(offset, bytes.size()).toHex(' '), bytes.toHex(' '));
    }
}

void TestSettings::pageRoundTrip_data()
{
    QTest::addColumn<QString>("reply");
    QTest::newRow("typical") << "0:0205 2:0301 6:00FA 9:FF9C 12:0190 15:FFFB 18:0004"
                                " 22:FE0C 25:0500 28:0001 31:01F4 34:0018 40:0301070B02"
                                " 45:00E1 47:0065";
    QTest::newRow("extremes") << "0:0806 2:0606 6:8000 9:7FFF 12:8001 15:7FFE 18:0404"
                              " 22:8000 25:7FFF 28:FFFF 31:0001 34:8000 40:03010C0C0C"
                              " 45:8000 47:7FFF";
}

void TestSettings::pageRoundTrip()
{
    QFETCH(QString, reply);
    const QByteArray block = bytesAt(reply, SettingsReplyLength);
    const InstrumentSettings read = decodeSettingsReply(raw(block));
    for (const QLocale &locale : {QLocale::c(), localeNamed("pl")}) {
        SettingsPageFixture page;
        fillSettingsPage(&page, read, locale);
        InstrumentSettings back = read;
        readSettingsPage(&page, back, locale);
        QCOMPARE(back, read);
    }
}

void TestSettings::fillRunsNoChangeHandler()
{
    SettingsPageFixture page;
    QList<QSignalSpy *> spies;
    for (const char *name : {"ComboBox1", "ComboBox10"}) {
        QComboBox *box = page.combo(name);
        spies << new QSignalSpy(box, &QComboBox::currentIndexChanged)
              << new QSignalSpy(box, &QComboBox::currentTextChanged)
              << new QSignalSpy(box, &QComboBox::activated);
    }
    InstrumentSettings s;
    s.DisplayUnit = 7;
    s.TempSystemUnit = 6;
    fillSettingsPage(&page, s, QLocale::c());
    QCOMPARE(page.shown("ComboBox1"), QString("°C-°Cdp"));
    for (QSignalSpy *spy : spies)
        QCOMPARE(spy->count(), 0);
    qDeleteAll(spies);
}

using ByteField = std::uint8_t InstrumentSettings::*;
Q_DECLARE_METATYPE(ByteField)

// Every item of every list of the form, in the defined order, against the
// code it stands for: a reordered or retyped item in the form fails here.
void TestSettings::everyItemCarriesItsCode_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<ByteField>("field");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("step");   // code = index * step + offset
    QTest::addColumn<int>("offset");

    const QStringList alarmModes{"0 wyłączony", "1 górny", "2 dolny", "3 pomiędzy", "4 poza",
                                 "5 górny z histerezą", "6 dolny z histerezą"};
    const QStringList intervals{"OFF", "1min", "2min", "5min", "10min", "15min", "30min",
                                "1h", "2h", "4h", "6h", "12h", "24h"};
    QTest::newRow("ComboBox1") << "ComboBox1" << &InstrumentSettings::DisplayUnit
        << QStringList{"°Cdp", "°Fdp", "ppmV", "gm-3", "%Rh", "°C", "°F", "°C-°Cdp", "°F-°Fdp"}
        << 1 << 0;
    QTest::newRow("ComboBox10") << "ComboBox10" << &InstrumentSettings::TempSystemUnit
        << QStringList{"°C", "°F"} << 1 << 5;
    QTest::newRow("ComboBox7") << "ComboBox7" << &InstrumentSettings::Alarm1Mode << alarmModes << 1 << 0;
    QTest::newRow("ComboBox9") << "ComboBox9" << &InstrumentSettings::Alarm2Mode << alarmModes << 1 << 0;
    QTest::newRow("ComboBox12") << "ComboBox12" << &InstrumentSettings::Buzzer
        << QStringList{"OFF", "AL1", "AL2", "AL1&AL2"} << 1 << 0;
    QTest::newRow("ComboBox2") << "ComboBox2" << &InstrumentSettings::Output1Mode
        << QStringList{"0-20mA", "4-20mA"} << 4 << 0;
    QTest::newRow("ComboBox5") << "ComboBox5" << &InstrumentSettings::Output2Mode
        << QStringList{"0-20mA", "4-20mA"} << 4 << 0;
    QTest::newRow("ComboBox11") << "ComboBox11" << &InstrumentSettings::LoggerMode
        << QStringList{"Loop", "Stop"} << 1 << 0;
    QTest::newRow("ComboBox13") << "ComboBox13" << &InstrumentSettings::RecordWhenAl1 << intervals << 1 << 0;
    QTest::newRow("ComboBox14") << "ComboBox14" << &InstrumentSettings::RecordWhenAl2 << intervals << 1 << 0;
    QTest::newRow("ComboBox15") << "ComboBox15" << &InstrumentSettings::RecordInterval << intervals << 1 << 0;
}

void TestSettings::everyItemCarriesItsCode()
{
    QFETCH(QString, list);
    QFETCH(ByteField, field);
    QFETCH(QStringList, items);
    QFETCH(int, step);
    QFETCH(int, offset);

    SettingsPageFixture page;
    QComboBox *box = page.combo(list);
    QVERIFY(box);
    QStringList onForm;
    for (int i = 0; i < box->count(); ++i)
        onForm << box->itemText(i);
    QCOMPARE(onForm, items);
    const QStringList hidden{"°Cdp", "°Fdp", "g/m3", "%Rh", "aw", "°C", "°F", "t-tdp"};
    for (const char *name : {"ComboBox3", "ComboBox4", "ComboBox6", "ComboBox8"}) {
        QStringList h;
        for (int i = 0; i < page.combo(name)->count(); ++i)
            h << page.combo(name)->itemText(i);
        QCOMPARE(h, hidden);
    }

    InstrumentSettings valid; // every list on an item
    valid.TempSystemUnit = 5;
    for (int i = 0; i < items.size(); ++i) {
        InstrumentSettings s = valid;
        s.*field = std::uint8_t(i * step + offset);
        fillSettingsPage(&page, s, QLocale::c());
        QCOMPARE(page.shown(list), items[i]);

        page.set(list + '=' + items[i]);
        InstrumentSettings back;
        back.*field = 0xEE;
        readSettingsPage(&page, back, QLocale::c());
        QCOMPARE(int(back.*field), i * step + offset);
    }
}

void TestSettings::saveStops_data()
{
    QTest::addColumn<QStringList>("page");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("failStep");

    // A typed text that is no number: the field, what was typed and the form
    // it takes, in the caption set in use.
    QTest::newRow("letters in Edit16") << QStringList{"Edit16=abc"} << false
        << "Alarm 1: Próg dolny: „abc” nie jest liczbą; wpisz np. 31.5" << 7;
    QTest::newRow("letters in Edit16, english") << QStringList{"Edit16=abc"} << true
        << "Down threshold Al1: 'abc' is not a number; type e.g. 31.5" << 7;
    QTest::newRow("empty Edit5") << QStringList{"Edit5="} << false
        << "Alarm 1: Próg górny: „” nie jest liczbą; wpisz np. 31.5" << 6;
    QTest::newRow("fraction as cleaning interval") << QStringList{"Edit12=1.5"} << false
        << "Czyszczenie co: „1.5” nie jest liczbą całkowitą; wpisz np. 12" << 16;
    QTest::newRow("fraction as cleaning interval, english") << QStringList{"Edit12=1.5"} << true
        << "Cleaning interval: '1.5' is not a whole number; type e.g. 12" << 16;
    QTest::newRow("letters in pressure") << QStringList{"Edit33=1bar"} << true
        << "Pressure: '1bar' is not a number; type e.g. 1.13" << 22;
    QTest::newRow("letters in pressure, polish") << QStringList{"Edit33=1bar"} << false
        << "Pressure: „1bar” nie jest liczbą; wpisz np. 1.13" << 22;
    QTest::newRow("two marks in Output 1 max") << QStringList{"Edit2=1.000,5"} << false
        << "Wyjście 1 max: „1.000,5” nie jest liczbą; wpisz np. 31.5" << 13;
    QTest::newRow("threshold above range") << QStringList{"Edit5=3276.8"} << false
        << "Pole \"Alarm 1: Próg górny\": wartość 3276.8 jest poza dozwolonym zakresem "
           "od -3276.8 do 3276.7" << 6;
    QTest::newRow("half to even leaves range") << QStringList{"Edit18=3276.75"} << true
        << "Field \"Down threshold Al2\": the value 3276.75 is outside the allowed range "
           "-3276.8 to 3276.7" << 9;
    QTest::newRow("output limit below range") << QStringList{"Edit3=-5000"} << false
        << "Pole \"Wyjście 2 min\": wartość -5000 jest poza dozwolonym zakresem "
           "od -3276.8 do 3276.7" << 14;
    QTest::newRow("pressure below range") << QStringList{"Edit33=-327.69"} << true
        << "Field \"Pressure\": the value -327.69 is outside the allowed range "
           "-327.68 to 327.67" << 22;
    QTest::newRow("cleaning interval above range") << QStringList{"Edit12=40000"} << false
        << "Pole \"Czyszczenie co\": wartość 40000 jest poza dozwolonym zakresem "
           "od -32768 do 32767" << 16;
    QTest::newRow("manual temperature above range") << QStringList{"Edit32=1e4"} << false
        << "Pole \"Manual Temp.\": wartość 1e4 jest poza dozwolonym zakresem "
           "od -3276.8 do 3276.7" << 21;
    QTest::newRow("no temperature system") << QStringList{"ComboBox10=-1"} << false
        << "Pole \"Temp System Unit\": wybierz pozycję z listy" << 2;
    QTest::newRow("no temperature system, english") << QStringList{"ComboBox10=-1"} << true
        << "Field \"Temp. System Unit\": choose an item from the list" << 2;
    QTest::newRow("no output range") << QStringList{"ComboBox5=-1"} << false
        << "Pole \"Wyjście 2: Rodzaj wyjścia\": wybierz pozycję z listy" << 11;
    QTest::newRow("no record interval") << QStringList{"ComboBox15=-1"} << true
        << "Field \"Record interval\": choose an item from the list" << 18;
}

// A reading typed with a comma or a point is the same number in every locale.
void TestSettings::bothDecimalMarks()
{
    for (const char *locale : {"pl_PL", "en_US", "de_DE", "C"}) {
        for (const char *typed : {"31,5", "31.5", " -0,25 ", "-0.25"}) {
            SettingsPageFixture fixture;
            fixture.set("ComboBox10=°F");
            fixture.set(QStringLiteral("Edit5=") + QLatin1String(typed));
            fixture.set(QStringLiteral("Edit33=") + QString::fromLatin1(typed).replace(QLatin1Char('5'), QLatin1Char('3')));
            InstrumentSettings into;
            readSettingsPage(&fixture, into, QLocale(QLatin1String(locale)));
            const bool negative = QByteArray(typed).contains('-');
            QCOMPARE(into.Alarm1UpThreshold, negative ? -2 : 315); // -0,25 in tenths, half to even
            QCOMPARE(into.Pressure, negative ? -23 : 3130);
        }
    }
}

void TestSettings::saveStops()
{
    QFETCH(QStringList, page);
    QFETCH(bool, english);
    QFETCH(QString, message);
    QFETCH(int, failStep);

    SettingsPageFixture fixture;
    fixture.set("ComboBox10=°F");
    fixture.set("Edit5=1.5");
    InstrumentSettings clean;
    readSettingsPage(&fixture, clean, QLocale::c());

    for (const QString &a : page)
        fixture.set(a);
    InstrumentSettings into = sentinel();
    try {
        const UseLanguage language(english);
        readSettingsPage(&fixture, into, QLocale::c());
        QFAIL("the save went through");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), message);
    }
    for (const PageField &f : settingsPageFields()) {
        const int expected = fieldValue(f.step < failStep ? clean : sentinel(), f);
        QVERIFY2(fieldValue(into, f) == expected, f.control);
    }
    QCOMPARE(into.Alarm1UpTag, sentinel().Alarm1UpTag);
    QCOMPARE(into.Output1MaxTag, sentinel().Output1MaxTag);
}

void TestSettings::editableListCountsTypedText()
{
    SettingsPageFixture page;
    QComboBox *units = page.combo("ComboBox1");
    InstrumentSettings s;

    units->setCurrentIndex(-1);
    units->setEditText("ppmV");
    readSettingsPage(&page, s, QLocale::c());
    QCOMPARE(s.DisplayUnit, std::uint8_t(2));

    units->setCurrentIndex(0);
    units->setEditText("°F");
    readSettingsPage(&page, s, QLocale::c());
    QCOMPARE(s.DisplayUnit, std::uint8_t(6));

    units->setEditText("ppm");
    QVERIFY_THROWS_EXCEPTION(UserError, readSettingsPage(&page, s, QLocale::c()));

    // A list the operator cannot type into counts its selection alone.
    units->setEditable(false);
    units->setCurrentIndex(3);
    readSettingsPage(&page, s, QLocale::c());
    QCOMPARE(s.DisplayUnit, std::uint8_t(3));
    units->setCurrentIndex(-1);
    QVERIFY_THROWS_EXCEPTION(UserError, readSettingsPage(&page, s, QLocale::c()));
}

void TestSettings::readSettingsExchange()
{
    const QByteArray reply = bytesAt("0:0706 6:FF9C 8:A1 11:B2 24:C3 27:D4 45:00E1", 49);
    FakePort port;
    port.answer = [&](const QByteArray &frame) {
        return frame == "01s?end" ? reply + QByteArray(30, char(0x77)) : QByteArray();
    };
    Channel ch(&port);
    QList<int> pauses;
    ch.sleeper = [&](int ms) { pauses << ms; };
    ch.setFrame("01xlonger?end"); // a longer frame before must not lengthen this one

    const auto s = ReadSettings(ch);
    QVERIFY(s);
    QCOMPARE(port.writes, QList<QByteArray>{"01s?end"});
    QCOMPARE(pauses, QList<int>{Pause::ReadSettings});
    QCOMPARE(*s, decodeSettingsReply(raw(reply)));
    QCOMPARE(s->Alarm1UpThreshold, std::int16_t(-100));
    QCOMPARE(s->Alarm1UpTag, std::uint8_t(0xA1));
    QCOMPARE(s->Alarm1DownTag, std::uint8_t(0xB2));
    QCOMPARE(s->Output1MinTag, std::uint8_t(0xC3));
    QCOMPARE(s->Output1MaxTag, std::uint8_t(0xD4));
    QVERIFY(allZero(ch.RxBuffer));
}

void TestSettings::readSettingsWithoutReply()
{
    FakePort port;
    Channel ch(&port);
    ch.sleeper = [](int) {};
    // Left over from an earlier exchange: must not pass for settings.
    ch.RxBuffer.fill(0x55);
    const auto s = ReadSettings(ch);
    QVERIFY(s);
    QCOMPARE(*s, InstrumentSettings{});
    QVERIFY(allZero(ch.RxBuffer));

    // Part of a reply: the missing bytes read as zero.
    ch.RxBuffer.fill(0x55);
    port.answer = [](const QByteArray &) { return QByteArray::fromHex("0706"); };
    const auto part = ReadSettings(ch);
    QVERIFY(part);
    QCOMPARE(part->TempSystemUnit, std::uint8_t(6));
    QCOMPARE(part->Pressure, std::int16_t(0));
}

void TestSettings::tagsEchoedAfterSaves()
{
    const QByteArray reply = bytesAt("1:05 8:A1 11:B2 24:C3 27:D4 47:0064", 49);
    FakePort port;
    port.answer = [&](const QByteArray &frame) {
        if (frame == "01s?end")
            return reply;
        return frame.startsWith("01m") ? QByteArray("OK") : QByteArray();
    };
    Channel ch(&port);
    ch.sleeper = [](int) {};
    InstrumentSettings s = *ReadSettings(ch);
    SettingsPageFixture page;
    fillSettingsPage(&page, s, QLocale::c());

    for (const char *threshold : {"1.5", "-2", "0"}) {
        page.set(QString("Edit5=") + threshold);
        readSettingsPage(&page, s, QLocale::c());
        port.writes.clear();
        const WriteResult w = WriteSettings(ch, s);
        QVERIFY(w.sent);
        QVERIFY(w.acknowledged);
        QCOMPARE(port.writes.size(), 1);
        const QByteArray frame = port.writes.first();
        QCOMPARE(frame.size(), 51); // zero bytes inside do not shorten it
        QVERIFY(frame.count('\0') > 10);
        const auto expected = encodeSettingsFrame(s);
        QCOMPARE(frame, QByteArray(reinterpret_cast<const char *>(expected.data()), 51));
        QCOMPARE(frame.mid(11, 1) + frame.mid(14, 1) + frame.mid(27, 1) + frame.mid(30, 1),
                 QByteArray::fromHex("A1B2C3D4"));
        QVERIFY(allZero(ch.TxBuffer));
    }
}

void TestSettings::acknowledgement_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("acknowledged");
    QTest::newRow("OK") << QByteArray("OK") << true;
    QTest::newRow("OK, zero, more") << QByteArray("OK\0junk", 7) << true;
    QTest::newRow("lower case") << QByteArray("ok") << false;
    QTest::newRow("OK and CR") << QByteArray("OK\r") << false;
    QTest::newRow("half of it") << QByteArray("O") << false;
    QTest::newRow("nothing") << QByteArray() << false;
}

void TestSettings::acknowledgement()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, acknowledged);
    FakePort port;
    port.answer = [&](const QByteArray &) { return reply; };
    Channel ch(&port);
    QList<int> pauses;
    ch.sleeper = [&](int ms) { pauses << ms; };
    // An earlier "OK" still in the buffer must not complete a partial reply.
    ch.RxBuffer[0] = 'O';
    ch.RxBuffer[1] = 'K';

    const WriteResult w = WriteSettings(ch, InstrumentSettings{});
    QVERIFY(w.sent);
    QCOMPARE(w.acknowledged, acknowledged);
    QCOMPARE(pauses, QList<int>{Pause::WriteSettings});
    QCOMPARE(port.writes.size(), 1);
    QVERIFY(allZero(ch.TxBuffer));
}

void TestSettings::portGone()
{
    FakePort port;
    port.open = false;
    Channel ch(&port);
    int paused = 0;
    ch.sleeper = [&](int) { ++paused; };
    QVERIFY(!ReadSettings(ch));

    const WriteResult w = WriteSettings(ch, InstrumentSettings{});
    QVERIFY(!w.sent);
    QVERIFY(!w.acknowledged);
    QVERIFY(allZero(ch.TxBuffer));
    QCOMPARE(paused, 0);
    QVERIFY(port.writes.isEmpty());
}

// Values the fields hold but an instrument of this kind does not take are
// listed by field before a save; plausible blocks raise nothing.
void TestSettings::doubtfulValuesNamed_data()
{
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QStringList>("doubts");
    QTest::newRow("plausible") << QStringList{} << QStringList{};
    QTest::newRow("pressure 0.5 and 25 bar") << QStringList{"Pressure=50"} << QStringList{};
    QTest::newRow("pressure 25 bar") << QStringList{"Pressure=2500"} << QStringList{};
    QTest::newRow("pressure 99 bar") << QStringList{"Pressure=9900"}
                                     << QStringList{"Pressure: 99 bar leży poza zakresem przyrządu (od 0,5 do 25 bar)"};
    QTest::newRow("pressure 0.49 bar") << QStringList{"Pressure=49"}
                                       << QStringList{"Pressure: 0,49 bar leży poza zakresem przyrządu (od 0,5 do 25 bar)"};
    QTest::newRow("alarm 1 inside, lower above upper")
        << QStringList{"Alarm1Mode=3", "Alarm1Down=300", "Alarm1Up=200"}
        << QStringList{"Alarm 1: Próg dolny (30) jest wyższy niż Alarm 1: Próg górny (20), a tryb „3 pomiędzy” używa obu"};
    QTest::newRow("alarm 2 outside, lower above upper")
        << QStringList{"Alarm2Mode=4", "Alarm2Down=10", "Alarm2Up=-10"}
        << QStringList{"Alarm 2: Próg dolny (1) jest wyższy niż Alarm 2: Próg górny (-1), a tryb „4 poza” używa obu"};
    QTest::newRow("alarm upper only: thresholds free") << QStringList{"Alarm1Mode=1", "Alarm1Down=300", "Alarm1Up=200"}
                                                     << QStringList{};
    QTest::newRow("equal thresholds") << QStringList{"Alarm1Mode=3", "Alarm1Down=200", "Alarm1Up=200"} << QStringList{};
    QTest::newRow("output 1 min equal max") << QStringList{"Output1Min=600", "Output1Max=600"}
                                            << QStringList{"Wyjście 1 min (60) nie jest mniejsze niż Wyjście 1 max (60)"};
    QTest::newRow("both outputs reversed, and the pressure")
        << QStringList{"Output1Min=10", "Output1Max=0", "Output2Min=5", "Output2Max=-5", "Pressure=0"}
        << QStringList{"Pressure: 0 bar leży poza zakresem przyrządu (od 0,5 do 25 bar)",
                       "Wyjście 1 min (1) nie jest mniejsze niż Wyjście 1 max (0)",
                       "Wyjście 2 min (0,5) nie jest mniejsze niż Wyjście 2 max (-0,5)"};
}

void TestSettings::doubtfulValuesNamed()
{
    QFETCH(QStringList, changes);
    QFETCH(QStringList, doubts);
    InstrumentSettings s;
    s.Pressure = 100;
    s.Alarm1Mode = 3;
    s.Alarm1UpThreshold = 300;
    s.Alarm1DownThreshold = 100;
    s.Alarm2Mode = 4;
    s.Alarm2UpThreshold = 250;
    s.Alarm2DownThreshold = -50;
    s.Output1Min = -400;
    s.Output1Max = 600;
    s.Output2Min = 0;
    s.Output2Max = 1000;
    const std::pair<const char *, std::int16_t InstrumentSettings::*> words[] = {
        {"Pressure", &InstrumentSettings::Pressure},          {"Alarm1Up", &InstrumentSettings::Alarm1UpThreshold},
        {"Alarm1Down", &InstrumentSettings::Alarm1DownThreshold}, {"Alarm2Up", &InstrumentSettings::Alarm2UpThreshold},
        {"Alarm2Down", &InstrumentSettings::Alarm2DownThreshold}, {"Output1Min", &InstrumentSettings::Output1Min},
        {"Output1Max", &InstrumentSettings::Output1Max},      {"Output2Min", &InstrumentSettings::Output2Min},
        {"Output2Max", &InstrumentSettings::Output2Max}};
    for (const QString &c : changes) {
        const QString name = c.section('=', 0, 0);
        const int value = c.section('=', 1).toInt();
        if (name == "Alarm1Mode")
            s.Alarm1Mode = std::uint8_t(value);
        else if (name == "Alarm2Mode")
            s.Alarm2Mode = std::uint8_t(value);
        for (const auto &[n, field] : words)
            if (name == QLatin1String(n))
                s.*field = std::int16_t(value);
    }
    {
        const UseLanguage polish(false);
        QCOMPARE(settingsDoubts(s, QLocale(QLocale::Polish)), doubts);
    }
    // The English set names the same number of fields.
    const UseLanguage english(true);
    QCOMPARE(settingsDoubts(s, QLocale::c()).size(), doubts.size());
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
