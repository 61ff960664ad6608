// The program's alarms: the rule file (refused whole, naming its line), and
// the evaluator's delays, deadbands, levels, rates, system alarms and
// acknowledgements, on readings with hand-set times.
#include "AlarmEvaluator.h"

#include <QTest>
#include <QTimeZone>
#include <cmath>

using namespace qvt;

namespace {

// A fixed UTC base time. Each reading's time is this base plus its monotonic milliseconds, so Log
// prints times as seconds since t = 0.
const QDateTime Wall(QDate(2026, 12, 13), QTime(12, 0), QTimeZone::utc());

// A plausible reading at second t: dew point and ambient in °C, RH that
// follows from them closely enough for the reply's own cross-check.
Reading reading(double t, double dewC, double ambientC = 20.0, bool plausible = true)
{
    Reading r;
    // The monotonic clock and the wall time move together here. A reading at t = 16 is 16 000 ms
    // in both.
    r.monotonicMs = qint64(t * 1000);
    r.time = Wall.addMSecs(r.monotonicMs);
    // Both temperatures are stored in hundredths of a degree, rounded: 9.5 becomes 950 and 11.0
    // becomes 1100.
    r.telemetry.DewPoint = qint16(std::lround(dewC * 100));
    r.telemetry.AmbientTemperature = qint16(std::lround(ambientC * 100));
    r.plausible = plausible;
    // The derived quantities are computed only after the raw fields and the plausible flag are
    // set. Rules on relative_humidity_pct or volume_ratio_ppmv see values consistent with these
    // fields.
    computeQuantities(r, {PressureSource::Instrument, 1013.25});
    return r;
}

AlarmRuleSet rules(const char *text)
{
    QString error;
    // The name passed here is the one every error message starts with. A file that fails to parse
    // aborts the run, since every caller expects a valid set.
    const auto set = parseAlarmRules(QByteArray(text), QStringLiteral("alarms.ini"), &error);
    if (!set)
        qFatal("%s", qPrintable(error));
    return *set;
}

// Collects every transition the evaluator reports, in the order it reports them.
struct Log
{
    QList<AlarmTransition> all;
    QStringList kinds() const
    {
        QStringList out;
        for (const AlarmTransition &t : all)
            out << QStringLiteral("%1 %2 at %3")
                       .arg(t.kind == AlarmTransition::Raised ? "raised" : t.kind == AlarmTransition::Cleared ? "cleared" : "acknowledged",
                            t.rule)
                       .arg(Wall.msecsTo(t.time) / 1000.0);
        return out;
    }
};

} // namespace

