// The link's cadence on a clock the test moves by hand: where each poll
// falls, what an overrun, a missed reply or a lost port does to the polls,
// and where other jobs fit between them. Virtual time: nothing here waits.

#include "Channel.h"
#include "FakePort.h"
#include "Link.h"
#include "ManualClock.h"
#include "MeasureLoop.h"

#include <QTemporaryDir>
#include <QTest>

using namespace qvt;
using qvt::test::FakePort;
using qvt::test::ManualClock;
using ms = std::chrono::milliseconds;

Q_DECLARE_METATYPE(qvt::PollOutcome)

namespace {

// The wall clock at the start stands 250 ms past a whole second.
constexpr qint64 WallStart = 1'700'000'000'250;
constexpr qint64 FirstPoll = 750;
// A poll's time on the link: the request's line time, the 500 ms pause, decoding.
constexpr int PollMs = 520;

struct Job
{
    QByteArray name;
    qint64 start = 0;
};

// A link on a manual clock with a scripted poll; times in ms since the start.
struct Run
{
    ManualClock clock{WallStart};
    Link link{&clock};
    QList<qint64> polls;
    QList<Job> jobs;
    std::function<PollOutcome(int)> outcome = [](int) { return PollOutcome::Replied; };
    std::function<int(int)> pollMs = [](int) { return PollMs; };

    void start()
    {
        link.startCadence([this](LinkContext &) {
            const int n = int(polls.size());
            polls << clock.elapsed();
            clock.pass(ms(pollMs(n)));
            return outcome(n);
        });
    }
    void post(const QByteArray &name, int durationMs)
    {
        link.post([this, name, durationMs](LinkContext &) {
            jobs.append({name, clock.elapsed()});
            clock.pass(ms(durationMs));
        }, durationMs);
    }
    // Lets virtual time go on until ms since the start.
    void runUntil(qint64 t)
    {
        link.runAndWait([this, t](LinkContext &) { clock.advance(ms(std::max<qint64>(t - clock.elapsed(), 0))); });
    }
    qint64 jobStart(const QByteArray &name) const
    {
        for (const Job &j : jobs)
            if (j.name == name)
                return j.start;
        return -1;
    }
};

QList<qint64> onThePhase(int count, qint64 from = FirstPoll)
{
    QList<qint64> t;
    for (int i = 0; i < count; ++i)
        t << from + 1000 * i;
    return t;
}

} // namespace

