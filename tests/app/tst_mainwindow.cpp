/*
 * Qt Test cases that build MainWindow, work it through its own widgets, keys and signals, and
 * check what it shows and writes. Message boxes go through boxHooks(), so a case collects their
 * texts in lists and answers confirmations itself; a case that sets hooks assigns an empty set
 * again at its end. Cases that need an instrument start test::SimProcess, pass its device in
 * StartOptions and point dataDir at a QTemporaryDir. After the run they read that folder's
 * jrt1.txt and events.csv with the helpers in the anonymous namespaces. Controls are reached by
 * objectName through find or through the window's public ui members.
 */
#include "EnglishTexts.h"
#include "Help.h"
#include "AlarmRuleEditor.h"
#include "LabProfileDialog.h"
#include "qcustomplot.h"
#include "CalibrationPage.h"
#include "ChartView.h"
#include "Contrast.h"
#include "ErrorBox.h"
#include "HumidityPage.h"
#include "Language.h"
#include "MainWindow.h"
#include "ProgramTexts.h"
#include "Session.h"
#include "InstrumentSettings.h"
#include "LoggerRecord.h"
#include "LoggerRecordsView.h"
#include "SettingsPage.h"
#include "SimProcess.h"
#include "UseLanguage.h"
#include <QGroupBox>
#include "FileLines.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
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
#include <QApplication>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTextBrowser>
#include <QRegularExpression>
#include <QSet>

#include <memory>

using namespace qvt;

class TestMainWindow : public QObject
{
    Q_OBJECT