class TestAlarms : public QObject
{
    Q_OBJECT

private slots:
    void badFilesAreRefusedNamingTheLine_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown condition") << QByteArray("[rule a]\nquantity = dew_point_c\ncondition = abovee\nlimit = 3\n")
                                           << "alarms.ini, line 3: condition: 'abovee' is not a condition; use above, below, inside, outside or rate";
        QTest::newRow("not a number") << QByteArray("# lab\n[rule a]\nquantity = dew_point_c\ncondition = above\nlimit = 2,5\n")
                                      << "alarms.ini, line 5: limit: '2,5' is not a number; write e.g. 23.5";
        QTest::newRow("unknown quantity") << QByteArray("[rule a]\nquantity = humidity\n")
                                          << "alarms.ini, line 2: quantity: 'humidity' is not a quantity; use a key of the reading message, e.g. dew_point_c, ambient_temperature_c, relative_humidity_pct";
        QTest::newRow("missing limit") << QByteArray("\n\n[rule a]\nquantity = dew_point_c\ncondition = above\n")
                                       << "alarms.ini, line 3: [rule a] needs limit";
        QTest::newRow("band upside down") << QByteArray("[rule a]\nquantity = ambient_temperature_c\ncondition = inside\nlow = 30\nhigh = 20\n")
                                          << "alarms.ini, line 1: [rule a]: low (30) is above high (20)";
        QTest::newRow("unknown key") << QByteArray("[rule a]\nquantity = dew_point_c\ncondition = above\nlimit = 1\ndelai = 5\n")
                                     << "alarms.ini, line 5: 'delai' is not a setting here; use quantity, condition, limit, low, high, rate, window, deadband, delay, level, acknowledge";
        QTest::newRow("negative delay") << QByteArray("[rule a]\nquantity = dew_point_c\ncondition = above\nlimit = 1\ndelay = -5\n")
                                        << "alarms.ini, line 5: delay: -5 is below 0";
        QTest::newRow("twice") << QByteArray("[rule a]\nquantity = dew_point_c\ncondition = above\nlimit = 1\n[rule a]\n")
                               << "alarms.ini, line 5: [rule a] is given twice (first on line 1)";
        QTest::newRow("not a section") << QByteArray("[alarm a]\n") << "alarms.ini, line 1: 'alarm' is not a kind of section; use rule, system or notice";
        QTest::newRow("relative program") << QByteArray("[notice command]\nprogram = beacon\n")
                                          << "alarms.ini, line 2: program: give the absolute path of the program to run";
        QTest::newRow("setting outside a section") << QByteArray("limit = 3\n") << "alarms.ini, line 1: a setting before any [section]";
    }

    void badFilesAreRefusedNamingTheLine()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QString got;
        // A refused file yields no set at all, and the message is written through the pointer.
        QVERIFY(!parseAlarmRules(text, QStringLiteral("alarms.ini"), &got));
        QCOMPARE(got, error);
    }

    void aWholeFileIsRead()
    {
        // The "# %RH" after 60 is a trailing comment and is dropped, so high reads as 60. Only
        // [rule] sections count toward rules; [system] and [notice] fill their own parts.
        const AlarmRuleSet set = rules("# the clean room\n"
                                       "[rule room-warm]\nquantity = ambient_temperature_c\ncondition = above\nlimit = 23.0\n"
                                       "delay = 60\ndeadband = 0.5\nlevel = warning\n\n"
                                       "[rule room-dry]\nquantity = relative_humidity_pct\ncondition = outside\nlow = 40\nhigh = 60 # %RH\n"
                                       "level = alarm\nacknowledge = optional\n"
                                       "[system no-reply]\ndelay = 30\n"
                                       "[notice command]\nprogram = /usr/bin/true\narguments = on --loud\ntimeout = 5\n");
        QCOMPARE(set.rules.size(), 2);
        QCOMPARE(set.rules[0].id, QStringLiteral("room-warm"));
        QCOMPARE(set.rules[0].line, 2);
        QCOMPARE(set.rules[0].limit, 23.0);
        QCOMPARE(set.rules[0].delaySeconds, 60.0);
        QCOMPARE(set.rules[1].high, 60.0);
        QCOMPARE(set.rules[1].level, AlarmLevel::Alarm);
        // acknowledge = optional turns mustAcknowledge off.
        QVERIFY(!set.rules[1].mustAcknowledge);
        QCOMPARE(set.system.noReplySeconds, 30.0);
        // port-lost is not in this file, so it keeps the default of 60 s.
        QCOMPARE(set.system.portLostSeconds, 60.0);
        QVERIFY(set.command);
        QCOMPARE(set.command->arguments, (QStringList{"on", "--loud"}));
    }

    // The writer's file reads back as the same set: every condition, numbers
    // that a fixed number of decimals would round, the system delays and the
    // command. Sections it does not make stay as they were.
    void writtenFilesReadBackTheSame()
    {
        // The numbers cover many magnitudes: -40.25, 12345.678, 0.001 and 0.00001. Any fixed
        // number of decimals would round at least one of them, so the writer must keep full
        // precision.
        AlarmRuleSet set = rules("[rule a]\nquantity = dew_point_c\ncondition = above\nlimit = -40.25\ndelay = 0.1\n"
                                 "[rule b]\nquantity = relative_humidity_pct\ncondition = below\nlimit = 12345.678\ndeadband = 0.001\n"
                                 "level = alarm\nacknowledge = optional\n"
                                 "[rule c]\nquantity = volume_ratio_ppmv\ncondition = inside\nlow = 0.00001\nhigh = 30000\n"
                                 "[rule d]\nquantity = ambient_temperature_c\ncondition = outside\nlow = 18\nhigh = 23.5\n"
                                 "[rule e]\nquantity = frost_point_c\ncondition = rate\nrate = 2.5\nwindow = 900\n"
                                 "[system port-lost]\ndelay = 7\n[system record]\ndisk-low-mb = 2048\n"
                                 "[notice command]\nprogram = /usr/local/bin/beacon\narguments = --lamp red\ntimeout = 3\n");
        const QByteArray text = alarmRulesText(set);
        QString error;
        auto back = parseAlarmRules(text, QStringLiteral("alarms.ini"), &error);
        QVERIFY2(back, qPrintable(error + "\n" + text));
        // The written text puts sections on other lines than the source did, so line numbers are
        // cleared on both sides. Everything else must compare equal.
        for (AlarmRule &r : set.rules)
            r.line = 0;
        for (AlarmRule &r : back->rules)
            r.line = 0;
        QVERIFY2(*back == set, text.constData());
        // The writer spells out the defaults that the source left out: deadband 0, level warning
        // and acknowledge required.
        QVERIFY(text.startsWith("[rule a]\nquantity = dew_point_c\ncondition = above\nlimit = -40.25\ndelay = 0.1\ndeadband = 0\n"
                                "level = warning\nacknowledge = required\n"));
        set.command.reset();
        // Without a command the writer writes no [notice command], and reading the text back gives
        // none.
        back = parseAlarmRules(alarmRulesText(set), QStringLiteral("alarms.ini"), &error);
        QVERIFY(back && !back->command);

        const QByteArray previous = "# lab\n[rule old]\nquantity = dew_point_c\ncondition = above\nlimit = 1\n"
                                    "[notice mail]\nserver = smtp.example.org # the lab's\nto = a@example.org\n\n"
                                    "[system broker]\ndelay = 5\n[notice pager]\nnumber = 112\n";
        // Merging with a previous file drops its old rules. Sections the writer does not produce,
        // such as [notice mail] with its trailing comment and [notice pager], are copied word for
        // word. [system broker] appears only once.
        const QByteArray merged = alarmRulesText(set, previous);
        QVERIFY2(merged.contains("\n[notice mail]\nserver = smtp.example.org # the lab's\nto = a@example.org\n"), merged.constData());
        QVERIFY(merged.contains("\n[notice pager]\nnumber = 112\n"));
        QVERIFY(!merged.contains("[rule old]"));
        QCOMPARE(merged.count("[system broker]"), 1);
    }

    // A dew point that crosses 10 °C at second 10 and comes back at 40:
    // raised after its delay, not before; cleared only once back past the
    // limit by the deadband.
    void delaysAndDeadbands_data()
    {
        QTest::addColumn<double>("delay");
        QTest::addColumn<double>("deadband");
        QTest::addColumn<QStringList>("expected");
        // The excursion lasts 30 s, from 10 to 39. With delay 5, the first reading that has been
        // over the limit for 5 s is at 10 + 5 = 15. A 60 s delay never completes, so no transition
        // is logged.
        QTest::newRow("no delay") << 0.0 << 0.0 << QStringList{"raised r at 10", "cleared r at 40"};
        QTest::newRow("delay 5 s") << 5.0 << 0.0 << QStringList{"raised r at 15", "cleared r at 40"};
        QTest::newRow("delay longer than the excursion") << 60.0 << 0.0 << QStringList{};
        // With deadband 1 a clear needs 10 − 1 = 9 or below. The 9.5 at 40 and 41 is under the
        // limit but not by the deadband, so the clear waits for the 8.5 at 42.
        QTest::newRow("deadband 1 °C") << 0.0 << 1.0 << QStringList{"raised r at 10", "cleared r at 42"};
    }

    void delaysAndDeadbands()
    {
        QFETCH(double, delay);
        QFETCH(double, deadband);
        QFETCH(QStringList, expected);
        AlarmRuleSet set = rules("[rule r]\nquantity = dew_point_c\ncondition = above\nlimit = 10\n");
        set.rules[0].delaySeconds = delay;
        set.rules[0].deadband = deadband;
        AlarmEvaluator e(set);
        Log log;
        e.onTransition = [&](const AlarmTransition &t) { log.all << t; };
        // One reading each second, from 0 to 50 inclusive.
        for (int t = 0; t <= 50; ++t) {
            // 9.0 until 9 s, 11.0 from 10 to 39 s, then 9.5 at 40 and 41, 8.5 from 42.
            const double dew = t < 10 ? 9.0 : t < 40 ? 11.0 : t < 42 ? 9.5 : 8.5;
            e.take(reading(t, dew));
        }
        QCOMPARE(log.kinds(), expected);
    }

    // Garbage says nothing of the air: a run of implausible replies neither
    // raises nor clears, and does not cut a delay short.
    void implausibleReadingsMoveNothing()
    {
        AlarmEvaluator e(rules("[rule r]\nquantity = dew_point_c\ncondition = above\nlimit = 10\ndelay = 5\n"));
        Log log;
        e.onTransition = [&](const AlarmTransition &t) { log.all << t; };
        // 30 °C would be far over the limit, but these readings are marked implausible, so nothing
        // happens.
        e.take(reading(0, 30.0, 20.0, false));
        e.take(reading(10, 30.0, 20.0, false));
        QVERIFY(log.all.isEmpty());
        e.take(reading(11, 11.0));
        e.take(reading(16, 11.0));
        // The delay counts from 11, the first plausible reading over the limit: 11 + 5 = 16. The
        // implausible reading at 0 does not shorten it.
        QCOMPARE(log.kinds(), QStringList{"raised r at 16"});
        e.take(reading(17, 5.0, 20.0, false));
        QCOMPARE(log.all.size(), 1);
        // An implausible 5 °C after the raise does not clear it, and the alarm stays active.
        QVERIFY(e.listed().front().active);
    }

    void bandsAndRates()
    {
        // band is outside 18 to 22 with a 0.5 deadband, so it clears only at 22 − 0.5 = 21.5 or
        // below. fast is a rate of 6 °C per hour over a 600 s window.
        AlarmEvaluator e(rules("[rule band]\nquantity = ambient_temperature_c\ncondition = outside\nlow = 18\nhigh = 22\ndeadband = 0.5\n"
                               "[rule fast]\nquantity = dew_point_c\ncondition = rate\nrate = 6\nwindow = 600\nlevel = alarm\n"));
        Log log;
        e.onTransition = [&](const AlarmTransition &t) { log.all << t; };
        e.take(reading(0, 5.0, 20.0));
        e.take(reading(1, 5.0, 22.2));  // outside
        e.take(reading(2, 5.0, 21.8));  // inside, but not by the deadband
        e.take(reading(3, 5.0, 21.4));  // back by 0.5 and more
        QCOMPARE(log.kinds(), (QStringList{"raised band at 1", "cleared band at 3"}));
        log.all.clear();
        // 0.05 °C a minute is 3 °C/h, under the 6 °C/h limit; then 0.2 °C a minute, 12 °C/h.
        double dew = 5.0;
        // Ten steps of 0.05 °C a minute, 5.05 up to 5.5. The ambient stays at 20, inside band, so
        // only the rate rule could react.
        for (int m = 1; m <= 10; ++m)
            e.take(reading(m * 60, dew += 0.05, 20.0));
        QVERIFY(log.all.isEmpty());
        // 0.2 °C a minute over the 600 s window is 2 °C in 10 minutes, or 12 °C/h, which is over
        // 6. The rule is raised once and is not raised again while the rise goes on.
        for (int m = 11; m <= 20; ++m)
            e.take(reading(m * 60, dew += 0.2, 20.0));
        QCOMPARE(log.all.size(), 1);
        QCOMPARE(log.all[0].rule, QStringLiteral("fast"));
        QCOMPARE(log.all[0].level, AlarmLevel::Alarm);
    }

    // Raised -> acknowledged -> cleared, and raised -> cleared while
    // unacknowledged: then it stays listed, marked, until someone has seen it.
    void acknowledgement()
    {
        AlarmEvaluator e(rules("[rule r]\nquantity = dew_point_c\ncondition = above\nlimit = 10\n"
                               "[rule quiet]\nquantity = dew_point_c\ncondition = above\nlimit = 12\nacknowledge = optional\n"));
        Log log;
        e.onTransition = [&](const AlarmTransition &t) { log.all << t; };
        // With nothing raised there is nothing to acknowledge, and the call reports false.
        QVERIFY(!e.acknowledge("r", "anna", "nothing to see", Wall));
        // 13 °C is over both limits, 10 and 12, so both rules are listed.
        e.take(reading(0, 13.0));
        QCOMPARE(e.listed().size(), 2u);
        QVERIFY(e.acknowledge("r", "anna", "door left open", Wall.addSecs(5)));
        QCOMPARE(log.all.last().who, QStringLiteral("anna"));
        QCOMPARE(log.all.last().comment, QStringLiteral("door left open"));
        // A second acknowledgement of the same raise is refused.
        QVERIFY(!e.acknowledge("r", "anna", "again", Wall));
        e.take(reading(10, 9.0));
        // r was acknowledged: gone once cleared. quiet needs no acknowledgement.
        QCOMPARE(e.listed().size(), 0u);
        // A second excursion, 13 °C then 9 °C, with no acknowledgement in between.
        e.take(reading(20, 13.0));
        e.take(reading(30, 9.0));
        // Only r is left, cleared but not acknowledged. quiet does not stay listed because its
        // acknowledgement is optional.
        const std::vector<AlarmState> left = e.listed();
        QCOMPARE(left.size(), 1u);
        QCOMPARE(left[0].rule, QStringLiteral("r"));
        QVERIFY(!left[0].active);
        QVERIFY(!left[0].acknowledged);
        // An acknowledgement after the clear is accepted and removes the entry.
        QVERIFY(e.acknowledge("r", "bob", {}, Wall.addSecs(40)));
        QCOMPARE(e.listed().size(), 0u);
        // The details carry the last value, 9, and the limit with its comparison. An empty comment
        // leaves no comment field.
        QCOMPARE(alarmTransitionDetails(log.all.last()), QStringLiteral("rule=r; level=warning; value=9; limit=> 10; who=bob"));
    }

    // The instrument silent longer than the delay: raised once, cleared by
    // the next reply. A port pulled and back within its delay raises nothing.
    void systemAlarms()
    {
        AlarmEvaluator e(rules("[system no-reply]\ndelay = 60\n"));
        Log log;
        e.onTransition = [&](const AlarmTransition &t) { log.all << t; };
        // Measuring starts at 0 and the last reply comes at 1 s. With ticks each second, no-reply
        // is raised at 1 + 60 = 61 and only once.
        e.setMeasuring(true, 0, Wall);
        e.take(reading(1, 5.0));
        for (int t = 2; t <= 100; ++t)
            e.tick(t * 1000, Wall.addSecs(t));
        QCOMPARE(log.kinds(), QStringList{"raised system:no-reply at 61"});
        e.take(reading(101, 5.0));
        QCOMPARE(log.all.size(), 2);
        QCOMPARE(log.all[1].kind, AlarmTransition::Cleared);
        log.all.clear();

        // The port is lost from 110 to 150 s, 40 s, which is shorter than the default port-lost
        // delay of 60 s. Nothing is raised, and the reply at 151 is normal.
        e.setPortLost(true, 110'000, Wall.addSecs(110));
        for (int t = 111; t <= 150; ++t)
            e.tick(t * 1000, Wall.addSecs(t));
        e.setPortLost(false, 150'000, Wall.addSecs(150));
        e.take(reading(151, 5.0));
        QVERIFY2(log.all.isEmpty(), qPrintable(log.kinds().join(", ")));
        // Lost at 200, the port-lost alarm is raised at 200 + 60 = 260. There is no reply after
        // 151 up to 270, yet no-reply is not raised as well.
        e.setPortLost(true, 200'000, Wall.addSecs(200));
        for (int t = 201; t <= 270; ++t)
            e.tick(t * 1000, Wall.addSecs(t));
        // Lost: its own alarm, not "no reply" as well.
        QCOMPARE(log.kinds(), QStringList{"raised system:port-lost at 260"});
    }
};

// A QCoreApplication without a GUI. These tests need no window and no display.
QTEST_GUILESS_MAIN(TestAlarms)
#include "tst_alarms.moc"
