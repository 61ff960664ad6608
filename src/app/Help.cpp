/*
 * Builds the operator's guide as one translatable HTML text and shows it in a non-modal dialog
 * owned by the caller's widget. helpHtml passes the guide through the HelpTexts translation
 * context, so an installed translator can replace it as a whole. showHelp looks for an existing
 * dialog by object name among the parent's direct children and builds one only when none is found,
 * so repeated calls reuse one window. The guide's HTML is set only when the dialog is built, so a
 * translator installed afterwards does not change a dialog that already exists.
 */
#include "Help.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace qvt {

namespace {

// The guide's context for the translations.
struct HelpTexts
{
    // Gives the struct a static tr() with the context "qvt::Help" without making it a QObject; the
    // guide and the dialog title both use it, so their translations sit under one context.
    Q_DECLARE_TR_FUNCTIONS(qvt::Help)
};

} // namespace

// The raw string literal keeps the markup exactly as written, line breaks included; as HTML those
// breaks render as spaces, so they only matter to a translator reading the source text.
QString helpHtml()
{
    // The whole guide is one text, so a translator sees it as a whole.
    return HelpTexts::tr(R"(
<h2>QVT10: krótki przewodnik</h2>
<h3>Strony</h3>
<ul>
<li><b>Higrometr</b>: <b>Połącz</b> (Alt+P) szuka przyrządu na portach szeregowych, odczytuje jego ustawienia i
zaczyna pomiar; <b>Rozłącz</b> (Alt+R) go kończy: odczyty trafiają do plików, port i folder danych są
zwalniane, potem można zmienić folder i połączyć ponownie. Zamknięcie okna w trakcie pomiaru najpierw pyta.
Duże pola: punkt rosy i temperatura otoczenia w °C, wilgotność względna w %.
<b>Wczytaj wykres</b> (Alt+W) otwiera zapisany plik pomiarów. U góry: folder danych (<b>Zmień folder...</b>, Alt+F)
i zdarzenia tego uruchomienia (<b>Zdarzenia...</b>, Alt+D).</li>
<li><b>Wykres</b>: odczyty na żywo i wczytane pliki; menu pod prawym przyciskiem myszy. Kliknięcie nazwy serii
w legendzie ukrywa ją albo pokazuje z powrotem (skala osi dopasowuje się do serii widocznych).</li>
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
<li><b>Alarmy</b>: alarmy programu według reguł z pliku <code>alarms.ini</code> w folderze danych, czytanego przy każdym <b>Połącz</b>; plik z błędem jest odrzucany (działają wtedy tylko alarmy systemowe).
Pasek nad stronami i znak (!) w tytule okna pokazują alarmy czekające na potwierdzenie; dopóki taki alarm trwa,
co kilka sekund słychać dzwonek (<b>Wycisz</b> do następnego alarmu). <b>Potwierdź...</b> zapisuje, kto i z jakim
komentarzem; <b>Reguły...</b> otwiera edytor reguł z próbą powiadomień.</li>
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
)");
}

void showHelp(QWidget *parent)
{
    // Only direct children named HelpDialog are searched, so each parent widget gets its own
    // dialog. parent is dereferenced without a check and must not be null.
    auto *dialog = parent->findChild<QDialog *>(QStringLiteral("HelpDialog"), Qt::FindDirectChildrenOnly);
    if (!dialog) {
        // The dialog is parented to the caller, so Qt deletes it with the parent. No
        // delete-on-close attribute is set, so closing only hides it and the next call finds it
        // again.
        dialog = new QDialog(parent);
        dialog->setObjectName(QStringLiteral("HelpDialog"));
        dialog->setWindowTitle(HelpTexts::tr("QVT10: pomoc"));
        dialog->setSizeGripEnabled(true);
        // This is only the starting size; the size grip lets the operator enlarge it.
        dialog->resize(640, 560);
        auto *layout = new QVBoxLayout(dialog);
        auto *text = new QTextBrowser(dialog);
        text->setObjectName(QStringLiteral("HelpText"));
        text->setHtml(helpHtml());
        layout->addWidget(text);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
        // The Close button emits rejected, which is routed to close(): the dialog is hidden, not
        // destroyed, and keeps its scroll position.
        QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
        layout->addWidget(buttons);
    }
    // show, raise and activate together make a dialog that is already open but behind other
    // windows come to the front with focus; it stays non-modal, so the main window remains usable.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace qvt