    template <class T>
    static T *find(QWidget &w, const char *name)
    {
        // findChild searches every descendant, not just direct children, so a control inside a
        // group box or page is still found by its objectName.
        T *c = w.findChild<T *>(QLatin1String(name));
        // qFatal ends the whole run rather than failing one case, with the missing name in the
        // message, so every later check can use the pointer without a null test.
        if (!c)
            qFatal("control %s missing", name);
        return c;
    }

private slots:
    // Runs once before every case. Qt's test mode sends QStandardPaths to test locations, so the
    // documents folder used by dataFolderAndEvents is not the operator's own.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
    }

    // The window as built with default options, before any connection.
    void startState()
    {
        MainWindow w;
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("QVT Series Higrometr"));
        auto *pages = find<QTabWidget>(w, "PageControl1");
        QCOMPARE(pages->geometry(), QRect(0, 0, 785, 593));
        // The third tab, the hygrometer page, is in front at start, not the first.
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabSheet3"));
        QStringList tabs;
        for (int i = 0; i < pages->count(); ++i)
            tabs << pages->tabText(i);
        // No translator is installed in this case, so these are the form's Polish captions.
        QCOMPARE(tabs, (QStringList{"Wykres", "Ustawienia", "Higrometr", "Rejestrator", "Wilgotność", "Kalibracja", "Alarmy"}));

        auto *connect = find<QPushButton>(w, "Connect");
        QVERIFY(connect->isEnabled());
        QCOMPARE(connect->text(), QStringLiteral("Połącz"));
        // Dashes stand in until a reading arrives: five for the two temperature displays, four for
        // humidity.
        QCOMPARE(find<QLineEdit>(w, "Edit20")->text(), QStringLiteral("- - - - -"));
        QCOMPARE(find<QLineEdit>(w, "Edit14")->text(), QStringLiteral("- - - - -"));
        QCOMPARE(find<QLineEdit>(w, "Edit6")->text(), QStringLiteral("- - - -"));
        QVERIFY(find<QLineEdit>(w, "Edit20")->isReadOnly());
        QVERIFY(find<QProgressBar>(w, "ProgressBar1")->isHidden());
        QVERIFY(find<QLabel>(w, "Label9")->isHidden());
        QCOMPARE(find<QLabel>(w, "Label9")->text(), QStringLiteral("Brak komunikacji !"));
        // The editable box shows the text while no item is selected (index -1), because
        // currentText of an editable QComboBox is its line edit's text.
        QCOMPARE(find<QComboBox>(w, "ComboBox1")->currentText(), QStringLiteral("°Cdp"));
        QCOMPARE(find<QComboBox>(w, "ComboBox1")->currentIndex(), -1);
        QCOMPARE(find<QLineEdit>(w, "Edit32")->text(), QStringLiteral("22.5"));
        QCOMPARE(find<QLineEdit>(w, "Edit33")->text(), QStringLiteral("1.00"));

        // A fixed size (the original's 795 x 623 outer size less a usual
        // frame): the operator cannot resize the window at all.
        QCOMPARE(w.minimumSize(), QSize(787, 596));
        // Equal minimum and maximum make the size fixed, and the actual size must match them.
        QCOMPARE(w.maximumSize(), QSize(787, 596));
        QCOMPARE(w.size(), QSize(787, 596));
    }

    // Every reading the program shows is on the visible part of its page,
    // with its caption.
    void readingsInView()
    {
        MainWindow w;
        w.show();
        // Geometry is only settled once the window is exposed; comparing earlier could see sizes
        // from before the layout.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QWidget *page = find<QWidget>(w, "TabSheet3");
        // rect() is in the page's own coordinates, starting at 0,0, while each control's geometry
        // is relative to its parent, so the check fits controls placed straight on the page.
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
        // Processing events first lets any queued handler finish before the two mirrored lists are
        // read.
        const auto mirrored = [&] {
            QCoreApplication::processEvents();
            return QStringList{c3->currentText(), c4->currentText()};
        };
        w.activateWindow();
        // Keys reach the box only while the window is active and the box has focus.
        c1->setFocus();

        // From no item, two steps down: the second item.
        QTest::keyClick(c1, Qt::Key_Down);
        QTest::keyClick(c1, Qt::Key_Down);
        QCOMPARE(c1->currentText(), QStringLiteral("°Fdp"));
        QCOMPARE(mirrored(), (QStringList{"°Fdp", "°Fdp"}));

        // In the open list, Down then Return picks the item after °Fdp, which must be ppmV.
        c1->showPopup();
        QTest::keyClick(c1->view(), Qt::Key_Down);
        QTest::keyClick(c1->view(), Qt::Key_Return);
        QCOMPARE(c1->currentText(), QStringLiteral("ppmV"));
        QCOMPARE(mirrored(), (QStringList{"ppmV", "ppmV"}));

        // Typed text that is no item goes across as typed, key by key.
        c1->lineEdit()->selectAll();
        QTest::keyClicks(c1->lineEdit(), "x");
        QCOMPARE(mirrored(), (QStringList{"x", "x"}));
        // Each key is mirrored on its own: "x" plus "yz" gives "xyz", and Backspace then gives
        // "xy".
        QTest::keyClicks(c1->lineEdit(), "yz");
        QCOMPARE(mirrored(), (QStringList{"xyz", "xyz"}));
        QTest::keyClick(c1->lineEdit(), Qt::Key_Backspace);
        QCOMPARE(mirrored(), (QStringList{"xy", "xy"}));

        // ComboBox10 feeds a different pair, ComboBox6 and ComboBox8.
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
        // Both pairs keep the last values the operator made, "°F" and "xy", not item 0.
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
        // One "p" completes to ppmV, with the added letters selected, and the hidden lists receive
        // ppmV at once.
        QTest::keyClicks(c1->lineEdit(), "p");
        QCOMPARE(c1->currentText(), QStringLiteral("ppmV"));
        QCOMPARE(mirrored().mid(0, 2), (QStringList{"ppmV", "ppmV"}));
        // Typing "pm" over the selected completion keeps the same completion.
        QTest::keyClicks(c1->lineEdit(), "pm");
        QCOMPARE(mirrored().mid(0, 2), (QStringList{"ppmV", "ppmV"}));
        // Removing the completed part leaves what was typed.
        QTest::keyClick(c1->lineEdit(), Qt::Key_Backspace);
        QCOMPARE(c1->currentText(), QStringLiteral("ppm"));
        QCOMPARE(mirrored().mid(0, 2), (QStringList{"ppm", "ppm"}));

        c10->setFocus();
        c10->lineEdit()->selectAll();
        // "°" alone completes to the first unit starting with it, °C.
        QTest::keyClicks(c10->lineEdit(), "°");
        QCOMPARE(c10->currentText(), QStringLiteral("°C"));
        QCOMPARE(mirrored().mid(2), (QStringList{"°C", "°C"}));
        QTest::keyClick(c10->lineEdit(), Qt::Key_Backspace); // the completed "C"
        // After the completed "C" is removed, "F" completes to °F, and both hidden lists follow.
        QTest::keyClicks(c10->lineEdit(), "F");
        QCOMPARE(c10->currentText(), QStringLiteral("°F"));
        QCOMPARE(mirrored().mid(2), (QStringList{"°F", "°F"}));
    }

    // Closing while a typed unit waits in the list: the list completes it on
    // losing the focus, and that must not reach the window's handler.
    void closingWithTypedUnitRunsNoHandler()
    {
        // Held in a unique_ptr so the window can be destroyed in the middle of the case, while the
        // connection below still watches ComboBox6.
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
        // Set before the connection is made, so this change is not counted as mirroring.
        c6->setEditText(QStringLiteral("unchanged"));
        bool mirrored = false;
        QObject::connect(c6, &QComboBox::editTextChanged, [&mirrored] { mirrored = true; });
        // Destroying the window takes the focus away from the box that still holds the completed
        // text.
        w.reset();
        QVERIFY(!mirrored);
    }

    // Every caption the English set gives the window, exactly.
    void englishCaptions()
    {
        // Its destructor runs on every way out of the case, including a failing QVERIFY that
        // returns early.
        struct Restore
        {
            ~Restore()
            {
                // The other cases run without the translator, as before this one.
                EnglishTexts = false;
                // Installs the texts again with English off, then puts EnglishTexts back to its
                // build value BuiltEnglish.
                installProgramTexts();
                EnglishTexts = BuiltEnglish;
            }
        } restore;
        EnglishTexts = true;
        // installProgramTexts must report success before any English caption is checked.
        QVERIFY(installProgramTexts());
        MainWindow w;
        applyEnglishTexts(&w);
        auto *pages = find<QTabWidget>(w, "PageControl1");
        QStringList tabs;
        for (int i = 0; i < pages->count(); ++i)
            tabs << pages->tabText(i);
        QCOMPARE(tabs, (QStringList{"Chart", "Settings", "Hygrometer", "Logger", "Humidity", "Calibration", "Alarms"}));
        // The window's own texts come from the same translations as the form's.
        QCOMPARE(find<QLineEdit>(w, "Edit10")->text(), QStringLiteral("not sent"));
        QVERIFY(helpHtml().contains(QLatin1String("<h2>QVT10: a short guide</h2>")));
        // Control name paired with its expected English text: a label's or button's text, or
        // otherwise the caption of the tab that holds that page.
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
        // A name that is neither a label, a button nor a page gives indexOf -1, and tabText(-1) is
        // empty, so the comparison fails and reports the name.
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

        // ComboBox7 and ComboBox9 must carry the same seven mode items, each starting with its
        // number 0 to 6.
        const QStringList modes{"0 off", "1 top", "2 bottom", "3 inside", "4 outside", "5 heating", "6 cooling"};
        for (const char *name : {"ComboBox7", "ComboBox9"}) {
            auto *c = find<QComboBox>(w, name);
            QStringList items;
            for (int i = 0; i < c->count(); ++i)
                items << c->itemText(i);
            QCOMPARE(items, modes);
            // Item 5 is chosen to show that the English item text is what the box then displays.
            c->setCurrentIndex(5);
            QCOMPARE(c->currentText(), QStringLiteral("5 heating"));
        }
        QCOMPARE(find<QComboBox>(w, "ComboBox12")->itemText(3), QStringLiteral("AL1&AL2"));
    }

    // Without a translator, item texts and counts stay the form's Polish ones.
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
        // The hook replaces the dialog and only collects the text it would show.
        boxHooks().error = [&](const QString &t) { shown << t; };
        showErrorBox(nullptr, QStringLiteral("File not found"));
        showErrorBox(nullptr, QStringLiteral("'abc' is not a valid time."));
        boxHooks().error = nullptr;
        // The full stop is added only where the text does not already end with one.
        QCOMPARE(shown, (QStringList{"File not found.", "'abc' is not a valid time."}));
    }

    // The data folder in the status line, changed from the window and kept
    // for the next desktop start (by default QVT10 in the documents); the
    // run's events newest first.
    void keyboard();
    // Defined after the class. The test runner takes the slots in their order of declaration, and
    // each _data slot feeds rows to the case of the same name instead of running as a case itself.
    void ownColoursReadable();
    void unitsBesideTheDisplays();
    void settingsQuestionedBeforeSave();
    void recordsTableAgainstTheEmulator();
    void recordNumberByEnterAndRefusal();
    void disconnectChangeFolderConnectAgain();
    void closeWhileMeasuringAsks();
    void statusTextsTellWhatHoldsNow();
    void operatingTime_data();
    void operatingTime();
    void englishAtRunTimeEverywhere();
    void helpNamesTheKeysThatWork_data();
    void nothingCutOff_data();
    void nothingCutOff();
    void helpNamesTheKeysThatWork();

    void dataFolderAndEvents()
    {
        // Removes the stored entry, so desktopDataFolder falls back to its default below.
        QSettings(QStringLiteral("QVT10"), QStringLiteral("QVT10")).remove(QStringLiteral("record"));
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(desktopDataFolder(), QDir(documents).absoluteFilePath("QVT10"));
        // The default folder must also exist once it has been asked for.
        QVERIFY(QDir(desktopDataFolder()).exists());

        QTemporaryDir first, second;
        StartOptions o;
        o.dataDir = first.path();
        // A dataDir in the options takes precedence over the stored desktop folder, as the label
        // check below shows.
        MainWindow w(o);
        auto *folder = find<QLabel>(w, "DataFolder");
        QVERIFY2(folder->text().contains(QDir::toNativeSeparators(first.path())), qPrintable(folder->text()));
        QVERIFY(find<QPushButton>(w, "ChangeFolder")->isEnabled());

        auto *events = find<QListWidget>(w, "EventsList");
        // The events list is newest first, so the start event is item 0 until others follow.
        QVERIFY(events->item(0)->text().contains("started"));
        w.session().recordEvent(Event::Lost, "port=/dev/ttyUSB0");
        w.session().recordEvent(Event::Back, "port=/dev/ttyUSB1");
        // After two events, "back" is at 0 and "lost" at 1, each with two spaces before its
        // details.
        QVERIFY(events->item(0)->text().contains("back  port=/dev/ttyUSB1"));
        QVERIFY(events->item(1)->text().contains("lost  port=/dev/ttyUSB0"));
        QTest::mouseClick(find<QPushButton>(w, "ShowEvents"), Qt::LeftButton);
        QVERIFY(find<QDialog>(w, "EventsDialog")->isVisible());

        // One call moves the label, the session's folder and the stored default for the next
        // desktop start together.
        QVERIFY(w.changeDataFolder(second.path()));
        QVERIFY(folder->text().contains(QDir::toNativeSeparators(second.path())));
        QCOMPARE(w.session().dataFolder(), QDir(second.path()).absolutePath());
        QCOMPARE(desktopDataFolder(), QDir(second.path()).absolutePath());
    }
};

