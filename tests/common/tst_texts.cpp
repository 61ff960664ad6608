#include "Language.h"
#include "ProgramTexts.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTest>

using namespace qvt;

// The caption set chosen at start, and the texts it brings from the built-in
// translations.
class TestTexts : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        EnglishTexts = BuiltEnglish;
        installProgramTexts();
        QSettings(QStringLiteral("QVT10"), QStringLiteral("QVT10")).clear();
    }

    void bothLanguagesComeFromTheBuiltTranslations()
    {
        const char *ctx = "qvt::FolderLock";
        const char *polish = "Folder danych %1 jest używany przez inny program. "
                             "Zakończ tamten program albo wybierz inny folder danych";
        EnglishTexts = true;
        QVERIFY(installProgramTexts());
        QCOMPARE(QCoreApplication::translate(ctx, polish),
                 QStringLiteral("The data folder %1 is in use by another program. "
                                "Quit that program or choose another data folder"));
        QCOMPARE(QCoreApplication::translate("qvt::calibration::Report", "Wyniki"), QStringLiteral("Results"));

        // Back to Polish at a later start of the same process (tests): the
        // sources themselves, nothing left over from English.
        EnglishTexts = false;
        QVERIFY(installProgramTexts());
        QCOMPARE(QCoreApplication::translate(ctx, polish), QString::fromUtf8(polish));
    }

    void languageNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("english");
        QTest::newRow("pl") << "pl" << true << false;
        QTest::newRow("EN with spaces") << " EN " << true << true;
        QTest::newRow("de") << "de" << false << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("english") << "english" << false << false;
    }
    void languageNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, known);
        QFETCH(bool, english);
        bool chosen = false;
        QCOMPARE(languageFromName(name, &chosen), known);
        if (known)
            QCOMPARE(chosen, english);
    }

    void windowRemembersTheLastChoice()
    {
        QCOMPARE(windowLanguage(std::nullopt), BuiltEnglish);
        QCOMPARE(windowLanguage(!BuiltEnglish), !BuiltEnglish);
        QCOMPARE(windowLanguage(std::nullopt), !BuiltEnglish);
        QCOMPARE(windowLanguage(BuiltEnglish), BuiltEnglish);
        QCOMPARE(windowLanguage(std::nullopt), BuiltEnglish);

        // A hand-edited value the program does not know falls back to the default.
        QSettings(QStringLiteral("QVT10"), QStringLiteral("QVT10")).setValue("window/language", "klingon");
        QCOMPARE(windowLanguage(std::nullopt), BuiltEnglish);
    }
};

QTEST_GUILESS_MAIN(TestTexts)
#include "tst_texts.moc"