class TestCadence : public QObject
{
    Q_OBJECT

private slots:
    // The first poll on the wall clock's next whole second, then one a second.
    void pollsOnTheWholeSecond()
    {
        Run r;
        r.start();
        r.runUntil(10'000);
        QCOMPARE(r.polls, onThePhase(10));
        for (qint64 t : r.polls)
            QCOMPARE((WallStart + t) % 1000, 0);
    }

    // Only a port that is gone ends the cadence; a poll without a reply is
    // followed by the next one as usual.
    void outcomes_data()
    {
        QTest::addColumn<PollOutcome>("third");
        QTest::addColumn<int>("polls");
        QTest::newRow("replied") << PollOutcome::Replied << 10;
        QTest::newRow("missed reply") << PollOutcome::NoReply << 10;
        QTest::newRow("port gone") << PollOutcome::PortGone << 3;
    }
    void outcomes()
    {
        QFETCH(PollOutcome, third);
        QFETCH(int, polls);
        Run r;
        r.outcome = [third](int n) { return n == 2 ? third : PollOutcome::Replied; };
        r.start();
        r.runUntil(10'000);
        QCOMPARE(r.polls, onThePhase(polls));
        // Jobs are not held back for a cadence that has ended.
        r.post("settings", 900);
        r.runUntil(10'001);
        QCOMPARE(r.jobs.size(), 1);
    }

    // A poll that overruns (a send that keeps failing) moves the later polls
    // to the next free second: never two polls back to back, never off the phase.
    void overrunKeepsThePhase_data()
    {
        QTest::addColumn<int>("overrunMs");
        QTest::addColumn<QList<qint64>>("expected");
        const QList<qint64> upTo3 = onThePhase(3);
        QTest::newRow("less than a period") << 1300 << upTo3 + onThePhase(6, 4750);
        QTest::newRow("one and a half periods") << 2500 << upTo3 + onThePhase(5, 5750);
        QTest::newRow("just over two periods") << 2001 << upTo3 + onThePhase(5, 5750);
        QTest::newRow("three periods and more") << 3300 << upTo3 + onThePhase(4, 6750);
    }
    void overrunKeepsThePhase()
    {
        QFETCH(int, overrunMs);
        QFETCH(QList<qint64>, expected);
        Run r;
        r.pollMs = [overrunMs](int n) { return n == 2 ? overrunMs : PollMs; };
        r.start();
        r.runUntil(10'000);
        QCOMPARE(r.polls, expected);
    }

    // A job goes between two polls only when it ends before the next is due;
    // one longer than any gap goes straight after a poll.
    void jobsFitBetweenPolls()
    {
        Run r;
        r.start();
        r.runUntil(FirstPoll + PollMs); // 480 ms to the next poll
        r.post("fits", 300);
        r.post("too long for what is left", 400);
        r.runUntil(3000);
        QCOMPARE(r.jobStart("fits"), FirstPoll + PollMs);
        QCOMPARE(r.jobStart("too long for what is left"), 1750 + PollMs);
        QCOMPARE(r.polls, onThePhase(3));

        r.post("longer than any gap", 900);
        r.runUntil(8000);
        const qint64 long_ = r.jobStart("longer than any gap");
        QCOMPARE(long_, 2750 + PollMs); // the first chance: just after a poll
        // The poll it holds up comes as soon as it ends; the next are on the phase again.
        QCOMPARE(r.polls.mid(0, 4), onThePhase(3) + QList<qint64>{long_ + 900});
        QCOMPARE(r.polls.mid(4), onThePhase(4, 4750));
    }

    // Stopping the cadence lets the jobs held back for the poll go at once.
    void stopReleasesHeldJobs()
    {
        Run r;
        r.start();
        r.runUntil(FirstPoll + PollMs + 400);
        r.post("held", 300);
        r.runUntil(FirstPoll + PollMs + 401);
        QVERIFY(r.jobs.isEmpty());
        r.link.stopCadence();
        r.runUntil(FirstPoll + PollMs + 402);
        QCOMPARE(r.jobStart("held"), FirstPoll + PollMs + 401);
        r.runUntil(5000);
        QCOMPARE(r.polls.size(), 1);
    }

    // The wall clock set half a second ahead: the polls creep towards its new
    // second by a few ms a cycle, never two in one second, never a second skipped.
    void wallClockStepMovesThePollsGently()
    {
        Run r;
        r.start();
        r.runUntil(3000);
        r.clock.stepWall(ms(400));
        r.runUntil(200'000);
        QVERIFY(r.polls.size() > 190);
        for (int i = 1; i < r.polls.size(); ++i) {
            const qint64 gap = r.polls[i] - r.polls[i - 1];
            QVERIFY2(gap >= 995 && gap <= 1000, qPrintable(QString("gap %1 ms").arg(gap)));
        }
        QCOMPARE((WallStart + 400 + r.polls.last()) % 1000, 0);
    }

    // The measurement cycle on the cadence: a reply missed once is an
    // error shown for that second, and measuring goes on.
    void missedReplyKeepsMeasuring()
    {
        QTemporaryDir dir;
        FakePort port;
        int requests = 0;
        port.answer = [&requests](const QByteArray &frame) {
            if (frame != "01t?end")
                return QByteArray();
            return ++requests == 3 ? QByteArray() : QByteArray(32, '\x01');
        };
        ManualClock clock(WallStart);
        Link link(&clock);
        Channel channel(&port);
        channel.sleeper = [&clock](int pauseMs) { clock.pass(ms(pauseMs)); };
        MeasureLoop loop(QLocale::c());
        int replies = 0;
        QList<bool> missed; // port lost?
        connect(&loop, &MeasureLoop::replied, &loop, [&replies] { ++replies; }, Qt::DirectConnection);
        connect(&loop, &MeasureLoop::noReply, &loop, [&missed](bool lost) { missed << lost; },
                Qt::DirectConnection);
        link.runAndWait([&](LinkContext &) { loop.attach(channel, dir.filePath("jrt1.txt")); });
        link.startCadence([&loop](LinkContext &) { return loop.cycle(); });
        link.runAndWait([&clock](LinkContext &) { clock.advance(ms(6000)); });
        QCOMPARE(requests, 6);
        QCOMPARE(replies, 5);
        QCOMPARE(missed, QList<bool>{false});

        // A port that refuses every send: reported lost, and the polls end.
        port.open = false;
        link.runAndWait([&clock](LinkContext &) { clock.advance(ms(5000)); });
        QCOMPARE(missed, (QList<bool>{false, true}));
        QCOMPARE(requests, 6);
    }
};

QTEST_GUILESS_MAIN(TestCadence)
#include "tst_cadence.moc"
