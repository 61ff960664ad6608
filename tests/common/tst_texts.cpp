/*
 * Checks that the program's captions come from the built-in translations. One test reads every
 * message of the translation source with an XML reader. It switches the caption set through
 * EnglishTexts and installProgramTexts, then checks that each own text translates to the
 * translator's English with the same %N markers. It also checks that Polish gives back the source.
 * Other tests check which language names are accepted and that windowLanguage remembers the last
 * choice in QSettings. cleanup restores the built default and clears those settings after every
 * test.
 */
#include "Language.h"
#include "ProgramTexts.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QXmlStreamReader>

using namespace qvt;

namespace {

// One message of the translation source, tagged with the name of the context it sits in;
// unfinished is set when its translation element carries type="unfinished".
struct Message
{
    QString context, source, comment, english;
    bool unfinished = false;
};

// Every message of the translation source, as lupdate and the translator left it.
QList<Message> tsMessages()
{
    // If the file cannot be opened, the list is empty, and the caller's size check reports the
    // source as unreadable.
    QFile f(QStringLiteral(QVT_TS_FILE));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<Message> all;
    // The context's name element comes before its messages, so it is kept across iterations and
    // copied into each new message.
    QString context;
    Message m;
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("name"))
            context = xml.readElementText();
        else if (name == QLatin1String("message"))
            m = Message{context, {}, {}, {}, false};
        else if (name == QLatin1String("source"))
            m.source = xml.readElementText();
        else if (name == QLatin1String("comment"))
            m.comment = xml.readElementText();
        else if (name == QLatin1String("translation")) {
            // The attribute has to be taken before readElementText, which moves the reader past
            // the element.
            m.unfinished = xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
            m.english = xml.readElementText();
            // A message is added only when its translation is seen, so it already holds the source
            // and comment read before it.
            all << m;
        }
    }
    // A malformed file yields nothing rather than a partial list, so the test fails instead of
    // checking half the messages.
    return xml.hasError() ? QList<Message>{} : all;
}

// The %1..%99 a text fills in, in order of number.
QStringList placeholders(const QString &text)
{
    // Takes at most two digits, so "%100" is read as "10".
    static const QRegularExpression marker(QStringLiteral("%(\\d{1,2})"));
    QStringList found;
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found << it.next().captured(1);
    // Both sides are sorted the same way, so string order such as "10" before "2" does no harm.
    // For example, "%2 of %1, %2" gives 2, 1, 2, then 1, 2, 2, then 1, 2.
    found.sort();
    found.removeDuplicates();
    return found;
}

} // namespace

// The caption set chosen at start, and the texts it brings from the built-in
// translations.
class TestTexts : public QObject
{
    Q_OBJECT

    static bool UseEnglish(bool english)
    {
        // installProgramTexts reads this flag, so it must be set first.
        EnglishTexts = english;
        return installProgramTexts();
    }

private slots:
    void cleanup()
    {
        EnglishTexts = BuiltEnglish;
        installProgramTexts();
        // Removes what windowLanguage stored, so the next test starts from the built default.
        QSettings(QStringLiteral("QVT10"), QStringLiteral("QVT10")).clear();
    }

    void bothLanguagesComeFromTheBuiltTranslations()
    {
        const char *ctx = "qvt::FolderLock";
        const char *polish = "Folder danych %1 jest używany przez inny program. "
                             "Zakończ tamten program albo wybierz inny folder danych";
        EnglishTexts = true;
        QVERIFY(installProgramTexts());
        QVERIFY(programTextsEnglish());
        QCOMPARE(QCoreApplication::translate(ctx, polish),
                 QStringLiteral("The data folder %1 is in use by another program. "
                                "Quit that program or choose another data folder"));
        QCOMPARE(QCoreApplication::translate("qvt::calibration::Report", "Wyniki wzorcowania"),
                 QStringLiteral("Calibration results"));

        // Back to Polish at a later start of the same process (tests): the
        // sources themselves, nothing left over from English.
        EnglishTexts = false;
        QVERIFY(installProgramTexts());
        QVERIFY(!programTextsEnglish());
        // With the Polish set, translate hands back the source itself, decoded as UTF-8.
        QCOMPARE(QCoreApplication::translate(ctx, polish), QString::fromUtf8(polish));
    }