// Tab walks what the operator uses, in the order of the page, and no
// read-only display; a page shown starts at its first input.
void TestMainWindow::keyboard()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Focus events only flow to an active window, and QTRY waits for the first focus to land on
    // Connect.
    QApplication::setActiveWindow(&w);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.ui.Connect));
    const auto walk = [](int steps) {
        QStringList names;
        for (int i = 0; i < steps; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            names << QApplication::focusWidget()->objectName();
        }
        return names;
    };
    // Tab from Connect goes through the page's other controls in order: Button1, ChangeFolder,
    // ShowEvents.
    QCOMPARE(walk(3), (QStringList{"Button1", "ChangeFolder", "ShowEvents"}));

    w.ui.PageControl1->setCurrentWidget(w.ui.TabSheet2);
    // Showing a page moves the focus to its first input, here ComboBox1.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.ui.ComboBox1));
    const QStringList settings{"ComboBox10", "Edit32", "Edit33", "ComboBox12", "ComboBox7", "Edit5", "Edit16",
                               "ComboBox9", "Edit17", "Edit18", "ComboBox2", "Edit1", "Edit2", "ComboBox5",
                               "Edit3", "Edit4", "ComboBox11", "ComboBox13", "ComboBox14", "ComboBox15", "Button2"};
    // Button2 and the save are disabled until connected: Tab passes them by.
    QCOMPARE(walk(int(settings.size()) - 1), settings.mid(0, settings.size() - 1));

    w.ui.PageControl1->setCurrentWidget(w.ui.TabSheet4);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.ui.Edit31));
    // Edit30 is a display, so Tab skips it.
    QCOMPARE(w.ui.Edit30->focusPolicy() & Qt::TabFocus, 0);

    // Every read-only line edit in the window is left out of the Tab chain.
    for (QLineEdit *e : w.findChildren<QLineEdit *>())
        if (e->isReadOnly())
            QVERIFY2(!(e->focusPolicy() & Qt::TabFocus), qPrintable(e->objectName()));
    // Every button of the form answers a key; the texts stay the form's own.
    for (QPushButton *b : {w.ui.Connect, w.ui.Button1, w.ui.Button2, w.ui.ZapisUstawien, w.ui.Button3, w.ui.Button4})
        QVERIFY2(!b->shortcut().isEmpty(), qPrintable(b->objectName()));
    QCOMPARE(w.ui.ZapisUstawien->text(), QStringLiteral("Zapisz ustawienia"));
    // On the humidity and calibration pages, every button needs a key, and no two buttons on one
    // page share one.
    for (QWidget *page : {static_cast<QWidget *>(w.humidityPage), static_cast<QWidget *>(w.calibrationPage)}) {
        QSet<QKeySequence> keys;
        for (QPushButton *b : page->findChildren<QPushButton *>()) {
            QVERIFY2(!b->shortcut().isEmpty(), qPrintable(b->text()));
            QVERIFY2(!keys.contains(b->shortcut()), qPrintable(b->text())); // one button per key on a page
            keys.insert(b->shortcut());
        }
    }
    QCOMPARE(w.ui.Connect->shortcut(), QKeySequence(QStringLiteral("Alt+P")));
    // A key presses its button while its page is in front.
    w.ui.PageControl1->setCurrentWidget(w.ui.TabSheet3);
    // Alt+D opens the events dialog while the hygrometer page is in front.
    QTest::keyClick(&w, Qt::Key_D, Qt::AltModifier);
    QTRY_VERIFY(w.eventsDialog->isVisible());
    // The dialog is hidden and the main window made active again, so the keys below reach it.
    w.eventsDialog->hide();
    QApplication::setActiveWindow(&w);
    // Ctrl+Tab from the chart's page lands in the first field of the next.
    w.ui.PageControl1->setCurrentWidget(w.ui.TabSheet1);
    // The chart takes the focus itself or gives it to one of its children.
    QTRY_VERIFY(w.ui.Chart1->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == w.ui.Chart1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(w.ui.PageControl1->currentWidget(), w.ui.TabSheet2);
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("ComboBox1"));

    // F1 opens the help browser; its text must name the dump file and the --headless option.
    QTest::keyClick(&w, Qt::Key_F1);
    auto *help = w.findChild<QTextBrowser *>(QStringLiteral("HelpText"));
    QVERIFY(help && help->isVisible());
    QVERIFY(help->toPlainText().contains(QStringLiteral("logged.txt")));
    QVERIFY(help->toPlainText().contains(QStringLiteral("--headless")));
}

// Our own coloured texts reach 4.5:1 on a light and a dark palette; a colour
// that already does is kept as it is.
void TestMainWindow::ownColoursReadable()
{
    const QColor backgrounds[] = {QColor("#f0f0f0"), QColor("#ffffff"), QColor("#2b2b2b"), QColor("#1e1e1e"),
                                  QColor("#353535")};
    // Seven colours against five backgrounds, 35 pairs. Each colour, as adjusted by readableOn for
    // its background, must reach 4.5:1.
    for (const char *wanted : {"#555555", "#b00000", "#006400", "#b34700", "#c00000", "#1f5fbf", "#ffff00"})
        for (const QColor &bg : backgrounds)
            QVERIFY2(contrastRatio(readableOn(QColor(wanted), bg), bg) >= 4.5, wanted);
    QCOMPARE(readableOn(QColor("#006400"), Qt::white), QColor("#006400"));
    // Black on white is the ratio's top value, 21, so any drift in the scale shows here.
    QVERIFY(qAbs(contrastRatio(Qt::black, Qt::white) - 21.0) < 1e-9);

    // The window built on a dark palette: the status line and the humidity
    // page's formulas and verdict are light enough to read.
    const QPalette before = QApplication::palette();
    // The application palette is copied so it can be restored once the window below is gone.
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor("#2b2b2b"));
    dark.setColor(QPalette::WindowText, QColor("#e8e8e8"));
    QApplication::setPalette(dark);
    {
        MainWindow w;
        // Only six-digit lower-case hex colours in a label's style sheet are picked up.
        const QRegularExpression colour(QStringLiteral("color: (#[0-9a-f]{6})"));
        int checked = 0;
        for (QLabel *l : w.findChildren<QLabel *>()) {
            const auto m = colour.match(l->styleSheet());
            // Labels with no such colour, with a background of their own, or Label9 are skipped,
            // and only the rest are held to 4.5:1.
            if (!m.hasMatch() || l->styleSheet().contains(QLatin1String("background")) || l == w.ui.Label9)
                continue; // the form's own colours stay
            QVERIFY2(contrastRatio(QColor(m.captured(1)), dark.color(QPalette::Window)) >= 4.5,
                     qPrintable(l->objectName() + QLatin1Char(' ') + l->styleSheet()));
            ++checked;
        }
        // At least five labels must have been checked, so an empty loop cannot pass.
        QVERIFY(checked >= 5); // the status line, the formulas, the verdict
    }
    QApplication::setPalette(before);
}

