// The catalogue of events against what the program writes and what the
// README tells: a name written that is not listed, or a list that no longer
// matches, fails here.
#include "EventCatalogue.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>

using namespace qvt;

class TestEvents : public QObject
{
    Q_OBJECT

private slots:
    void readmeListsTheCatalogue()
    {
        QFile readme(QStringLiteral(QVT_SOURCE_DIR "/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        const QString begin = QStringLiteral("<!-- events: made from src/record/EventList.inc -->\n");
        const qsizetype from = text.indexOf(begin);
        const qsizetype to = text.indexOf(QStringLiteral("\n<!-- /events -->"));
        QVERIFY2(from >= 0 && to > from, "the README's table of events is missing");
        QCOMPARE(text.mid(from + begin.size(), to - from - begin.size()), eventCatalogueMarkdown());
    }

    void namesAreUniqueAndSeverityKnown()
    {
        QSet<QString> names;
        for (const EventKind *e : eventCatalogue()) {
            QVERIFY2(!names.contains(e->nameText()), qPrintable(e->nameText()));
            names << e->nameText();
            QVERIFY(e->priority >= 3 && e->priority <= 6);
            QVERIFY(QString::fromUtf8(e->polish).size() > 3 && QString::fromUtf8(e->english).size() > 3);
        }
        // What the operator must act on or watch, as the journal filters it.
        QCOMPARE(findEvent("no-reply")->priority, 4);
        QCOMPARE(findEvent("implausible-reading")->priority, 4);
        QCOMPARE(findEvent("log-lost")->priority, 3);
        QVERIFY(!findEvent("log-dropped"));
    }

    // Runs after every other test (ctest DEPENDS): each name any of them
    // wrote, in any process, is in the catalogue.
    void everyNameWrittenIsListed()
    {
        const QDir trace(QStringLiteral(QVT_EVENT_TRACE_DIR));
        const QStringList files = trace.entryList({QStringLiteral("events-*.txt")}, QDir::Files);
        if (files.isEmpty())
            QSKIP("no test wrote an event yet: run the whole suite");
        QSet<QByteArray> seen;
        for (const QString &f : files) {
            QFile in(trace.filePath(f));
            QVERIFY(in.open(QIODevice::ReadOnly));
            for (const QByteArray &line : in.readAll().split('\n'))
                if (!line.isEmpty())
                    seen << line;
        }
        for (const QByteArray &name : std::as_const(seen))
            QVERIFY2(findEvent(name.toStdString()), name.constData());
        // The run's story was told at all: the trace is not empty by accident.
        QVERIFY(seen.contains("connected") && seen.contains("stopped"));
    }
};

QTEST_GUILESS_MAIN(TestEvents)
#include "tst_events.moc"