    // The program's own texts (every context in qvt::; the form's captions
    // that stay Polish in English live in the context "MainWindow") all have English,
    // and the built-in .qm gives exactly that English; Polish gives the source.
    void everyOwnTextHasEnglishInTheBuiltTranslations()
    {
        const QList<Message> all = tsMessages();
        // Fewer than 300 messages means the file was missing or broken, not that the texts are
        // wrong.
        QVERIFY2(all.size() > 300, "the translation source could not be read");
        int own = 0;
        QStringList missing, wrong, placeholderMismatch;
        QVERIFY(UseEnglish(true));
        for (const Message &m : all) {
            // Only the program's own contexts must have English; the MainWindow captions are
            // covered by the Polish pass below.
            if (!m.context.startsWith(QLatin1String("qvt::")))
                continue;
            ++own;
            const QByteArray context = m.context.toUtf8(), source = m.source.toUtf8(), comment = m.comment.toUtf8();
            if (m.unfinished || m.english.isEmpty()) {
                missing << m.context + QLatin1String(": ") + m.source.left(60);
                continue;
            }
            // The comment is the disambiguation; passing nullptr when it is empty matches messages
            // that were stored without one.
            const QString got = QCoreApplication::translate(context, source, comment.isEmpty() ? nullptr : comment.constData());
            if (got != m.english)
                wrong << m.context + QLatin1String(": ") + m.source.left(60);
            if (placeholders(m.source) != placeholders(m.english))
                placeholderMismatch << m.context + QLatin1String(": ") + m.source.left(60);
        }
        QVERIFY(own > 200);
        QVERIFY2(missing.isEmpty(), qPrintable(QLatin1String("no English: ") + missing.join(QLatin1String(" | "))));
        QVERIFY2(wrong.isEmpty(), qPrintable(QLatin1String("not from the .qm: ") + wrong.join(QLatin1String(" | "))));
        QVERIFY2(placeholderMismatch.isEmpty(),
                 qPrintable(QLatin1String("other %N: ") + placeholderMismatch.join(QLatin1String(" | "))));

        // This pass covers every context, MainWindow included, and each must return its own
        // source.
        QVERIFY(UseEnglish(false));
        for (const Message &m : all) {
            const QByteArray comment = m.comment.toUtf8();
            QCOMPARE(QCoreApplication::translate(m.context.toUtf8(), m.source.toUtf8(),
                                                 comment.isEmpty() ? nullptr : comment.constData()),
                     m.source);
        }
    }

    void languageNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("english");
        QTest::newRow("pl") << "pl" << true << false;
        // Surrounding spaces and upper case are still accepted as English.
        QTest::newRow("EN with spaces") << " EN " << true << true;
        QTest::newRow("de") << "de" << false << false;
        QTest::newRow("empty") << "" << false << false;
        // A full language name is not one of the accepted names.
        QTest::newRow("english") << "english" << false << false;
    }
    void languageNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, known);
        QFETCH(bool, english);
        bool chosen = false;
        QCOMPARE(languageFromName(name, &chosen), known);
        // chosen is only compared when the name is known, since nothing is required of it
        // otherwise.
        if (known)
            QCOMPARE(chosen, english);
    }

    void windowRemembersTheLastChoice()
    {
        // With nothing stored, the built default is returned; a value passed in is stored and then
        // reported by later calls without one.
        QCOMPARE(windowLanguage(std::nullopt), BuiltEnglish);
        QCOMPARE(windowLanguage(!BuiltEnglish), !BuiltEnglish);
        QCOMPARE(windowLanguage(std::nullopt), !BuiltEnglish);
        QCOMPARE(windowLanguage(BuiltEnglish), BuiltEnglish);
        QCOMPARE(windowLanguage(std::nullopt), BuiltEnglish);

        // A hand-edited value the program does not know falls back to the default.
        QSettings(QStringLiteral("QVT10"), QStringLiteral("QVT10")).setValue("window/language", "klingon");
        // A stored value the program does not know gives the built default again.
        QCOMPARE(windowLanguage(std::nullopt), BuiltEnglish);
    }
};

// No windows are needed, but QCoreApplication::translate needs the application object this
// creates.
QTEST_GUILESS_MAIN(TestTexts)
#include "tst_texts.moc"
