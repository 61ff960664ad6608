#include "EnglishTexts.h"
#include "ErrorBox.h"
#include "MainWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace qvt;

class TestMainWindow : public QObject
{
    Q_OBJECT

    template <class T>
    static T *find(QWidget &w, const char *name)
    {
        T *c = w.findChild<T *>(QLatin1String(name));
        if (!c)
            qFatal("control %s missing", name);
        return c;
    }

private slots:
    void startState()
    {
        MainWindow w;
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("QVT Series Higrometr"));
        auto *pages = find<QTabWidget>(w, "PageControl1");
        QCOMPARE(pages->geometry(), QRect(0, 0, 785, 593));
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabSheet3"));
        QStringList tabs;
        for (int i = 0; i < pages->count(); ++i)
            tabs << pages->tabText(i);
        QCOMPARE(tabs, (QStringList{"Wykres", "Ustawienia", "Higrometr", "Rejestrator", "Wilgotność"}));

        auto *connect = find<QPushButton>(w, "Connect");
        QVERIFY(connect->isEnabled());
        QCOMPARE(connect->text(), QStringLiteral("Połącz"));
        QCOMPARE(find<QLineEdit>(w, "Edit20")->text(), QStringLiteral("- - - - -"));
        QCOMPARE(find<QLineEdit>(w, "Edit14")->text(), QStringLiteral("- - - - -"));
        QCOMPARE(find<QLineEdit>(w, "Edit6")->text(), QStringLiteral("- - - -"));
        QVERIFY(find<QLineEdit>(w, "Edit20")->isReadOnly());
        QVERIFY(find<QProgressBar>(w, "ProgressBar1")->isHidden());
        QVERIFY(find<QLabel>(w, "Label9")->isHidden());
        QCOMPARE(find<QLabel>(w, "Label9")->text(), QStringLiteral("Brak komunikacji !"));
        QCOMPARE(find<QComboBox>(w, "ComboBox1")->currentText(), QStringLiteral("°Cdp"));
        QCOMPARE(find<QComboBox>(w, "ComboBox1")->currentIndex(), -1);
        QCOMPARE(find<QLineEdit>(w, "Edit32")->text(), QStringLiteral("22.5"));
        QCOMPARE(find<QLineEdit>(w, "Edit33")->text(), QStringLiteral("1.00"));

