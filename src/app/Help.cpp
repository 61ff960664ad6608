#include "Help.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace qvt {

namespace {

const char *const Polish = R"(
<h2>QVT10: krótki przewodnik</h2>
<h3>Strony</h3>
<ul>
<li><b>Higrometr</b>: <b>Połącz</b> (Alt+P) szuka przyrządu na portach szeregowych, odczytuje jego ustawienia i
zaczyna pomiar. Duże pola: punkt rosy i temperatura otoczenia w °C, wilgotność względna w %.
<b>Wczytaj wykres</b> (Alt+W) otwiera zapisany plik pomiarów. U góry: folder danych (<b>Zmień folder...</b>, Alt+F)
i zdarzenia tego uruchomienia (<b>Zdarzenia...</b>, Alt+D).</li>
<li><b>Wykres</b>: odczyty na żywo i wczytane pliki; menu pod prawym przyciskiem myszy.</li>
<li><b>Ustawienia</b>: <b>Odczytaj ustawienia</b> (Alt+O) i <b>Zapisz ustawienia</b> (Alt+Z, dostępne po połączeniu).
Wartości, które wyglądają na błędne (ciśnienie poza 0,5–25 bar, próg dolny powyżej górnego w trybie
„3 pomiędzy” lub „4 poza”, minimum wyjścia nie mniejsze niż maksimum), program wymienia przed zapisem;
można je zapisać mimo to.</li>
<li><b>Rejestrator</b>: numer rekordu 0–255 i Enter albo <b>Wczytaj dane</b> (Alt+W) czyta jeden rekord;
<b>Zapisz dane w pliku</b> (Alt+Z) zapisuje wszystkie 256 do <code>logged.txt</code> (około minuty,
<b>Stop</b> Alt+S). <b>Tabela rekordów...</b> (Alt+T) pokazuje rekordy jako tabelę i wykres z ich datami,
z eksportem CSV (czas w ISO 8601); otwiera też każdy inny plik <code>logged.txt</code>.</li>
<li><b>Wilgotność</b>: wielkości wilgotności z ostatniego odczytu, ciśnienie w użyciu i stabilność punktu rosy
(z granicą, która nie jest spełniona).</li>
<li><b>Kalibracja</b>: porównanie z wzorcem i raport.</li>
</ul>
<h3>Klawiatura</h3>
<p>Tab przechodzi po polach i przyciskach bieżącej strony (pola tylko do odczytu pomija);
Ctrl+Tab zmienia stronę; Alt+litera naciska przycisk strony; F1 otwiera ten przewodnik.</p>
<h3>Pliki i gdzie trafiają dane</h3>
<ul>
<li>Folder danych jest podany u góry strony Higrometr. Uruchomienie z terminala używa bieżącego folderu,
z menu pulpitu folderu <code>QVT10</code> w Dokumentach; <code>--data-dir</code> wybiera inny.</li>
<li><code>jrt1.txt</code>: dziennik pomiarów; <code>jrt1.csv</code>: te same odczyty z datą i wielkościami
wilgotności.</li>
<li><code>logged.txt</code>: rekordy rejestratora przyrządu.</li>
<li><code>events.csv</code>: zdarzenia wszystkich uruchomień (połączenia, zapisy ustawień, utraty portu).</li>
<li>Nic z danymi nie jest kasowane: plik o tej samej nazwie dostaje przed nowym pomiarem lub zrzutem
nazwę z datą, np. <code>jrt1.20261212-235959.txt</code>.</li>
</ul>
<h3>Gdy port zniknie</h3>
<p>Odłączony przewód lub adapter: pola szarzeją, na wykresie jest przerwa, a program sam otwiera port
ponownie i dopisuje do tego samego dziennika. Inny przyrząd na tym porcie nie zostanie przyjęty.
Odczyty, których nie dało się zapisać, program zachowuje; przy zamykaniu pyta, co z nimi zrobić.</p>
<h3>Bez okna</h3>
<p><code>qvt10 --headless</code> prowadzi ten sam pomiar bez okna (np. jako usługa), zapisuje te same pliki
i kończy się na SIGTERM. <code>qvt10 --help</code> wymienia wszystkie opcje (port, folder, MQTT).</p>
)";

