#include "EnglishTexts.h"
#include "ChartView.h"
#include "ErrorBox.h"
#include "Language.h"
#include "MainWindow.h"
#include "ProgramTexts.h"
#include "Session.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDir>
#include <QListWidget>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <memory>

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
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
    }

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
        QCOMPARE(tabs, (QStringList{"Wykres", "Ustawienia", "Higrometr", "Rejestrator", "Wilgotność", "Kalibracja"}));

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

        // A fixed size (the original's 795 x 623 outer size less a usual
        // frame): the operator cannot resize the window at all.
        QCOMPARE(w.minimumSize(), QSize(787, 596));
        QCOMPARE(w.maximumSize(), QSize(787, 596));
        QCOMPARE(w.size(), QSize(787, 596));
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

    // The unit lists are mirrored by what the operator does, through the
    // signals the window connects: choosing an item with the keyboard or
    // from the list, and typing.
    void mirroring()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *c1 = find<QComboBox>(w, "ComboBox1");
        auto *c3 = find<QComboBox>(w, "ComboBox3");
        auto *c4 = find<QComboBox>(w, "ComboBox4");
        const auto mirrored = [&] {
            QCoreApplication::processEvents();
            return QStringList{c3->currentText(), c4->currentText()};
        };
        w.activateWindow();
        c1->setFocus();

        // From no item, two steps down: the second item.
        QTest::keyClick(c1, Qt::Key_Down);
        QTest::keyClick(c1, Qt::Key_Down);
        QCOMPARE(c1->currentText(), QStringLiteral("°Fdp"));
        QCOMPARE(mirrored(), (QStringList{"°Fdp", "°Fdp"}));

        c1->showPopup();
        QTest::keyClick(c1->view(), Qt::Key_Down);
        QTest::keyClick(c1->view(), Qt::Key_Return);
        QCOMPARE(c1->currentText(), QStringLiteral("ppmV"));
        QCOMPARE(mirrored(), (QStringList{"ppmV", "ppmV"}));

        // Typed text that is no item goes across as typed, key by key.
        c1->lineEdit()->selectAll();
        QTest::keyClicks(c1->lineEdit(), "x");
        QCOMPARE(mirrored(), (QStringList{"x", "x"}));
        QTest::keyClicks(c1->lineEdit(), "yz");
        QCOMPARE(mirrored(), (QStringList{"xyz", "xyz"}));
        QTest::keyClick(c1->lineEdit(), Qt::Key_Backspace);
        QCOMPARE(mirrored(), (QStringList{"xy", "xy"}));

        auto *c10 = find<QComboBox>(w, "ComboBox10");
        c10->setFocus();
        QTest::keyClick(c10, Qt::Key_Down);
        QTest::keyClick(c10, Qt::Key_Down);
        QCOMPARE(c10->currentText(), QStringLiteral("°F"));
        QCoreApplication::processEvents();
        QCOMPARE(find<QComboBox>(w, "ComboBox6")->currentText(), QStringLiteral("°F"));
        QCOMPARE(find<QComboBox>(w, "ComboBox8")->currentText(), QStringLiteral("°F"));

        // Selection by program does not run the handlers.
        c10->setCurrentIndex(0);
        c1->setCurrentIndex(0);
        QCoreApplication::processEvents();
        QCOMPARE(find<QComboBox>(w, "ComboBox6")->currentText(), QStringLiteral("°F"));
        QCOMPARE(mirrored(), (QStringList{"xy", "xy"}));
    }

    // Typing the start of an item completes it in the box; the hidden lists
    // get what the box then shows, not the few letters typed before the
    // completion.
    void mirroringAfterAutoCompletion()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        auto *c1 = find<QComboBox>(w, "ComboBox1");
        auto *c10 = find<QComboBox>(w, "ComboBox10");
        const auto mirrored = [&] {
            QCoreApplication::processEvents();
            return QStringList{find<QComboBox>(w, "ComboBox3")->currentText(),
                               find<QComboBox>(w, "ComboBox4")->currentText(),
                               find<QComboBox>(w, "ComboBox6")->currentText(),
                               find<QComboBox>(w, "ComboBox8")->currentText()};
        };
        c1->setFocus();
        c1->lineEdit()->selectAll();
        QTest::keyClicks(c1->lineEdit(), "p");
        QCOMPARE(c1->currentText(), QStringLiteral("ppmV"));
        QCOMPARE(mirrored().mid(0, 2), (QStringList{"ppmV", "ppmV"}));
        QTest::keyClicks(c1->lineEdit(), "pm");
        QCOMPARE(mirrored().mid(0, 2), (QStringList{"ppmV", "ppmV"}));
        // Removing the completed part leaves what was typed.
        QTest::keyClick(c1->lineEdit(), Qt::Key_Backspace);
        QCOMPARE(c1->currentText(), QStringLiteral("ppm"));
        QCOMPARE(mirrored().mid(0, 2), (QStringList{"ppm", "ppm"}));

        c10->setFocus();
        c10->lineEdit()->selectAll();
        QTest::keyClicks(c10->lineEdit(), "°");
        QCOMPARE(c10->currentText(), QStringLiteral("°C"));
        QCOMPARE(mirrored().mid(2), (QStringList{"°C", "°C"}));
        QTest::keyClick(c10->lineEdit(), Qt::Key_Backspace); // the completed "C"
        QTest::keyClicks(c10->lineEdit(), "F");
        QCOMPARE(c10->currentText(), QStringLiteral("°F"));
        QCOMPARE(mirrored().mid(2), (QStringList{"°F", "°F"}));
    }

    // Closing while a typed unit waits in the list: the list completes it on
    // losing the focus, and that must not reach the window's handler.
    void closingWithTypedUnitRunsNoHandler()
    {
        auto w = std::make_unique<MainWindow>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->activateWindow();
        auto *c10 = find<QComboBox>(*w, "ComboBox10");
        auto *c6 = find<QComboBox>(*w, "ComboBox6");
        c10->setFocus();
        c10->lineEdit()->selectAll();
        QTest::keyClicks(c10->lineEdit(), "°");
        QCoreApplication::processEvents();
        QCOMPARE(c10->currentText(), QStringLiteral("°C"));
        c6->setEditText(QStringLiteral("unchanged"));
        bool mirrored = false;
        QObject::connect(c6, &QComboBox::editTextChanged, [&mirrored] { mirrored = true; });
        w.reset();
        QVERIFY(!mirrored);
    }

    // Every caption the English set gives the window, exactly.
    void englishCaptions()
    {
        struct Restore
        {
            ~Restore()
            {
                // The other cases run without the translator, as before this one.
                EnglishTexts = false;
                installProgramTexts();
                EnglishTexts = BuiltEnglish;
            }
        } restore;
        EnglishTexts = true;
        QVERIFY(installProgramTexts());
        MainWindow w;
        applyEnglishTexts(&w);
        auto *pages = find<QTabWidget>(w, "PageControl1");
        QStringList tabs;
        for (int i = 0; i < pages->count(); ++i)
            tabs << pages->tabText(i);
        QCOMPARE(tabs, (QStringList{"Chart", "Settings", "Hygrometer", "Logger", "Humidity", "Calibration"}));
        const std::pair<const char *, const char *> captions[] = {
            {"TabSheet1", "Chart"},
            {"TabSheet2", "Settings"},
            {"TabSheet3", "Hygrometer"},
            {"TabSheet4", "Logger"},
            {"Connect", "Connect"},
            {"Button1", "Load chart"},
            {"Label10", "Dew Point Temperature"},
            {"Label11", "Ambient temperature"},
            {"Label8", "Relative humidity [%]"},
            {"Label13", "Peltier power"},
            {"Label14", "Output 1 [mA]"},
            {"Label15", "Output 2 [mA]"},
            {"Label16", "State:"},
            {"Label1", "Output 1 mode:"},
            {"Label2", "Min value"},
            {"Label3", "Max value"},
            {"Label4", "Min value"},
            {"Label5", "Max value"},
            {"Label6", "Up threshold Al1"},
            {"Label7", "Displayed unit"},
            {"Label18", "Unit"},
            {"Label19", "Cleaning interval"},
            {"Label20", "Hour(s)"},
            {"Label24", "Temp. System Unit"},
            {"Label25", "Unit"},
            {"Label26", "Alarm 1 mode"},
            {"Label27", "Down threshold Al1"},
            {"Label28", "Unit"},
            {"Label29", "Alarm 2 mode"},
            {"Label30", "Up threshold Al2"},
            {"Label31", "Down threshold Al2"},
            {"Label32", "Output 2 mode"},
            {"Label33", "Unit"},
            {"Label36", "Humidity"},
            {"Label37", "Temperature"},
            {"Label39", "Time"},
            {"Label40", "Date"},
            {"Label41", "Object ID"},
            {"Label42", "Number"},
            {"Label43", "Enter Number of Record"},
            {"ZapisUstawien", "Save settings"},
            {"Button2", "Load settings"},
            {"Button3", "Load data"},
            {"Button4", "Save all records to file"},
            {"Label57", "Operating time:"},
            {"Label58", "Service values"},
            {"TabSheet5", "Humidity"},
            {"TabSheet6", "Calibration"},
        };
        for (const auto &[name, english] : captions) {
            auto *control = find<QWidget>(w, name);
            QString shown;
            if (auto *label = qobject_cast<QLabel *>(control))
                shown = label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(control))
                shown = button->text();
            else
                shown = pages->tabText(pages->indexOf(control));
            QVERIFY2(shown == QLatin1String(english), name);
        }
        // Not in the English set: unchanged.
        QCOMPARE(find<QLabel>(w, "Label9")->text(), QStringLiteral("Brak komunikacji !"));
        QCOMPARE(find<QLabel>(w, "Label38")->text(), QStringLiteral("Status"));
        QCOMPARE(w.windowTitle(), QStringLiteral("QVT Series Higrometr"));
        QCOMPARE(w.findChild<ChartView *>(QStringLiteral("Chart1"))->titleText(),
                 QStringLiteral("Humidity and temperature chart"));

        const QStringList modes{"0 off", "1 top", "2 bottom", "3 inside", "4 outside", "5 heating", "6 cooling"};
        for (const char *name : {"ComboBox7", "ComboBox9"}) {
            auto *c = find<QComboBox>(w, name);
            QStringList items;
            for (int i = 0; i < c->count(); ++i)
                items << c->itemText(i);
            QCOMPARE(items, modes);
            c->setCurrentIndex(5);
            QCOMPARE(c->currentText(), QStringLiteral("5 heating"));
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

    // The data folder in the status line, changed from the window and kept
    // for the next desktop start (by default QVT10 in the documents); the
    // run's events newest first.
    void dataFolderAndEvents()
    {
        QSettings(QStringLiteral("QVT10"), QStringLiteral("QVT10")).remove(QStringLiteral("record"));
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(desktopDataFolder(), QDir(documents).absoluteFilePath("QVT10"));
        QVERIFY(QDir(desktopDataFolder()).exists());

        QTemporaryDir first, second;
        StartOptions o;
        o.dataDir = first.path();
        MainWindow w(o);
        auto *folder = find<QLabel>(w, "DataFolder");
        QVERIFY2(folder->text().contains(QDir::toNativeSeparators(first.path())), qPrintable(folder->text()));
        QVERIFY(find<QPushButton>(w, "ChangeFolder")->isEnabled());

        auto *events = find<QListWidget>(w, "EventsList");
        QVERIFY(events->item(0)->text().contains("started"));
        w.session().recordEvent("lost", "port=/dev/ttyUSB0");
        w.session().recordEvent("back", "port=/dev/ttyUSB1");
        QVERIFY(events->item(0)->text().contains("back  port=/dev/ttyUSB1"));
        QVERIFY(events->item(1)->text().contains("lost  port=/dev/ttyUSB0"));
        QTest::mouseClick(find<QPushButton>(w, "ShowEvents"), Qt::LeftButton);
        QVERIFY(find<QDialog>(w, "EventsDialog")->isVisible());

        QVERIFY(w.changeDataFolder(second.path()));
        QVERIFY(folder->text().contains(QDir::toNativeSeparators(second.path())));
        QCOMPARE(w.session().dataFolder(), QDir(second.path()).absolutePath());
        QCOMPARE(desktopDataFolder(), QDir(second.path()).absolutePath());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