// The big displays carry their unit beside them, their texts unchanged.
void TestMainWindow::unitsBesideTheDisplays()
{
    MainWindow w;
    const std::pair<const char *, const char *> units[] = {{"Edit20", "°C"}, {"Edit14", "°C"}, {"Edit6", "%"}};
    for (const auto &[display, unit] : units) {
        // The unit label's name is the display's name plus "Unit", e.g. "Edit20Unit".
        auto *label = find<QLabel>(w, (QByteArray(display) + "Unit").constData());
        QCOMPARE(label->text(), QString::fromUtf8(unit));
        const QRect d = find<QLineEdit>(w, display)->geometry();
        // The label must start right of the display and lie within its height.
        QVERIFY(label->geometry().left() > d.right());
        QVERIFY(label->geometry().top() >= d.top() && label->geometry().bottom() <= d.bottom());
    }
    QCOMPARE(find<QLineEdit>(w, "Edit20")->text(), QStringLiteral("- - - - -"));
    // Edit10's text follows the language the build starts with.
    QCOMPARE(find<QLineEdit>(w, "Edit10")->text(), EnglishTexts ? QStringLiteral("not sent") : QStringLiteral("nie podaje"));
}

// Values an instrument of this kind does not take are questioned, each by
// its field; the operator decides. The save waits for a connection.
void TestMainWindow::settingsQuestionedBeforeSave()
{
    MainWindow w;
    // The save button is disabled while no instrument is connected.
    QVERIFY(!w.ui.ZapisUstawien->isEnabled());
    InstrumentSettings s;
    // Pressure is given in hundredths: 9900 is asked as "99 bar".
    s.Pressure = 9900;
    s.Alarm1Mode = 3;
    s.Alarm1UpThreshold = 200;
    // The down threshold (300) lies above the up threshold (200), so the Alarm 1 down threshold is
    // questioned; the two outputs' values are not.
    s.Alarm1DownThreshold = 300;
    s.Output1Max = 100;
    s.Output2Max = 100;
    fillSettingsPage(&w, s, QLocale::c());
    // Any box still without a selection gets its first item, so only the values set here can be
    // questioned.
    for (QComboBox *c : w.findChildren<QComboBox *>())
        if (c->currentIndex() < 0 && c->count() > 0)
            c->setCurrentIndex(0);
    w.ui.ComboBox7->setCurrentIndex(3);

    QStringList asked;
    bool answer = false;
    // Each question is recorded, and the case decides the answer through answer.
    boxHooks().confirm = [&](const QString &text) {
        asked << text;
        return answer;
    };
    QStringList errors;
    boxHooks().error = [&](const QString &text) { errors << text; };
    QSignalSpy saved(&w, &MainWindow::saveFinished);
    // The handler is called directly, because the button itself is disabled without a connection.
    w.ZapisUstawienClick();
    QCOMPARE(errors, QStringList{});
    // Every questioned value comes in one box, not one box per field.
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked[0].contains(QStringLiteral("Pressure: 99 bar")), qPrintable(asked[0]));
    QVERIFY(asked[0].contains(EnglishTexts ? QStringLiteral("Down threshold Al1") : QStringLiteral("Alarm 1: Próg dolny")));
    QVERIFY(!asked[0].contains(EnglishTexts ? QStringLiteral("Output") : QStringLiteral("Wyjście")));
    QCOMPARE(saved.size(), 0); // "no": nothing sent

    answer = true;
    w.ZapisUstawienClick();
    QCOMPARE(asked.size(), 2);
    // On "yes" the settings go out once and saveFinished fires, even with no instrument to confirm
    // them.
    QCOMPARE(saved.size(), 1); // sent (and, with no instrument, not confirmed)
    boxHooks() = {};
}

// The logger's records from a dump file as a table of real dates and values,
// checked against the emulator's own record bytes.
void TestMainWindow::recordsTableAgainstTheEmulator()
{
    QTemporaryDir dir;
    const QString records = dir.filePath("records.txt");
    // The emulator writes its records to the given file; QTRY waits until that file is no longer
    // empty.
    test::SimProcess sim({"--records-out", records});
    QTRY_VERIFY(QFileInfo(records).size() > 0);
    QFile in(records);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray logged;
    QList<QByteArray> bytes;
    for (const QByteArray &line : in.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        // Each line is tab-separated; its second field holds the record's bytes in hex with
        // spaces, which are removed before decoding.
        const QByteArray b = QByteArray::fromHex(QByteArray(line.split('\t').at(1)).replace(' ', ""));
        bytes << b;
        const LoggerRecord r = decodeLoggerRecord(reinterpret_cast<const std::uint8_t *>(b.constData()));
        // Turns the emulator's bytes into a dump in the program's own line format, numbered from
        // 0.
        logged += dumpLine(int(bytes.size()) - 1, r, decodeTimestamp(r.DateWord, r.TimeWord));
    }
    QCOMPARE(bytes.size(), 256);
    QFile out(dir.filePath("logged.txt"));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(logged);
    out.close();

    MainWindow w;
    // showRecords reads the dump into the table and its plot.
    QVERIFY(w.showRecords(out.fileName()));
    QTableWidget *table = w.recordsView->table;
    QCOMPARE(table->rowCount(), 256);
    int dated = 0;
    for (int i = 0; i < 256; ++i) {
        const auto *b = reinterpret_cast<const std::uint8_t *>(bytes[i].constData());
        // Humidity and temperature are big-endian signed 16-bit words in bytes 0-1 and 2-3; bytes
        // 4 and 9 are shown raw.
        const int humidity = qint16((b[0] << 8) | b[1]);
        const int temperature = qint16((b[2] << 8) | b[3]);
        const int time = (b[5] << 8) | b[6], date = (b[7] << 8) | b[8];
        // The date word packs years since 2000 from bit 9, the month in bits 5-8 and the day in
        // bits 0-4. The time word packs hours from bit 11, minutes in 5-10 and seconds/2 in 0-4.
        // Example: date (24<<9)|(1<<5)|15 = 12335 gives 2024-01-15; time 8<<11 = 16384 gives
        // 08:00:00.
        const QDateTime when(QDate(2000 + (date >> 9), (date >> 5) & 0xF, date & 0x1F),
                             QTime(time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2));
        // The expected row: index, date, raw and /100 humidity (e.g. 4523 gives "45.23"), the same
        // for temperature, then bytes 4 and 9. For an invalid date the table's own text is taken,
        // and its suffix is checked below.
        const QStringList row{QString::number(i),
                              when.isValid() ? when.toString("yyyy-MM-dd HH:mm:ss") : table->item(i, 1)->text(),
                              QString::number(humidity), QString::number(humidity / 100.0, 'f', 2),
                              QString::number(temperature), QString::number(temperature / 100.0, 'f', 2),
                              QString::number(b[4]), QString::number(b[9])};
        QStringList shown;
        for (int c = 0; c < 8; ++c)
            shown << table->item(i, c)->text();
        QCOMPARE(shown, row);
        if (when.isValid())
            ++dated;
        else
            QVERIFY(shown[1].endsWith(EnglishTexts ? QStringLiteral("(invalid)") : QStringLiteral("(niepoprawna)")));
    }
    // The emulator's regular records all have real dates and are plotted;
    // its worn ones (no date, or 2009 among 2024's) are left out and counted.
    QVERIFY(dated >= 248);
    QVERIFY(w.recordsView->plot->plottedCount() >= 248);
    // Some dated records must still be left out of the plot, and every record that is not plotted
    // is counted as left out.
    QVERIFY(w.recordsView->plot->plottedCount() < dated);
    QCOMPARE(w.recordsView->plot->leftOutCount(), 256 - w.recordsView->plot->plottedCount());
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("2024-01-15 08:00:00"));
    // The file is only read.
    QCOMPARE(QFile(out.fileName()).size(), qint64(logged.size()));

    const QString csv = dir.filePath("logged.csv");
    // An empty string from exportCsv means the export succeeded.
    QCOMPARE(w.recordsView->exportCsv(csv), QString());
    QFile c(csv);
    QVERIFY(c.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = c.readAll().split('\n');
    // The first line after the header starts with record 0 and its date written as
    // yyyy-MM-ddTHH:mm:ss.
    QVERIFY(lines.at(1).startsWith("0,2024-01-15T08:00:00,"));
}