const char *const English = R"(
<h2>QVT10: a short guide</h2>
<h3>Pages</h3>
<ul>
<li><b>Hygrometer</b>: <b>Connect</b> (Alt+P) looks for the instrument on the serial ports, reads its settings and
starts measuring. The large displays: dew point and ambient temperature in °C, relative humidity in %.
<b>Load chart</b> (Alt+W) opens a saved measurement file. Along the top: the data folder (change it with Alt+F)
and this run's events (Alt+D).</li>
<li><b>Chart</b>: live readings and loaded files; more in the right-click menu.</li>
<li><b>Settings</b>: <b>Load settings</b> (Alt+O) and <b>Save settings</b> (Alt+Z, once connected).
Values that look wrong (pressure outside 0.5–25 bar, a lower threshold above the upper one in mode
"3 inside" or "4 outside", an output minimum not below its maximum) are listed before the save; you may
save them all the same.</li>
<li><b>Logger</b>: a record number 0–255 and Enter, or <b>Load data</b> (Alt+W), reads one record;
<b>Save all records to file</b> (Alt+Z) writes all 256 to <code>logged.txt</code> (about a minute,
Stop Alt+S). The records table (Alt+T) shows them as a table and a plot against their dates, with a CSV
export (ISO 8601 times); it opens any other <code>logged.txt</code> too.</li>
<li><b>Humidity</b>: the humidity quantities of the latest reading, the pressure in use and the dew point's
stability (naming the limit that fails).</li>
<li><b>Calibration</b>: comparison with a reference and its report.</li>
</ul>
<h3>Keyboard</h3>
<p>Tab walks the fields and buttons of the page in front (read-only displays are skipped); Ctrl+Tab changes
the page; Alt and a letter presses a button of the page; F1 opens this guide.</p>
<h3>Files and where the data goes</h3>
<ul>
<li>The data folder is shown along the top of the Hygrometer page. A start from a terminal uses the current
folder, a start from the desktop menu <code>QVT10</code> in your documents; <code>--data-dir</code> picks another.</li>
<li><code>jrt1.txt</code>: the measurement log; <code>jrt1.csv</code>: the same readings with dates and the
humidity quantities.</li>
<li><code>logged.txt</code>: the instrument's logger records.</li>
<li><code>events.csv</code>: the events of every run (connections, settings saved, ports lost).</li>
<li>Nothing that holds data is emptied: a file of the same name is renamed with its date first, e.g.
<code>jrt1.20261212-235959.txt</code>.</li>
</ul>
<h3>When the port goes away</h3>
<p>A pulled cable or adapter: the displays grey out, the chart shows a gap, and the program reopens the port by
itself and goes on with the same log. Another instrument on that port is refused. Readings that could not be
written are kept; closing asks what to do with them.</p>
<h3>Without a window</h3>
<p><code>qvt10 --headless</code> runs the same measurement with no window (as a service, say), writes the same
files and stops on SIGTERM. <code>qvt10 --help</code> lists every option (port, folder, MQTT).</p>
)";

} // namespace

QString helpHtml(bool english)
{
    return QString::fromUtf8(english ? English : Polish);
}

void showHelp(QWidget *parent, bool english)
{
    auto *dialog = parent->findChild<QDialog *>(QStringLiteral("HelpDialog"), Qt::FindDirectChildrenOnly);
    if (!dialog) {
        dialog = new QDialog(parent);
        dialog->setObjectName(QStringLiteral("HelpDialog"));
        dialog->setWindowTitle(english ? QStringLiteral("QVT10 help") : QStringLiteral("QVT10: pomoc"));
        dialog->setSizeGripEnabled(true);
        dialog->resize(640, 560);
        auto *layout = new QVBoxLayout(dialog);
        auto *text = new QTextBrowser(dialog);
        text->setObjectName(QStringLiteral("HelpText"));
        text->setHtml(helpHtml(english));
        layout->addWidget(text);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
        QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
        layout->addWidget(buttons);
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace qvt