        // Resizing the window does not move or resize the page control.
        w.resize(1000, 800);
        QCOMPARE(pages->geometry(), QRect(0, 0, 785, 593));
    }

    // Every reading the program shows is on the visible part of its page,
    // with its caption.
    void readingsInView()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QWidget *page = find<QWidget>(w, "TabSheet3");
        const QRect area = page->rect();
        for (const char *name : {"Edit20", "Edit14", "Edit6", "Edit15", "Edit7", "Edit8", "Edit9",
                                 "Edit13", "Edit10", "Edit11", "Edit19", "Edit21", "Edit22",
                                 "Edit23", "Label35", "Label16", "Label23", "Label22", "Label12",
                                 "Label13", "Label21", "Label14", "Label15", "Label34", "Label57",
                                 "Label58", "Connect", "Button1"}) {
            QWidget *c = find<QWidget>(w, name);
            QVERIFY2(c->isVisible(), name);
            QVERIFY2(area.contains(c->geometry()), name);
        }
    }

    void mirroring()
    {
        MainWindow w;
        w.show();
        auto *c1 = find<QComboBox>(w, "ComboBox1");
        c1->setCurrentIndex(1);
        emit c1->activated(1);
        QCOMPARE(find<QComboBox>(w, "ComboBox3")->currentText(), QStringLiteral("°Fdp"));
        QCOMPARE(find<QComboBox>(w, "ComboBox4")->currentText(), QStringLiteral("°Fdp"));

        // Typed text goes across as it is typed, even when it is no item.
        c1->lineEdit()->clear();
        QStringList seen;
        QTest::keyClick(c1->lineEdit(), Qt::Key_A);
        seen << find<QComboBox>(w, "ComboBox3")->currentText();
        QTest::keyClicks(c1->lineEdit(), "bc");
        QCOMPARE(seen, QStringList{"a"});
        QCOMPARE(find<QComboBox>(w, "ComboBox3")->currentText(), QStringLiteral("abc"));
        QCOMPARE(find<QComboBox>(w, "ComboBox4")->currentText(), QStringLiteral("abc"));

        auto *c10 = find<QComboBox>(w, "ComboBox10");
        c10->setCurrentIndex(1);
        emit c10->activated(1);
        QCOMPARE(find<QComboBox>(w, "ComboBox6")->currentText(), QStringLiteral("°F"));
        QCOMPARE(find<QComboBox>(w, "ComboBox8")->currentText(), QStringLiteral("°F"));

        // Selection by program does not run the handlers.
        c10->setCurrentIndex(0);
        QCOMPARE(find<QComboBox>(w, "ComboBox6")->currentText(), QStringLiteral("°F"));
    }

    void englishCaptions()
    {
        MainWindow w;
        applyEnglishTexts(&w);
        auto *pages = find<QTabWidget>(w, "PageControl1");
        QStringList tabs;
        for (int i = 0; i < pages->count(); ++i)
            tabs << pages->tabText(i);
        QCOMPARE(tabs, (QStringList{"Chart", "Settings", "Hygrometer", "Logger", "Humidity"}));
        QCOMPARE(find<QLabel>(w, "Label2")->text(), QStringLiteral("Min value"));
        QCOMPARE(find<QLabel>(w, "Label4")->text(), QStringLiteral("Min value"));
        for (const char *unit : {"Label18", "Label25", "Label28", "Label33"})
            QCOMPARE(find<QLabel>(w, unit)->text(), QStringLiteral("Unit"));
        QCOMPARE(find<QLabel>(w, "Label27")->text(), QStringLiteral("Down threshold Al1"));
        QCOMPARE(find<QLabel>(w, "Label31")->text(), QStringLiteral("Down threshold Al2"));
        QCOMPARE(find<QLabel>(w, "Label40")->text(), QStringLiteral("Date"));
        QCOMPARE(find<QLabel>(w, "Label16")->text(), QStringLiteral("State:"));
        QCOMPARE(find<QPushButton>(w, "Connect")->text(), QStringLiteral("Connect"));
        QCOMPARE(find<QPushButton>(w, "Button4")->text(), QStringLiteral("Save all records to file"));
        // Not in the table: unchanged.
        QCOMPARE(find<QLabel>(w, "Label9")->text(), QStringLiteral("Brak komunikacji !"));
        QCOMPARE(find<QLabel>(w, "Label38")->text(), QStringLiteral("Status"));
        QCOMPARE(w.windowTitle(), QStringLiteral("QVT Series Higrometr"));

        for (const char *name : {"ComboBox7", "ComboBox9"}) {
            auto *c = find<QComboBox>(w, name);
            QCOMPARE(c->count(), 7);
            c->setCurrentIndex(5);
            QCOMPARE(c->currentText(), QStringLiteral("5 heating"));
            QCOMPARE(c->itemText(0), QStringLiteral("0 off"));
        }
        QCOMPARE(find<QComboBox>(w, "ComboBox12")->itemText(3), QStringLiteral("AL1&AL2"));
    }

    void polishItems()
    {
        MainWindow w;
        auto *c = find<QComboBox>(w, "ComboBox7");
        QCOMPARE(c->itemText(5), QStringLiteral("5 górny z histerezą"));
        QCOMPARE(find<QComboBox>(w, "ComboBox1")->count(), 9);
        QCOMPARE(find<QComboBox>(w, "ComboBox3")->itemText(2), QStringLiteral("g/m3"));
        QCOMPARE(find<QComboBox>(w, "ComboBox15")->itemText(12), QStringLiteral("24h"));
    }

    void errorBoxAddsFullStop()
    {
        QStringList shown;
        boxHooks().error = [&](const QString &t) { shown << t; };
        showErrorBox(nullptr, QStringLiteral("File not found"));
        showErrorBox(nullptr, QStringLiteral("'abc' is not a valid time."));
        boxHooks().error = nullptr;
        QCOMPARE(shown, (QStringList{"File not found.", "'abc' is not a valid time."}));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