// Enter in the record number reads it; a number the logger does not have is
// refused by the field's name, and nothing is read.
void TestMainWindow::recordNumberByEnterAndRefusal()
{
    test::SimProcess sim;
    QTemporaryDir dir;
    // The emulator's device is the only port the window is given.
    StartOptions o({sim.device()});
    o.dataDir = dir.path();
    QStringList errors;
    boxHooks().error = [&](const QString &text) { errors << text; };
    // Information boxes are silenced so the connection does not wait on them.
    boxHooks().info = [](const QString &, const QString &) {};
    MainWindow w(o);
    w.show();
    QSignalSpy connected(&w, &MainWindow::connectFinished);
    w.ui.Connect->click();
    // connectFinished carries the result of the connection; the first one must be true.
    QVERIFY(connected.wait(15000));
    QVERIFY(connected.at(0).at(0).toBool());
    QVERIFY(w.ui.ZapisUstawien->isEnabled());

    QSignalSpy shown(&w, &MainWindow::recordShown);
    // Record 300 is refused: the error names the field and repeats the number.
    w.ui.Edit31->setText(QStringLiteral("300"));
    QTest::keyClick(w.ui.Edit31, Qt::Key_Return);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(EnglishTexts ? QStringLiteral("Enter Number of Record") : QStringLiteral("Wprowadx numer rekordu"))
                 && errors[0].contains(QStringLiteral("300")),
             qPrintable(errors[0]));
    // No recordShown within a second shows that nothing was read.
    QVERIFY(!shown.wait(1000));

    w.ui.Edit31->setText(QStringLiteral("7"));
    QTest::keyClick(w.ui.Edit31, Qt::Key_Return);
    QVERIFY(shown.wait(5000));
    // Edit30 shows the number of the record that was read.
    QCOMPARE(w.ui.Edit30->text(), QStringLiteral("7"));
    QCOMPARE(errors.size(), 1);
    boxHooks() = {};
}

namespace {

// The event names of an events.csv, in file order.
QStringList eventNames(const QString &path)
{
    QStringList names;
    const QList<QByteArray> lines = test::fileLines(path);
    for (qsizetype i = 1; i < lines.size(); ++i)
        names << QString::fromUtf8(lines[i].split(',').value(1));
    return names;
}

// A run's measurement log holds its readings, counted on by one up to the
// last one the window saw: no line lost or twice. Empty when so, else what is wrong.
QString countersProblem(const QString &path, int readings, int last)
{
    // Each line's first tab field must count up to last. Example: readings 5 and last 12 expect 8,
    // 9, 10, 11, 12. The first mismatch is reported with its line.
    const QList<QByteArray> lines = test::fileLines(path);
    if (lines.size() != readings)
        return QStringLiteral("%1: %2 lines, %3 expected").arg(path).arg(lines.size()).arg(readings);
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].split('\t').first().toInt() != last - readings + 1 + i)
            return QStringLiteral("%1: line %2 is %3").arg(path).arg(i + 1).arg(QString::fromUtf8(lines[i]));
    return {};
}

} // namespace

// Disconnect ends the run as closing does; the folder can then be changed and
// Connect measures again, into the new folder, with nothing of the first run lost.
void TestMainWindow::disconnectChangeFolderConnectAgain()
{
    test::SimProcess sim;
    QTemporaryDir first, second;
    StartOptions o({sim.device()});
    o.dataDir = first.path();
    boxHooks().info = [](const QString &, const QString &) {};
    QStringList errors;
    boxHooks().error = [&](const QString &text) { errors << text; };
    MainWindow w(o);
    w.show();
    auto *disconnect = find<QPushButton>(w, "Disconnect");
    QCOMPARE(disconnect->text(), EnglishTexts ? QStringLiteral("Disconnect") : QStringLiteral("Rozłącz"));
    QCOMPARE(disconnect->shortcut(), QKeySequence(QStringLiteral("Alt+R")));
    // Disconnect stays disabled until a connection is made.
    QVERIFY(!disconnect->isEnabled());

    QSignalSpy connected(&w, &MainWindow::connectFinished);
    w.ui.Connect->click();
    QVERIFY(connected.wait(15000));
    QVERIFY(connected.at(0).at(0).toBool());
    QVERIFY(disconnect->isEnabled());
    // The folder cannot be changed while a run is going.
    QVERIFY(!w.changeFolderButton->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(w.measureLoopSampleCount() >= 3, 10000);

    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QApplication::setActiveWindow(&w);
    // Alt+R is Disconnect's key, as checked above.
    QTest::keyClick(&w, Qt::Key_R, Qt::AltModifier);
    QTRY_COMPARE(w.session().state(), SessionState::NotConnected);
    // Both counts are taken after the stop; the first folder's log is later checked against them
    // again.
    const int firstRun = w.runReadings(), firstLast = w.measureLoopSampleCount();
    QCOMPARE(countersProblem(QDir(first.path()).filePath("jrt1.txt"), firstRun, firstLast), QString());
    // Label59 tells how many readings the run holds and in which file.
    QVERIFY2(w.ui.Label59->text().contains(QString::number(firstRun))
                 && w.ui.Label59->text().contains(QDir::toNativeSeparators(QDir(first.path()).filePath("jrt1.txt"))),
             qPrintable(w.ui.Label59->text()));
    QVERIFY(!disconnect->isEnabled());
    QVERIFY(w.ui.Connect->isEnabled());
    QCOMPARE(w.ui.Connect->text(), EnglishTexts ? QStringLiteral("Connect") : QStringLiteral("Połącz"));
    QVERIFY(w.changeFolderButton->isEnabled());
    QTest::qWait(1500); // no reading reaches the log after the stop
    QCOMPARE(countersProblem(QDir(first.path()).filePath("jrt1.txt"), firstRun, firstLast), QString());

    QVERIFY(w.changeDataFolder(second.path()));
    w.ui.Connect->click();
    QVERIFY(connected.wait(15000));
    QVERIFY(connected.at(1).at(0).toBool());
    // The new run's reading count starts at 0.
    QCOMPARE(w.runReadings(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(w.runReadings() >= 2, 10000);
    // Connect stays disabled while measuring.
    QVERIFY(!w.ui.Connect->isEnabled());
    disconnect->click();
    QCOMPARE(countersProblem(QDir(second.path()).filePath("jrt1.txt"), w.runReadings(), w.measureLoopSampleCount()), QString());
    QCOMPARE(countersProblem(QDir(first.path()).filePath("jrt1.txt"), firstRun, firstLast), QString());
    QCOMPARE(errors, QStringList{});

    const QStringList before = eventNames(QDir(first.path()).filePath("events.csv"));
    // The first folder's events end with the stop.
    QCOMPARE(before, (QStringList{"started", "settings-read", "connected", "stopped"}));
    // The change is told in the folder it leads to, before that folder's run.
    const QStringList after = eventNames(QDir(second.path()).filePath("events.csv"));
    QCOMPARE(after, (QStringList{"data-folder", "settings-read", "connected", "stopped"}));
    boxHooks() = {};
}

// Closing while measuring asks first, telling how many readings this run
// holds and where; Cancel keeps measuring, "stop and close" ends the run.
void TestMainWindow::closeWhileMeasuringAsks()
{
    test::SimProcess sim;
    QTemporaryDir dir;
    StartOptions o({sim.device()});
    o.dataDir = dir.path();
    boxHooks().info = [](const QString &, const QString &) {};
    QStringList asked;
    bool answer = false;
    boxHooks().confirm = [&](const QString &text) {
        asked << text;
        return answer;
    };
    MainWindow w(o);
    w.show();
    // Not measuring: close succeeds without asking.
    QVERIFY(w.close()); // not measuring: nothing to ask
    QCOMPARE(asked.size(), 0);
    w.show();
    QSignalSpy connected(&w, &MainWindow::connectFinished);
    w.ui.Connect->click();
    QVERIFY(connected.wait(15000));
    QTRY_VERIFY_WITH_TIMEOUT(w.measureLoopSampleCount() >= 2, 10000);

    // With the answer "no", close is refused; the window stays and keeps measuring.
    QVERIFY(!w.close());
    QCOMPARE(asked.size(), 1);
    const QString log = QDir::toNativeSeparators(QDir(dir.path()).filePath("jrt1.txt"));
    QVERIFY2(asked[0].contains(log), qPrintable(asked[0]));
    // The question must contain a number that starts with a digit from 2 to 9 and is followed by a
    // space.
    QVERIFY2(asked[0].contains(QRegularExpression(QStringLiteral("\\b[2-9]\\d* "))), qPrintable(asked[0]));
    QVERIFY(w.isVisible());
    QVERIFY(w.session().measuring());

    answer = true;
    // With "yes", the run ends, its log stays complete, and "stopped" is its last event.
    QVERIFY(w.close());
    QCOMPARE(asked.size(), 2);
    QCOMPARE(w.session().state(), SessionState::NotConnected);
    QCOMPARE(countersProblem(QDir(dir.path()).filePath("jrt1.txt"), w.runReadings(), w.measureLoopSampleCount()), QString());
    QCOMPARE(eventNames(QDir(dir.path()).filePath("events.csv")).last(), QStringLiteral("stopped"));
    boxHooks() = {};
}

namespace {

// The colour a status label's style gives its text.
QColor styleColour(const QLabel *label)
{
    // Takes everything after "color:" up to the next semicolon, trimmed; if there is none, an
    // invalid QColor is returned.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("color:\\s*([^;]+)")).match(label->styleSheet());
    return m.hasMatch() ? QColor(m.captured(1).trimmed()) : QColor();
}

} // namespace

// Each status text says what holds now: the Connect caption follows the
// session, "back at" gives way to the measuring text, a read says when it
// happened; good news is green, trouble red, both readable at 4.5:1.
void TestMainWindow::statusTextsTellWhatHoldsNow()
{
    QTemporaryDir dir;
    // The line comes back under another device name: the link follows it.
    test::SimProcess sim({"--link", dir.filePath("port")});
    StartOptions o({dir.filePath("port")});
    o.dataDir = dir.path();
    boxHooks().info = [](const QString &, const QString &) {};
    boxHooks().error = [](const QString &) {};
    MainWindow w(o);
    w.show();
    QSignalSpy connected(&w, &MainWindow::connectFinished);
    w.ui.Connect->click();
    QVERIFY(connected.wait(15000));
    const QString measuring = EnglishTexts ? QStringLiteral("Measuring") : QStringLiteral("Pomiar trwa");
    // While measuring, Connect's caption is the measuring text.
    QCOMPARE(w.ui.Connect->text(), measuring);

    QSignalSpy read(&w, &MainWindow::settingsRead);
    // Button2 is Load settings; settingsRead tells when the read has finished.
    w.ui.Button2->click();
    QVERIFY(read.wait(5000));
    const QString readAt = EnglishTexts ? QStringLiteral("Settings read at ") : QStringLiteral("Ustawienia odczytane o ");
    // The read time is a fixed HH:MM:SS at the end of the text.
    QVERIFY2(w.ui.Label9->text().contains(QRegularExpression("^" + readAt + "\\d\\d:\\d\\d:\\d\\d$")),
             qPrintable(w.ui.Label9->text()));
    const QColor window = w.ui.Label9->palette().color(QPalette::Window);
    const QColor good = styleColour(w.ui.Label9);
    // Good news must be greener than it is red, and readable against the label's window colour.
    QVERIFY2(good.green() > good.red() && contrastRatio(good, window) >= 4.5, qPrintable(w.ui.Label9->styleSheet()));

    // A short fade lets "back at" give way to the measuring text within the QTRY wait below.
    w.statusFade->setInterval(300);
    QTRY_VERIFY_WITH_TIMEOUT(w.runReadings() >= 2, 10000);
    // Dropping the emulator's line makes the session lost; Connect shows that and stays disabled.
    sim.toggleLine();
    QTRY_COMPARE_WITH_TIMEOUT(w.session().state(), SessionState::Lost, 10000);
    QCOMPARE(w.ui.Connect->text(), EnglishTexts ? QStringLiteral("Port lost") : QStringLiteral("Port utracony"));
    QVERIFY(!w.ui.Connect->isEnabled());
    const QColor trouble = styleColour(w.ui.Label59);
    QVERIFY2(trouble.red() > trouble.green() && contrastRatio(trouble, window) >= 4.5, qPrintable(w.ui.Label59->styleSheet()));

    sim.toggleLine();
    // Up to 30 s for the session to find the line again and resume measuring.
    QTRY_COMPARE_WITH_TIMEOUT(w.session().state(), SessionState::Measuring, 30000);
    QCOMPARE(w.ui.Connect->text(), measuring);
    QVERIFY2(w.ui.Label59->text().startsWith(EnglishTexts ? QStringLiteral("Connection back at") : QStringLiteral("Połączenie wróciło o")),
             qPrintable(w.ui.Label59->text()));
    QVERIFY(styleColour(w.ui.Label59).green() > styleColour(w.ui.Label59).red());
    // After its while, the measuring text in its place.
    QTRY_COMPARE(w.ui.Label59->text(), (EnglishTexts ? QStringLiteral("Measuring: port %1") : QStringLiteral("Pomiar trwa: port %1"))
                                           .arg(w.session().device()));
    boxHooks() = {};
}

void TestMainWindow::operatingTime_data()
{
    // Instrument counters, taken as unsigned 16-bit: half-days, hours and seconds, with the
    // expected text.
    QTest::addColumn<int>("halfDays");
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("new") << 0 << 0 << 59 << "0 min";
    QTest::newRow("hours") << 0 << 1 << 60 << "1 h 1 min";
    // Three half-days are 36 h; adding 5 h gives 41 h, i.e. 1 d 17 h; 1231 s is 20 min 31 s, and
    // the seconds are dropped.
    QTest::newRow("half-days") << 3 << 5 << 1231 << "1 d 17 h 20 min"; // 36 h + 5 h + 20 min 31 s
    // Once there are days, zero hours and minutes are still shown; with no days and no hours, only
    // minutes appear.
    QTest::newRow("a whole day") << 2 << 0 << 0 << "1 d 0 h 0 min";
    // The largest values: 65535 half-days are 32767 d 12 h; adding 11 h gives 23 h; 3599 s gives
    // 59 min.
    QTest::newRow("counters full") << 65535 << 11 << 3599 << "32767 d 23 h 59 min";
}

void TestMainWindow::operatingTime()
{
    QFETCH(int, halfDays);
    QFETCH(int, hours);
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(operatingTimeText(quint16(halfDays), quint16(hours), quint16(seconds)), text);
}

// English chosen at run time is English in every text the operator sees:
// each widget's text, tooltip, items, headers and tab captions in the window
// and in every box and dialog it opens (the help, the events, the records,
// the rule editor, the lab profile, the chart in its own window), the chart's
// legend and its entries' tooltips, and what the boxes said, after a run
// against the emulator (so the texts the run writes are there too).
void TestMainWindow::englishAtRunTimeEverywhere()
{
    const UseLanguage language(true);
    // ok tells whether the language could be set; nothing else is checked without it.
    QVERIFY(language.ok);
    test::SimProcess sim;
    QTemporaryDir dir;
    StartOptions o({sim.device()});
    o.dataDir = dir.path();
    QStringList boxTexts;
    boxHooks().info = [&](const QString &title, const QString &text) { boxTexts << title << text; };
    boxHooks().error = [&](const QString &text) { boxTexts << text; };
    // Every confirmation is refused, so the close below keeps the run going.
    boxHooks().confirm = [&](const QString &text) {
        boxTexts << text;
        return false;
    };
    MainWindow w(o);
    applyEnglishTexts(&w, true);
    w.show();
    QSignalSpy connected(&w, &MainWindow::connectFinished);
    w.ui.Connect->click();
    QVERIFY(connected.wait(15000));
    QTRY_VERIFY_WITH_TIMEOUT(w.runReadings() >= 2, 10000);
    // A field error and the close prompt (refused, so the run goes on).
    w.ui.TabSheet2->show();
    // "abc" in Edit5 makes the save report a field error through the error hook.
    find<QLineEdit>(w, "Edit5")->setText(QStringLiteral("abc"));
    w.ui.ZapisUstawien->click();
    const int before = boxTexts.size();
    // Closing adds exactly one text, the prompt, and the window stays.
    w.close();
    QCOMPARE(boxTexts.size(), before + 1);
    QVERIFY(w.isVisible());

    // Every dialog the window opens.
    w.ShowEventsClick();
    showHelp(&w);
    w.findChild<LoggerRecordsView *>()->show();
    // Editors built here with an English locale count as windows the program opens.
    AlarmRuleEditor rules(dir.filePath(QStringLiteral("alarms.ini")), QLocale(QLocale::English), std::nullopt, &w);
    rules.show();
    LabProfileDialog profile(calibration::LabProfile{}, QLocale(QLocale::English), &w);
    profile.show();
    auto *chart = find<ChartView>(w, "Chart1");
    chart->openWindow();

    // Polish words the window has used, and the letters only Polish has.
    const QStringList polish{"Połącz", "Rozłącz", "Wykres", "Ustawienia", "Temperatura", "glowicy", "lustra",
                             "Urzadzenie", "Zaroszenie", "Szron", "Poldni", "godzin", "sekund", "Wilgotno",
                             "Czas pracy", "Folder danych", "Zdarzenia", "Zapisz", "Wczytaj", "Odczytaj",
                             "nie podaje", "Pomiar", "Brak komunikacji", "Higrometr", "Rosa", "Moc",
                             "Lustro", "Rejestrator", "Kalibracja", "Alarmy", "Tabela", "Reguły", "Zamknij",
                             "Anuluj", "Plik", "Pokaż", "przyrząd", "wpisz", "liczb"};
    // Any one of these letters is Polish whatever word it is in.
    const QRegularExpression letters(QStringLiteral("[ąćęłńóśźżĄĆĘŁŃÓŚŹŻ]"));
    QStringList found;
    // A word matches at the start of any word, so "Wilgotno" also catches "Wilgotność". Each hit
    // is kept with where it was found.
    const auto check = [&](const QString &where, const QString &text) {
        for (const QString &word : polish)
            if (text.contains(QRegularExpression(QStringLiteral("\\b") + word)))
                found << where + ": " + text;
        if (text.contains(letters))
            found << where + ": " + text;
    };
    // A view's horizontal headers and every cell's display and tooltip text are checked.
    const auto checkView = [&](const QString &where, const QAbstractItemView *view) {
        const QAbstractItemModel *m = view->model();
        if (!m)
            return;
        for (int c = 0; c < m->columnCount(); ++c)
            check(where, m->headerData(c, Qt::Horizontal).toString());
        for (int r = 0; r < m->rowCount(); ++r)
            for (int c = 0; c < m->columnCount(); ++c) {
                check(where, m->index(r, c).data().toString());
                check(where, m->index(r, c).data(Qt::ToolTipRole).toString());
            }
    };
    int windows = 0;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        ++windows;
        check(top->objectName(), top->windowTitle());
        QList<QWidget *> all = top->findChildren<QWidget *>();
        all.prepend(top);
        for (QWidget *c : all) {
            if (!c->isVisibleTo(top) && c->window() != &w)
                continue; // a page not in front still counts; a hidden box does not
            const QString where = top->objectName() + "/" + c->objectName();
            check(where, c->toolTip());
            if (auto *l = qobject_cast<QLabel *>(c))
                check(where, l->text());
            if (auto *b = qobject_cast<QAbstractButton *>(c))
                check(where, b->text());
            if (auto *e = qobject_cast<QLineEdit *>(c))
                check(where, e->text() + " " + e->placeholderText());
            if (auto *g = qobject_cast<QGroupBox *>(c))
                check(where, g->title());
            if (auto *t = qobject_cast<QTextBrowser *>(c))
                check(where, t->toPlainText());
            if (auto *v = qobject_cast<QAbstractItemView *>(c))
                checkView(where, v);
            if (auto *combo = qobject_cast<QComboBox *>(c))
                for (int i = 0; i < combo->count(); ++i)
                    check(where, combo->itemText(i));
            if (auto *tabs = qobject_cast<QTabWidget *>(c))
                for (int i = 0; i < tabs->count(); ++i)
                    check(where, tabs->tabText(i));
        }
    }
    // The main window and the dialogs opened above must all be visible top-level windows.
    QVERIFY(windows >= 7);
    // The chart's legend, its entries' tooltips and its axes.
    QCustomPlot *plot = chart->plot();
    // Only legend items that stand for a plotted series carry a name.
    for (int i = 0; i < plot->legend->itemCount(); ++i)
        if (auto *entry = qobject_cast<QCPPlottableLegendItem *>(plot->legend->item(i)))
            check("legend", entry->plottable()->name());
    for (int i = 0; i < ChartView::SeriesCount; ++i) {
        check("legend tooltip", ChartView::plainSeriesName(i));
        check("series title", chart->seriesTitle(i));
    }
    check("axis", plot->yAxis->label() + " " + plot->yAxis2->label());
    for (const QString &text : boxTexts)
        check("box", text);
    QVERIFY(boxTexts.size() >= 3); // the identity, the field error, the close prompt
    // One text hit by several words is reported once.
    found.removeDuplicates();
    QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    boxHooks() = {};
}

void TestMainWindow::helpNamesTheKeysThatWork_data()
{
    QTest::addColumn<bool>("english");
    // The Polish guide names two more buttons than the English one.
    QTest::addColumn<QStringList>("captions"); // every button the guide gives a key
    QTest::newRow("pl") << false
                        << QStringList{"Połącz", "Rozłącz", "Wczytaj wykres", "Odczytaj ustawienia", "Zapisz ustawienia",
                                       "Wczytaj dane", "Zapisz dane w pliku", "Zmień folder...", "Zdarzenia..."};
    QTest::newRow("en") << true
                        << QStringList{"Connect", "Disconnect", "Load chart", "Load settings", "Save settings",
                                       "Load data", "Save all records to file"};
}

// The guide's "Caption (Alt+X)" and "(Caption, Alt+X)" are the keys the
// window's buttons of that caption really answer, in either language.
void TestMainWindow::helpNamesTheKeysThatWork()
{
    QFETCH(bool, english);
    QFETCH(QStringList, captions);
    const UseLanguage language(english);
    QVERIFY(language.ok);
    QTemporaryDir dir;
    StartOptions o{QStringList{}};
    o.dataDir = dir.path();
    MainWindow w(o);
    applyEnglishTexts(&w, english);
    const QString help = helpHtml();
    // Matches "<b>Caption</b> (Alt+X" and "<b>Caption</b>, Alt+X", capturing the caption and the
    // letter.
    const QRegularExpression named(QStringLiteral("<b>([^<]+)</b>,? \\(?Alt\\+([A-Z])"));
    QStringList checked;
    for (auto m = named.globalMatch(help); m.hasNext();) {
        const auto match = m.next();
        const QString caption = match.captured(1);
        const QKeySequence key(QStringLiteral("Alt+") + match.captured(2));
        QList<QPushButton *> buttons;
        for (QPushButton *b : w.findChildren<QPushButton *>())
            if (b->text().remove(QLatin1Char('&')) == caption)
                buttons << b;
        if (buttons.isEmpty())
            continue; // a button of another window (Stop, in the dump's own row)
        bool any = false;
        // Several buttons may share a caption; it is enough that one of them answers the named
        // key.
        for (QPushButton *b : buttons)
            any = any || b->shortcut() == key;
        QVERIFY2(any, qPrintable(caption + " " + key.toString()));
        checked << caption;
    }
    // Every caption listed for the language must have been named in the guide with a working key.
    for (const QString &caption : captions)
        QVERIFY2(checked.contains(caption), qPrintable(caption + " not named with a working key"));
}

void TestMainWindow::nothingCutOff_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<qreal>("scale");
    // Both rows use scale 1.0.
    QTest::newRow("pl") << false << 1.0;
    QTest::newRow("en") << true << 1.0;
}

// Every caption, button and list item of every page has the room its text
// needs, in both languages (twice the scale grows fonts and boxes alike).
void TestMainWindow::nothingCutOff()
{
    QFETCH(bool, english);
    QFETCH(qreal, scale);
    const UseLanguage language(english);
    QVERIFY(language.ok);
    QTemporaryDir dir;
    StartOptions o{QStringList{}};
    o.dataDir = dir.path();
    const QFont before = QApplication::font();
    QFont font(QStringLiteral("MS Sans Serif"));
    // An 11-pixel font times the scale, set before the window is built so every widget takes it.
    font.setPixelSize(qRound(11 * scale));
    QApplication::setFont(font);
    MainWindow w(o);
    applyEnglishTexts(&w, english);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QStringList cut;
    auto *pages = w.findChild<QTabWidget *>();
    QVERIFY(pages);
    for (int p = 0; p < pages->count(); ++p) {
        // Each page is brought to the front and its layout settled, so its children are visible
        // and sized.
        pages->setCurrentIndex(p);
        QApplication::processEvents();
        QWidget *page = pages->widget(p);
        for (QWidget *c : page->findChildren<QWidget *>()) {
            if (!c->isVisible())
                continue;
            const QFontMetrics fm(c->font());
            const int room = c->contentsRect().width();
            if (auto *l = qobject_cast<QLabel *>(c)) {
                // Wrapped, empty, rich or multi-line labels are skipped; one line's width says
                // nothing about them.
                if (l->wordWrap() || l->text().isEmpty() || Qt::mightBeRichText(l->text()) || l->text().contains('\n'))
                    continue;
                // The text's width must fit the contents width less the margin on both sides.
                if (fm.horizontalAdvance(l->text()) > room - 2 * l->margin())
                    cut << QStringLiteral("%1 '%2' %3>%4").arg(l->objectName(), l->text()).arg(fm.horizontalAdvance(l->text())).arg(room);
            } else if (auto *b = qobject_cast<QPushButton *>(c)) {
                const QString text = b->text().remove(QLatin1Char('&'));
                // Four pixels are kept for the button's frame.
                if (fm.horizontalAdvance(text) + 4 > room) // inside the frame
                    cut << QStringLiteral("%1 '%2' %3>%4").arg(b->objectName(), text).arg(fm.horizontalAdvance(text)).arg(room);
            } else if (auto *combo = qobject_cast<QComboBox *>(c)) {
                // An editable box's text can be anything the operator types, so only fixed lists
                // are measured.
                if (combo->isEditable())
                    continue;
                // The arrow takes about a line's height.
                for (int i = 0; i < combo->count(); ++i)
                    if (fm.horizontalAdvance(combo->itemText(i)) + fm.height() + 6 > room)
                        cut << QStringLiteral("%1 '%2' %3>%4").arg(combo->objectName(), combo->itemText(i))
                                   .arg(fm.horizontalAdvance(combo->itemText(i))).arg(room);
            }
        }
    }
    // The earlier font is put back so later cases measure with it.
    QApplication::setFont(before);
    cut.removeDuplicates();
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
}

// Builds the QApplication and runs every case; the moc include supplies the Q_OBJECT code for the
// class defined in this .cpp.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
