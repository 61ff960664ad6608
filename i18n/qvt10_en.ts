<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="pl_PL">
<context>
    <name>MainWindow</name>
    <message>
        <source>QVT Series Higrometr</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Wykres</source>
        <translation>Chart</translation>
    </message>
    <message>
        <source>Ustawienia</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Basic</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>font-size: 19px;</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Alarms</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Analogue Outputs</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Logger</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Displayed unit</source>
        <translation>Displayed unit</translation>
    </message>
    <message>
        <source>°Cdp</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>°Fdp</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>ppmV</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>gm-3</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>%Rh</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>°C</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>°F</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>°C-°Cdp</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>°F-°Fdp</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Temp System Unit</source>
        <translation>Temp. System Unit</translation>
    </message>
    <message>
        <source>Manual Temp.</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>22.5</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Pressure</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>1.00</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>bar</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Buzzer</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>OFF</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>AL1</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>AL2</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>AL1&amp;AL2</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>0 wyłączony</source>
        <translation>0 off</translation>
    </message>
    <message>
        <source>1 górny</source>
        <translation>1 top</translation>
    </message>
    <message>
        <source>2 dolny</source>
        <translation>2 bottom</translation>
    </message>
    <message>
        <source>3 pomiędzy</source>
        <translation>3 inside</translation>
    </message>
    <message>
        <source>4 poza</source>
        <translation>4 outside</translation>
    </message>
    <message>
        <source>5 górny z histerezą</source>
        <translation>5 heating</translation>
    </message>
    <message>
        <source>6 dolny z histerezą</source>
        <translation>6 cooling</translation>
    </message>
    <message>
        <source>0-20mA</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>4-20mA</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Wyjście 1 min</source>
        <translation>Min value</translation>
    </message>
    <message>
        <source>Wyjście 1 max</source>
        <translation>Max value</translation>
    </message>
    <message>
        <source>Wyjście 2 min</source>
        <translation>Min value</translation>
    </message>
    <message>
        <source>Wyjście 2 max</source>
        <translation>Max value</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Loop</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Record when AL1</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>1min</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>2min</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>5min</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>10min</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>15min</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>30min</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>1h</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>2h</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>4h</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>6h</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>12h</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>24h</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Record when AL2</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Record interval</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Odczytaj ustawienia</source>
        <translation>Load settings</translation>
    </message>
    <message>
        <source>Zapisz ustawienia</source>
        <translation>Save settings</translation>
    </message>
    <message>
        <source>Brak komunikacji !</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>color: red; font-weight: bold;</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Czyszczenie co</source>
        <translation>Cleaning interval</translation>
    </message>
    <message>
        <source>godzin(y)</source>
        <translation>Hour(s)</translation>
    </message>
    <message>
        <source>g/m3</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>aw</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>t-tdp</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Jednostka</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>Jednostki</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>Higrometr</source>
        <translation>Hygrometer</translation>
    </message>
    <message>
        <source>Temperatura punktu rosy</source>
        <translation>Dew Point Temperature</translation>
    </message>
    <message>
        <source>font-size: 16px;</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>- - - - -</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>font-family: Arial; font-weight: bold; font-size: 85px; color: #ff0000; background-color: #800000;</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Temperatura otoczenia</source>
        <translation>Ambient temperature</translation>
    </message>
    <message>
        <source>font-size: 13px;</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>font-family: Arial; font-weight: bold; font-size: 43px;background-color: #008080;</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Wilgotność względna [%]</source>
        <translation>Relative humidity [%]</translation>
    </message>
    <message>
        <source>- - - -</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Połącz</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Wczytaj wykres</source>
        <translation>Load chart</translation>
    </message>
    <message>
        <source>Halvorin</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>font-weight: bold; font-size: 16px;</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>www.halvorin.pl</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>v. 2.23</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>color: #c00000; font-weight: bold;</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Temperatura lustra</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>font-weight: bold; font-size: 43px;</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Temperatura glowicy</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Urzadzenie:</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Czas pracy:</source>
        <translation>Operating time:</translation>
    </message>
    <message>
        <source>Czas pracy</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Wartości serwisowe</source>
        <translation>Service values</translation>
    </message>
    <message>
        <source>Edit23</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>font-size: 16px;background-color: #008080;</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Edit22</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Edit21</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Edit19</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Zaroszenie lustra [jp]</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Edit8</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Szron</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Edit13</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>font-family: Arial; font-weight: bold; font-size: 16px;</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Moc peltiera [jp]</source>
        <translation>Peltier power</translation>
    </message>
    <message>
        <source>Edit9</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Wyjscie 1 [mA]</source>
        <translation>Output 1 [mA]</translation>
    </message>
    <message>
        <source>Edit10</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Wyjscie 2 [mA]</source>
        <translation>Output 2 [mA]</translation>
    </message>
    <message>
        <source>Edit11</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Rejestrator</source>
        <translation>Logger</translation>
    </message>
    <message>
        <source>Numer</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>ID obiektu</source>
        <translation>Object ID</translation>
    </message>
    <message>
        <source>Wilgotnosc</source>
        <translation>Humidity</translation>
    </message>
    <message>
        <source>Temperatura</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Czas</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Wprowadx numer rekordu</source>
        <translation>Enter Number of Record</translation>
    </message>
    <message>
        <source>[0 ... 255]</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Wczytaj dane</source>
        <translation>Load data</translation>
    </message>
    <message>
        <source>Zapisz dane w pliku</source>
        <translation>Save all records to file</translation>
    </message>
    <message>
        <source>Tryb pracy</source>
        <comment>alarm 1</comment>
        <translation>Alarm 1 mode</translation>
    </message>
    <message>
        <source>Próg górny</source>
        <comment>alarm 1</comment>
        <translation>Up threshold Al1</translation>
    </message>
    <message>
        <source>Próg dolny</source>
        <comment>alarm 1</comment>
        <translation>Down threshold Al1</translation>
    </message>
    <message>
        <source>Tryb pracy</source>
        <comment>alarm 2</comment>
        <translation>Alarm 2 mode</translation>
    </message>
    <message>
        <source>Próg górny</source>
        <comment>alarm 2</comment>
        <translation>Up threshold Al2</translation>
    </message>
    <message>
        <source>Próg dolny</source>
        <comment>alarm 2</comment>
        <translation>Down threshold Al2</translation>
    </message>
    <message>
        <source>Rodzaj wyjścia</source>
        <comment>output 1</comment>
        <translation>Output 1 mode:</translation>
    </message>
    <message>
        <source>Rodzaj wyjścia</source>
        <comment>output 2</comment>
        <translation>Output 2 mode</translation>
    </message>
    <message>
        <source>Status</source>
        <comment>state of the connection</comment>
        <translation>State:</translation>
    </message>
</context>
<context>
    <name>qvt::AlarmPage</name>
    <message>
        <source>Potwierdzenie alarmu</source>
        <translation>Acknowledge alarm</translation>
    </message>
    <message>
        <source>Potwierdzasz: %1 (jako %2).
Komentarz (nieobowiązkowy):</source>
        <translation>You acknowledge: %1 (as %2).
Comment (optional):</translation>
    </message>
    <message>
        <source>Plik reguł alarmów odrzucony: %1
Nie działa żadna reguła z tego pliku; działają tylko alarmy systemowe</source>
        <translation>Alarm rule file refused: %1
No rule of that file runs; only the system alarms do</translation>
    </message>
    <message>
        <source>Reguły alarmów z pliku %1 zaczynają działać po połączeniu.</source>
        <translation>The alarm rules of %1 start at Connect.</translation>
    </message>
    <message>
        <source>Plik reguł odrzucony: nie działa żadna reguła, działają tylko alarmy systemowe. %1</source>
        <translation>Rule file refused: no rule runs, only the system alarms do. %1</translation>
    </message>
    <message>
        <source>Brak pliku reguł %1: działają tylko alarmy systemowe.</source>
        <translation>No rule file %1: only the system alarms run.</translation>
    </message>
    <message>
        <source>Działa reguł: %1 (plik %2) oraz alarmy systemowe.</source>
        <translation>Rules running: %1 (file %2), and the system alarms.</translation>
    </message>
    <message>
        <source>Zapisane zmiany reguł zaczną działać przy następnym połączeniu.</source>
        <translation>The saved changes to the rules take effect at the next Connect.</translation>
    </message>
    <message>
        <source>ALARM</source>
        <translation>ALARM</translation>
    </message>
    <message>
        <source>OSTRZEŻENIE</source>
        <translation>WARNING</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>wartość %1</source>
        <translation>value %1</translation>
    </message>
    <message>
        <source>(granica %1)</source>
        <translation>(limit %1)</translation>
    </message>
    <message>
        <source>od %1</source>
        <translation>since %1</translation>
    </message>
    <message>
        <source>— ustąpił, czeka na potwierdzenie</source>
        <translation>— cleared, waiting for an acknowledgement</translation>
    </message>
    <message>
        <source>(i %1 więcej)</source>
        <translation>(and %1 more)</translation>
    </message>
    <message>
        <source>Alarmy (!%1)</source>
        <translation>Alarms (!%1)</translation>
    </message>
    <message>
        <source>Alarmy</source>
        <translation>Alarms</translation>
    </message>
    <message>
        <source>trwa</source>
        <translation>active</translation>
    </message>
    <message>
        <source>ustąpił</source>
        <translation>cleared</translation>
    </message>
    <message>
        <source>potwierdzony</source>
        <translation>acknowledged</translation>
    </message>
    <message>
        <source>niepotwierdzony</source>
        <translation>unacknowledged</translation>
    </message>
    <message>
        <source>QVT10: próba powiadomień</source>
        <translation>QVT10: a test of the notices</translation>
    </message>
    <message>
        <source>QVT10 %1: %2</source>
        <translation>QVT10 %1: %2</translation>
    </message>
    <message>
        <source>granica %1</source>
        <translation>limit %1</translation>
    </message>
    <message>
        <source>przyrząd %1</source>
        <translation>instrument %1</translation>
    </message>
    <message>
        <source>Plik reguł alarmów nie daje się odczytać: %1
Popraw go w edytorze tekstu; edytor reguł go nie zastąpi</source>
        <translation>The alarm rule file cannot be read: %1
Mend it in a text editor; the rule editor will not replace it</translation>
    </message>
    <message>
        <source>Poziom</source>
        <translation>Level</translation>
    </message>
    <message>
        <source>Reguła</source>
        <translation>Rule</translation>
    </message>
    <message>
        <source>Stan</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Potwierdzenie</source>
        <translation>Acknowledgement</translation>
    </message>
    <message>
        <source>Wartość</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>Granica</source>
        <translation>Limit</translation>
    </message>
    <message>
        <source>Od</source>
        <translation>Since</translation>
    </message>
    <message>
        <source>Potwierdź...</source>
        <translation>Acknowledge...</translation>
    </message>
    <message>
        <source>Potwierdza wybrane alarmy (bez wyboru: wszystkie niepotwierdzone) z komentarzem; zapisuje kto i kiedy</source>
        <translation>Acknowledges the chosen alarms (none chosen: every unacknowledged one) with a comment; records who and when</translation>
    </message>
    <message>
        <source>Wycisz</source>
        <translation>Silence</translation>
    </message>
    <message>
        <source>Wycisza dźwięk do następnego nowego alarmu</source>
        <translation>Silences the sound until the next new alarm</translation>
    </message>
    <message>
        <source>Reguły...</source>
        <translation>Rules...</translation>
    </message>
    <message>
        <source>Edytor reguł alarmów (plik %1 w folderze danych)</source>
        <translation>The alarm rule editor (file %1 in the data folder)</translation>
    </message>
    <message>
        <source>%1, wiersz %2: %3</source>
        <translation>%1, line %2: %3</translation>
    </message>
</context>
<context>
    <name>qvt::AlarmRuleEditor</name>
    <message>
        <source>Reguły alarmów</source>
        <translation>Alarm rules</translation>
    </message>
    <message>
        <source>Plik: %1</source>
        <translation>File: %1</translation>
    </message>
    <message>
        <source>Dodaj</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Usuń</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Weź alarm 1 przyrządu</source>
        <translation>Take the instrument's alarm 1</translation>
    </message>
    <message>
        <source>Weź alarm 2 przyrządu</source>
        <translation>Take the instrument's alarm 2</translation>
    </message>
    <message>
        <source>Progi przyrządu nie są znane: najpierw połącz przyrząd i odczytaj ustawienia</source>
        <translation>The instrument's thresholds are not known: connect the instrument and read its settings first</translation>
    </message>
    <message>
        <source>Reguła</source>
        <translation>Rule</translation>
    </message>
    <message>
        <source>Nazwa</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Wielkość</source>
        <translation>Quantity</translation>
    </message>
    <message>
        <source>powyżej granicy</source>
        <translation>above the limit</translation>
    </message>
    <message>
        <source>poniżej granicy</source>
        <translation>below the limit</translation>
    </message>
    <message>
        <source>w paśmie</source>
        <translation>inside the band</translation>
    </message>
    <message>
        <source>poza pasmem</source>
        <translation>outside the band</translation>
    </message>
    <message>
        <source>zmienia się szybciej niż</source>
        <translation>changes faster than</translation>
    </message>
    <message>
        <source>Warunek</source>
        <translation>Condition</translation>
    </message>
    <message>
        <source>Granica</source>
        <translation>Limit</translation>
    </message>
    <message>
        <source>Dół pasma</source>
        <translation>Band low</translation>
    </message>
    <message>
        <source>Góra pasma</source>
        <translation>Band high</translation>
    </message>
    <message>
        <source>Zmiana na godzinę</source>
        <translation>Change per hour</translation>
    </message>
    <message>
        <source>Okno zmiany [s]</source>
        <translation>Change window [s]</translation>
    </message>
    <message>
        <source>Zwłoka [s]</source>
        <translation>Delay [s]</translation>
    </message>
    <message>
        <source>Histereza</source>
        <translation>Deadband</translation>
    </message>
    <message>
        <source>ostrzeżenie</source>
        <translation>warning</translation>
    </message>
    <message>
        <source>alarm</source>
        <translation>alarm</translation>
    </message>
    <message>
        <source>Poziom</source>
        <translation>Level</translation>
    </message>
    <message>
        <source>wymaga potwierdzenia</source>
        <translation>must be acknowledged</translation>
    </message>
    <message>
        <source>Alarmy systemowe</source>
        <translation>System alarms</translation>
    </message>
    <message>
        <source>Brak odpowiedzi przez [s]</source>
        <translation>No reply for [s]</translation>
    </message>
    <message>
        <source>Port utracony przez [s]</source>
        <translation>Port lost for [s]</translation>
    </message>
    <message>
        <source>Broker MQTT nieosiągalny przez [s]</source>
        <translation>MQTT broker unreachable for [s]</translation>
    </message>
    <message>
        <source>Wolne miejsce na dysku poniżej [MB]</source>
        <translation>Free disk space below [MB]</translation>
    </message>
    <message>
        <source>Polecenie przy każdej zmianie stanu</source>
        <translation>Command at every change of state</translation>
    </message>
    <message>
        <source>Program (pełna ścieżka)</source>
        <translation>Program (full path)</translation>
    </message>
    <message>
        <source>Argumenty</source>
        <translation>Arguments</translation>
    </message>
    <message>
        <source>Limit czasu [s]</source>
        <translation>Time limit [s]</translation>
    </message>
    <message>
        <source>Próba powiadomień</source>
        <translation>Test notices</translation>
    </message>
    <message>
        <source>Uruchamia powiadomienia raz, jako próbę (zdarzenie alarm-test)</source>
        <translation>Runs the notices once, as a test (event alarm-test)</translation>
    </message>
    <message>
        <source>Zapisz</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Anuluj</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Progi alarmu %1 przyrządu są w jednostce, której reguły nie znają (wyświetlanie różnicy temperatur)</source>
        <translation>The thresholds of the instrument's alarm %1 are in a unit rules do not know (a temperature difference)</translation>
    </message>
    <message>
        <source>Polecenie: %1</source>
        <translation>Command: %1</translation>
    </message>
    <message>
        <source>Polecenie: Program: podaj pełną ścieżkę programu, np. /usr/local/bin/beacon</source>
        <translation>Command: Program: give the program's full path, e.g. /usr/local/bin/beacon</translation>
    </message>
    <message>
        <source>Polecenie: Argumenty: znak # zaczyna w pliku komentarz; usuń go</source>
        <translation>Command: Arguments: # starts a comment in the file; remove it</translation>
    </message>
    <message>
        <source>%1: co najmniej 1 s</source>
        <translation>%1: at least 1 s</translation>
    </message>
    <message>
        <source>Reguła %1</source>
        <translation>Rule %1</translation>
    </message>
    <message>
        <source>%1: Nazwa: „%2”; użyj liter, cyfr i znaków - _ . bez spacji</source>
        <translation>%1: Name: “%2”; use letters, digits and - _ . without spaces</translation>
    </message>
    <message>
        <source>%1: Nazwa: ta nazwa jest już użyta</source>
        <translation>%1: Name: this name is already taken</translation>
    </message>
    <message>
        <source>%1: nie mniej niż %2</source>
        <translation>%1: not less than %2</translation>
    </message>
    <message>
        <source>%1: Dół pasma (%2) jest powyżej góry (%3)</source>
        <translation>%1: Band low (%2) is above its high (%3)</translation>
    </message>
    <message>
        <source>Alarmy systemowe: %1</source>
        <translation>System alarms: %1</translation>
    </message>
    <message>
        <source>Nie można zapisać pliku reguł: %1; poprzedni plik pozostał bez zmian</source>
        <translation>Cannot save the rule file: %1; the earlier file stays as it was</translation>
    </message>
    <message>
        <source>Nowa reguła z progów alarmu przyrządu (pasmo od progu dolnego do górnego; w paśmie dla trybu „3 pomiędzy”, poza nim dla innych); sprawdź ją przed zapisem</source>
        <translation>A new rule from the thresholds of the instrument's alarm (the band from the down to the up threshold; inside it for mode “3 between”, outside it for the others); check it before saving</translation>
    </message>
</context>
<context>
    <name>qvt::CalibrationPage</name>
    <message>
        <source>Nagłówek przebiegu</source>
        <translation>Run header</translation>
    </message>
    <message>
        <source>Zleceniodawca / obiekt:</source>
        <translation>Client / object:</translation>
    </message>
    <message>
        <source>Operator:</source>
        <translation>Operator:</translation>
    </message>
    <message>
        <source>Świadectwo wzorca nr:</source>
        <translation>Reference certificate no.:</translation>
    </message>
    <message>
        <source>Ważne do:</source>
        <translation>Valid until:</translation>
    </message>
    <message>
        <source>U wzorca (k = 2) [°C]:</source>
        <translation>U of the reference (k = 2) [°C]:</translation>
    </message>
    <message>
        <source>U temp. otoczenia (k = 2) [°C]:</source>
        <translation>U of the ambient temperature (k = 2) [°C]:</translation>
    </message>
    <message>
        <source>Wygrzewanie [s]:</source>
        <translation>Soak [s]:</translation>
    </message>
    <message>
        <source>Uśrednianie [s]:</source>
        <translation>Averaging [s]:</translation>
    </message>
    <message>
        <source>Przyrządy wzorcowane</source>
        <translation>Instruments under calibration</translation>
    </message>
    <message>
        <source>Nazwa</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Wielkość</source>
        <translation>Quantity</translation>
    </message>
    <message>
        <source>Dodaj</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Usuń</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Punkty</source>
        <translation>Points</translation>
    </message>
    <message>
        <source>Etykieta</source>
        <translation>Label</translation>
    </message>
    <message>
        <source>Docelowy Td [°C]</source>
        <translation>Target Td [°C]</translation>
    </message>
    <message>
        <source>Nowy przebieg</source>
        <translation>New run</translation>
    </message>
    <message>
        <source>Rozpocznij punkt</source>
        <translation>Start point</translation>
    </message>
    <message>
        <source>Pobierz teraz</source>
        <translation>Take now</translation>
    </message>
    <message>
        <source>Przerwij punkt</source>
        <translation>Abort point</translation>
    </message>
    <message>
        <source>Raport PDF i CSV</source>
        <translation>PDF and CSV report</translation>
    </message>
    <message>
        <source>Otwórz przebieg…</source>
        <translation>Open run…</translation>
    </message>
    <message>
        <source>Zakończ przebieg</source>
        <translation>End run</translation>
    </message>
    <message>
        <source>Punkt</source>
        <translation>Point</translation>
    </message>
    <message>
        <source>Td [°C]</source>
        <translation>Td [°C]</translation>
    </message>
    <message>
        <source>U(Td) [°C]</source>
        <translation>U(Td) [°C]</translation>
    </message>
    <message>
        <source>RH [%]</source>
        <translation>RH [%]</translation>
    </message>
    <message>
        <source>U(RH) [%]</source>
        <translation>U(RH) [%]</translation>
    </message>
    <message>
        <source>Stabilność</source>
        <translation>Stability</translation>
    </message>
    <message>
        <source>Punkt rosy [°C]</source>
        <translation>Dew point [°C]</translation>
    </message>
    <message>
        <source>Przyrząd %1</source>
        <translation>Instrument %1</translation>
    </message>
    <message>
        <source>Przyrząd 1</source>
        <translation>Instrument 1</translation>
    </message>
    <message>
        <source>U wzorca</source>
        <translation>U of the reference</translation>
    </message>
    <message>
        <source>U temperatury otoczenia</source>
        <translation>U of the ambient temperature</translation>
    </message>
    <message>
        <source>Wygrzewanie</source>
        <translation>Soak</translation>
    </message>
    <message>
        <source>Uśrednianie</source>
        <translation>Averaging</translation>
    </message>
    <message>
        <source>Przyrząd w wierszu %1 nie ma nazwy</source>
        <translation>The instrument in row %1 has no name</translation>
    </message>
    <message>
        <source>Punkt w wierszu %1 nie ma etykiety</source>
        <translation>The point in row %1 has no label</translation>
    </message>
    <message>
        <source>Dodaj co najmniej jeden punkt</source>
        <translation>Add at least one point</translation>
    </message>
    <message>
        <source>Najpierw połącz się z przyrządem wzorcowym (przycisk „Połącz”)</source>
        <translation>Connect to the reference instrument first (the “Connect” button)</translation>
    </message>
    <message>
        <source>Najpierw rozpocznij przebieg</source>
        <translation>Start a run first</translation>
    </message>
    <message>
        <source>Punkt jest w toku: pobierz go albo przerwij</source>
        <translation>A point is in progress: take it or abort it</translation>
    </message>
    <message>
        <source>Okno uśredniania ma jeszcze za mało odczytów (potrzebne co najmniej 2)</source>
        <translation>The averaging window has too few readings yet (at least 2 are needed)</translation>
    </message>
    <message>
        <source>Otwórz przebieg kalibracji</source>
        <translation>Open a calibration run</translation>
    </message>
    <message>
        <source>Przebiegi kalibracji (calibration-*.json)</source>
        <translation>Calibration runs (calibration-*.json)</translation>
    </message>
    <message>
        <source>%1 [%2]</source>
        <translation>%1 [%2]</translation>
    </message>
    <message>
        <source>odchyłka [%1]</source>
        <translation>deviation [%1]</translation>
    </message>
    <message>
        <source>, przed czasem</source>
        <translation>, early</translation>
    </message>
    <message>
        <source>Brak przebiegu: rozpocznij nowy albo otwórz zapisany</source>
        <translation>No run: start a new one or open a saved one</translation>
    </message>
    <message>
        <source>Wpisz nagłówek, przyrządy i punkty, potem „Nowy przebieg”.</source>
        <translation>Fill in the header, the instruments and the points, then “New run”.</translation>
    </message>
    <message>
        <source>Połącz się z przyrządem wzorcowym, aby rozpocząć przebieg.</source>
        <translation>Connect to the reference instrument to start a run.</translation>
    </message>
    <message>
        <source>Punkt %1: czekam na stabilność punktu rosy (%2, dryf %3 °C/h)</source>
        <translation>Point %1: waiting for a stable dew point (%2, drift %3 °C/h)</translation>
    </message>
    <message>
        <source>Punkt %1: stabilny, wygrzewanie: zostało %2</source>
        <translation>Point %1: stable, soaking: %2 left</translation>
    </message>
    <message>
        <source>Punkt %1: uśrednianie: zostało %2, odczytów %3%4</source>
        <translation>Point %1: averaging: %2 left, %3 readings%4</translation>
    </message>
    <message>
        <source> (przed czasem)</source>
        <translation> (early)</translation>
    </message>
    <message>
        <source>Pobrano %1 z %2 punktów, ostatni: %3. Wpisz odczyty przyrządów w tabeli. Plik: %4</source>
        <translation>Taken %1 of %2 points, last: %3. Enter the instruments' readings in the table. File: %4</translation>
    </message>
    <message>
        <source>Przebieg rozpoczęty, plik: %1. Ustaw punkt i naciśnij „Rozpocznij punkt”.</source>
        <translation>Run started, file: %1. Set the point and press “Start point”.</translation>
    </message>
    <message>
        <source>Kalibracja</source>
        <translation>Calibration</translation>
    </message>
    <message>
        <source>kod %1</source>
        <translation>code %1</translation>
    </message>
    <message>
        <source>Nr świadectwa wzorcowania:</source>
        <translation>Calibration certificate No.:</translation>
    </message>
    <message>
        <source>Warunki środowiskowe:</source>
        <translation>Environmental conditions:</translation>
    </message>
    <message>
        <source>Profil laboratorium…</source>
        <translation>Lab profile…</translation>
    </message>
    <message>
        <source>Komora / generator:</source>
        <translation>Chamber / generator:</translation>
    </message>
    <message>
        <source>Rozdzielczość</source>
        <translation>Resolution</translation>
    </message>
    <message>
        <source>Producent</source>
        <translation>Maker</translation>
    </message>
    <message>
        <source>Typ</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Nr seryjny</source>
        <translation>Serial No.</translation>
    </message>
    <message>
        <source>Stan</source>
        <translation>Condition</translation>
    </message>
    <message>
        <source>Kontynuuj jako nowy przebieg</source>
        <translation>Continue as a new run</translation>
    </message>
    <message>
        <source>%1: wartość %2 jest poza zakresem %3 … %4</source>
        <translation>%1: the value %2 is outside %3 … %4</translation>
    </message>
    <message>
        <source>Rozdzielczość przyrządu „%1”: wartość %2 jest poza zakresem 0 … 10</source>
        <translation>Resolution of the instrument “%1”: the value %2 is outside 0 … 10</translation>
    </message>
    <message>
        <source>Przebiegu nie można rozpocząć: %1</source>
        <translation>The run cannot start: %1</translation>
    </message>
    <message>
        <source>Wszystkie punkty zostały pobrane; dodaj punkt</source>
        <translation>All points have been taken; add a point</translation>
    </message>
    <message>
        <source>Okno uśredniania punktu %1 zostało przerwane (utrata portu lub brak odpowiedzi): %2 z %3 planowanych odczytów. Zachować punkt?</source>
        <translation>The averaging window of point %1 was interrupted (port lost or no reply): %2 of %3 planned readings. Keep the point?</translation>
    </message>
    <message>
        <source>Zachowaj punkt</source>
        <translation>Keep the point</translation>
    </message>
    <message>
        <source>Czekaj na nowe okno</source>
        <translation>Wait for a new window</translation>
    </message>
    <message>
        <source>Punkt %1: odczyt wzorca %2 °C jest poniżej 0 °C. Czy na lustrze jest szron (punkt szronu), czy rosa (punkt rosy)?</source>
        <translation>Point %1: the reference reads %2 °C, below 0 °C. Does the mirror hold frost (a frost point) or dew (a dew point)?</translation>
    </message>
    <message>
        <source>Szron</source>
        <translation>Frost</translation>
    </message>
    <message>
        <source>Rosa</source>
        <translation>Dew</translation>
    </message>
    <message>
        <source>Td/Tf [°C]</source>
        <translation>Td/Tf [°C]</translation>
    </message>
    <message>
        <source>U [%1]</source>
        <translation>U [%1]</translation>
    </message>
    <message>
        <source> (szron)</source>
        <translation> (frost)</translation>
    </message>
    <message>
        <source>, okno przerwane</source>
        <translation>, window interrupted</translation>
    </message>
    <message>
        <source>Odczyt %1 przyrządu „%2” jest poza zakresem</source>
        <translation>Reading %1 of the instrument “%2” is out of range</translation>
    </message>
    <message>
        <source>Raport zapisany: %1 oraz %2, %3</source>
        <translation>Report saved: %1 and %2, %3</translation>
    </message>
    <message>
        <source>Przebieg zamknięty, tylko do odczytu: %1. Raport można wykonać ponownie; nowe punkty: „Kontynuuj jako nowy przebieg”.</source>
        <translation>The run is closed, read-only: %1. Its report can be made again; new points: “Continue as a new run”.</translation>
    </message>
    <message>
        <source>Odczyt wzorca nie jest jeszcze stabilny. Pobrać punkt teraz? W raporcie zostanie oznaczony jako niestabilny.</source>
        <translation>The reference reading is not stable yet. Take the point now? The report will mark it as not stable.</translation>
    </message>
    <message>
        <source>Czekaj dalej</source>
        <translation>Keep waiting</translation>
    </message>
</context>
<context>
    <name>qvt::Chart</name>
    <message>
        <source>Czas</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Rozmiar obrazu</source>
        <translation>Picture size</translation>
    </message>
    <message>
        <source>Szerokość:</source>
        <translation>Width:</translation>
    </message>
    <message>
        <source>Wysokość:</source>
        <translation>Height:</translation>
    </message>
    <message>
        <source>CSV dla arkusza kalkulacyjnego (Excel) (*.csv)</source>
        <translation>CSV for a spreadsheet (Excel) (*.csv)</translation>
    </message>
    <message>
        <source>Nieznany format obrazu: „%1”</source>
        <translation>Unknown picture format: "%1"</translation>
    </message>
    <message>
        <source>Plik „%1” istnieje. Zastąpić go?</source>
        <translation>The file "%1" exists. Replace it?</translation>
    </message>
    <message>
        <source>Zapisz obraz wykresu</source>
        <translation>Save chart picture</translation>
    </message>
    <message>
        <source>Zapisz widoczne dane</source>
        <translation>Save visible data</translation>
    </message>
    <message>
        <source>Zapisz wszystkie dane</source>
        <translation>Save all data</translation>
    </message>
    <message>
        <source>dzień %1</source>
        <translation>day %1</translation>
    </message>
    <message>
        <source>punkty</source>
        <translation>points</translation>
    </message>
    <message>
        <source>średnia</source>
        <translation>mean</translation>
    </message>
    <message>
        <source>jp</source>
        <translation>units</translation>
    </message>
    <message>
        <source>Zapisz obraz wykresu…</source>
        <translation>Save chart picture…</translation>
    </message>
    <message>
        <source>Kopiuj obraz</source>
        <translation>Copy picture</translation>
    </message>
    <message>
        <source>Zapisz widoczne dane (CSV)…</source>
        <translation>Save visible data (CSV)…</translation>
    </message>
    <message>
        <source>Zapisz wszystkie dane (CSV)…</source>
        <translation>Save all data (CSV)…</translation>
    </message>
    <message>
        <source>Statystyka widocznego zakresu</source>
        <translation>Statistics of the visible range</translation>
    </message>
    <message>
        <source>Wykres w osobnym oknie</source>
        <translation>Chart in its own window</translation>
    </message>
    <message>
        <source>Wykres jest w osobnym oknie (F11 przywraca go tutaj).</source>
        <translation>The chart is in its own window (F11 brings it back here).</translation>
    </message>
    <message>
        <source>Zapisano: %1</source>
        <translation>Saved: %1</translation>
    </message>
</context>
<context>
    <name>qvt::ChartFile</name>
    <message>
        <source>To jest zapis zdarzeń (events.csv), a nie plik pomiarów; wybierz jrt1.txt lub jrt1.csv</source>
        <translation>This is the event record (events.csv), not a measurement log; choose jrt1.txt or jrt1.csv</translation>
    </message>
</context>
<context>
    <name>qvt::ChartTitles</name>
    <message>
        <source>°Cdp</source>
        <translation>°Cdp</translation>
    </message>
    <message>
        <source>Radiator</source>
        <translation>Heat sink</translation>
    </message>
    <message>
        <source>Rosa</source>
        <translation>Dew</translation>
    </message>
    <message>
        <source>Moc</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>Szron</source>
        <translation>Frost</translation>
    </message>
    <message>
        <source>Lustro</source>
        <translation>Mirror</translation>
    </message>
    <message>
        <source>°C</source>
        <translation>°C</translation>
    </message>
</context>
<context>
    <name>qvt::ChartView</name>
    <message>
        <source>Plik</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Pokaż wczytany plik</source>
        <translation>Show the loaded file</translation>
    </message>
    <message>
        <source>Pokaż najnowsze punkty (Home)</source>
        <translation>Show the newest points (Home)</translation>
    </message>
    <message>
        <source>Najstarsze punkty zeszły z wykresu, by zmieścił się w limicie pamięci (%1); wykres zaczyna się teraz od %2. Pliki zachowują wszystkie odczyty.</source>
        <translation>The oldest points have left the chart to keep it within the memory limit (%1); the chart now begins at %2. The files keep every reading.</translation>
    </message>
    <message>
        <source>Wilgotność względna [%]</source>
        <translation>Relative humidity [%]</translation>
    </message>
    <message>
        <source>Kliknięcie ukrywa lub pokazuje serię</source>
        <translation>A click hides or shows the series</translation>
    </message>
    <message>
        <source>Punkt rosy [°C]</source>
        <translation>Dew point [°C]</translation>
    </message>
    <message>
        <source>Temperatura głowicy (radiatora) [°C]</source>
        <translation>Head (radiator) temperature [°C]</translation>
    </message>
    <message>
        <source>Zaroszenie lustra [jednostki przyrządu]</source>
        <translation>Mirror condensation [instrument units]</translation>
    </message>
    <message>
        <source>Moc Peltiera [jednostki przyrządu]</source>
        <translation>Peltier power [instrument units]</translation>
    </message>
    <message>
        <source>Szron [jednostki przyrządu]</source>
        <translation>Frost [instrument units]</translation>
    </message>
    <message>
        <source>Temperatura lustra [°C]</source>
        <translation>Mirror temperature [°C]</translation>
    </message>
    <message>
        <source>Temperatura otoczenia [°C]</source>
        <translation>Ambient temperature [°C]</translation>
    </message>
    <message>
        <source>Wilgotność względna</source>
        <translation>Relative humidity</translation>
    </message>
</context>
<context>
    <name>qvt::ConnectTexts</name>
    <message>
        <source>Identyfikator urzadzenia  :</source>
        <translation>Found device  :</translation>
    </message>
    <message>
        <source>QVT-10 wersja: %1 rewizja: %2 numer seyjny: %3</source>
        <translation>QVT-10 version: %1 rev.: %2 serial number: %3</translation>
    </message>
    <message>
        <source>Pomiar trwa</source>
        <translation>Measuring</translation>
    </message>
    <message>
        <source>Urządzenie nie odpowiada !</source>
        <translation>Device not found !</translation>
    </message>
    <message>
        <source>Szukanie urządzenia...</source>
        <translation>Searching for the device...</translation>
    </message>
    <message>
        <source>Najpierw połącz przyrząd (przycisk Połącz na stronie Higrometr).</source>
        <translation>Connect the instrument first (Connect on the Hygrometer page).</translation>
    </message>
    <message>
        <source>Port nie odpowiada: sprawdź kabel i przyrząd.</source>
        <translation>The port does not answer: check the cable and the instrument.</translation>
    </message>
    <message>
        <source>Nie można zapisać pliku %1 (%2): %3 odczyt(ów) w pamięci, zostaną zapisane, gdy plik znów będzie dostępny.</source>
        <translation>Log %1 cannot be written (%2): %3 reading(s) kept in memory, written once the file can be appended to again.</translation>
    </message>
    <message>
        <source>Nie można zapisać pliku pomiarów %1: %2.
Pomiar trwa dalej; odczyty są przechowywane w pamięci i zostaną zapisane, gdy plik znów będzie dostępny</source>
        <translation>The measurement log %1 cannot be written: %2.
Measuring goes on; the readings are kept in memory and written once the file can be appended to again</translation>
    </message>
    <message>
        <source>Zapisano!</source>
        <translation>Zapisano!</translation>
    </message>
    <message>
        <source>Port nie odpowiada: zapis rejestratora przerwany na rekordzie %1</source>
        <translation>The port does not answer: the dump stopped at record %1</translation>
    </message>
    <message>
        <source>Przyrząd nie odpowiedział na odczyt ustawień: strona Ustawienia pokazuje poprzednie wartości</source>
        <translation>The instrument did not answer the settings request: the Settings page keeps its previous values</translation>
    </message>
    <message>
        <source>Przyrząd nie potwierdził zapisu ustawień</source>
        <translation>The instrument did not confirm the save</translation>
    </message>
    <message>
        <source>%1 odpowiedział „%2”, a to nie jest znany identyfikator przyrządu</source>
        <translation>%1 answered "%2", which is not a known instrument identity</translation>
    </message>
    <message>
        <source>Nie można otworzyć %1: %2</source>
        <translation>%1 cannot be opened: %2</translation>
    </message>
    <message>
        <source>Port %1 utracony (ostatni odczyt o %2): ponawiam połączenie co 2 s...</source>
        <translation>Port %1 lost (last reading at %2): trying again every 2 s...</translation>
    </message>
    <message>
        <source>Połączenie wróciło o %1 (%2).</source>
        <translation>Connection back at %1 (%2).</translation>
    </message>
    <message>
        <source>Na porcie %1 odpowiada inny przyrząd (numer seryjny %3 zamiast %2). Pomiar zakończony; jego odczyty nie trafią do tego pliku. Naciśnij Połącz, aby zacząć nowy pomiar</source>
        <translation>Another instrument answers on %1 (serial number %3, not %2). Measuring has ended; its readings are not added to this log. Press Connect to start a new measurement</translation>
    </message>
    <message>
        <source>Ostatni odczyt o %1</source>
        <translation>Last reading at %1</translation>
    </message>
    <message>
        <source>Przyrząd nie odpowiedział na odczyt rekordu %1: pola pokazują zera</source>
        <translation>The instrument did not answer the request for record %1: the fields show zeros</translation>
    </message>
    <message>
        <source>Rekord %1 z %2, pozostało ok. %3 s</source>
        <translation>Record %1 of %2, about %3 s left</translation>
    </message>
    <message>
        <source>Zatrzymaj</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Odczyt rejestratora zatrzymany: zapisano %1 rekord(ów) w pliku %2</source>
        <translation>Logger download stopped: %1 record(s) written to %2</translation>
    </message>
    <message>
        <source>Odczyt rejestratora zakończony: zapisano %1 rekordów w pliku %2</source>
        <translation>Logger download complete: %1 records written to %2</translation>
    </message>
    <message>
        <source>Przyrząd przestał odpowiadać: odczyt rejestratora przerwany na rekordzie %1; %2 rekord(ów) zostaje w pliku %3</source>
        <translation>The instrument stopped answering: the logger download ended at record %1; %2 record(s) kept in %3</translation>
    </message>
    <message>
        <source>Odczyt rejestratora przerwany: %1; %2 rekord(ów) zostaje w pliku %3</source>
        <translation>The logger download stopped: %1; %2 record(s) kept in %3</translation>
    </message>
    <message>
        <source>%1 odczyt(ów) nie udało się zapisać w pliku %2 (%3); są tylko w pamięci. Zamknięcie programu teraz je utraci. Spróbuj ponownie, zapisz je w innym pliku albo odrzuć</source>
        <translation>%1 reading(s) could not be written to %2 (%3) and are kept in memory only. Closing now would lose them. Try again, save them to another file, or discard them</translation>
    </message>
    <message>
        <source>Utracono %1 odczyt(ów): pamięć odczytów czekających na zapis była pełna (7 dni). Zwolnij dysk lub folder pliku pomiarów, aby zachować pozostałe</source>
        <translation>%1 reading(s) were lost: the memory for readings waiting for the log was full (7 days). Free the log file's disk or folder to keep the rest</translation>
    </message>
</context>
<context>
    <name>qvt::Conversions</name>
    <message>
        <source>%1: „%2” nie jest liczbą; wpisz np. %3</source>
        <translation>%1: '%2' is not a number; type e.g. %3</translation>
    </message>
    <message>
        <source>%1: „%2” nie jest liczbą całkowitą; wpisz np. %3</source>
        <translation>%1: '%2' is not a whole number; type e.g. %3</translation>
    </message>
</context>
<context>
    <name>qvt::ErrorBox</name>
    <message>
        <source>Spróbuj ponownie</source>
        <translation>Try again</translation>
    </message>
    <message>
        <source>Zapisz w innym pliku...</source>
        <translation>Save to another file...</translation>
    </message>
    <message>
        <source>Odrzuć odczyty</source>
        <translation>Discard the readings</translation>
    </message>
    <message>
        <source>Nie zamykaj</source>
        <translation>Do not close</translation>
    </message>
    <message>
        <source>Pliki tekstowe (*.txt);;Wszystkie pliki (*)</source>
        <translation>Text files (*.txt);;All files (*)</translation>
    </message>
</context>
<context>
    <name>qvt::FolderEntry</name>
    <message>
        <source>nieistniejący plik</source>
        <translation>a file that does not exist</translation>
    </message>
    <message>
        <source>zwykły plik</source>
        <translation>a regular file</translation>
    </message>
    <message>
        <source>folder</source>
        <translation>a folder</translation>
    </message>
    <message>
        <source>potok nazwany (FIFO)</source>
        <translation>a named pipe (FIFO)</translation>
    </message>
    <message>
        <source>urządzenie</source>
        <translation>a device</translation>
    </message>
    <message>
        <source>gniazdo</source>
        <translation>a socket</translation>
    </message>
    <message>
        <source>dowiązanie symboliczne do %1</source>
        <translation>a symbolic link to %1</translation>
    </message>
    <message>
        <source>plik specjalny</source>
        <translation>a special file</translation>
    </message>
    <message>
        <source>Plik %1 w folderze danych jest: %2, a nie zwykłym plikiem. Program nie pisze do niego; usuń go albo wybierz inny folder danych</source>
        <translation>The file %1 in the data folder is %2, not a regular file. The program does not write to it; remove it or choose another data folder</translation>
    </message>
</context>
<context>
    <name>qvt::FolderLock</name>
    <message>
        <source>Folder danych %1 jest używany przez inny program (%2, pid %3 na komputerze %4). Zakończ tamten program albo wybierz inny folder danych</source>
        <translation>The data folder %1 is in use by another program (%2, pid %3 on the computer %4). Quit that program or choose another data folder</translation>
    </message>
    <message>
        <source>Folder danych %1 jest używany przez inny program. Zakończ tamten program albo wybierz inny folder danych</source>
        <translation>The data folder %1 is in use by another program. Quit that program or choose another data folder</translation>
    </message>
    <message>
        <source>Nie można założyć blokady w folderze danych %1: brak dostępu. Wybierz folder z prawem zapisu</source>
        <translation>Cannot create the lock in the data folder %1: access denied. Choose a folder you may write to</translation>
    </message>
    <message>
        <source>Nie można założyć blokady w folderze danych %1. Sprawdź, czy folder istnieje i czy jest miejsce na dysku</source>
        <translation>Cannot create the lock in the data folder %1. Check that the folder exists and that the disk has space</translation>
    </message>
    <message>
        <source>Nie można założyć blokady w folderze danych %1: %2. Program nie mierzy w tym folderze</source>
        <translation>Cannot lock the data folder %1: %2. The program does not measure in this folder</translation>
    </message>
    <message>
        <source>Folder danych %1 jest zablokowany przez program na innym komputerze (%2, pid %3 na komputerze %4). Jeśli tam już nie mierzy (na przykład folder skopiowano z tamtego komputera), uruchom program z opcją --take-over-lock</source>
        <translation>The data folder %1 is locked by a program on another computer (%2, pid %3 on computer %4). If it no longer measures there (the folder was copied from that computer, for example), start the program with --take-over-lock</translation>
    </message>
</context>
<context>
    <name>qvt::FormTexts</name>
    <message>
        <source>Temperatura lustra</source>
        <translation>Mirror temperature</translation>
    </message>
    <message>
        <source>Temperatura glowicy</source>
        <translation>Head temperature</translation>
    </message>
    <message>
        <source>Urzadzenie:</source>
        <translation>Instrument:</translation>
    </message>
    <message>
        <source>Zaroszenie lustra [jp]</source>
        <translation>Condensation [iu]</translation>
    </message>
    <message>
        <source>Szron</source>
        <translation>Frost</translation>
    </message>
    <message>
        <source>Brak komunikacji !</source>
        <translation>No communication!</translation>
    </message>
    <message>
        <source>QVT Series Higrometr</source>
        <translation>QVT Series Hygrometer</translation>
    </message>
</context>
<context>
    <name>qvt::Help</name>
    <message>
        <source>QVT10: pomoc</source>
        <translation>QVT10 help</translation>
    </message>
    <message>
        <source>
&lt;h2&gt;QVT10: krótki przewodnik&lt;/h2&gt;
&lt;h3&gt;Strony&lt;/h3&gt;
&lt;ul&gt;
&lt;li&gt;&lt;b&gt;Higrometr&lt;/b&gt;: &lt;b&gt;Połącz&lt;/b&gt; (Alt+P) szuka przyrządu na portach szeregowych, odczytuje jego ustawienia i
zaczyna pomiar; &lt;b&gt;Rozłącz&lt;/b&gt; (Alt+R) go kończy: odczyty trafiają do plików, port i folder danych są
zwalniane, potem można zmienić folder i połączyć ponownie. Zamknięcie okna w trakcie pomiaru najpierw pyta.
Duże pola: punkt rosy i temperatura otoczenia w °C, wilgotność względna w %.
&lt;b&gt;Wczytaj wykres&lt;/b&gt; (Alt+W) otwiera zapisany plik pomiarów. U góry: folder danych (&lt;b&gt;Zmień folder...&lt;/b&gt;, Alt+F)
i zdarzenia tego uruchomienia (&lt;b&gt;Zdarzenia...&lt;/b&gt;, Alt+D).&lt;/li&gt;
&lt;li&gt;&lt;b&gt;Wykres&lt;/b&gt;: odczyty na żywo i wczytane pliki; menu pod prawym przyciskiem myszy. Kliknięcie nazwy serii
w legendzie ukrywa ją albo pokazuje z powrotem (skala osi dopasowuje się do serii widocznych).&lt;/li&gt;
&lt;li&gt;&lt;b&gt;Ustawienia&lt;/b&gt;: &lt;b&gt;Odczytaj ustawienia&lt;/b&gt; (Alt+O) i &lt;b&gt;Zapisz ustawienia&lt;/b&gt; (Alt+Z, dostępne po połączeniu).
Wartości, które wyglądają na błędne (ciśnienie poza 0,5–25 bar, próg dolny powyżej górnego w trybie
„3 pomiędzy” lub „4 poza”, minimum wyjścia nie mniejsze niż maksimum), program wymienia przed zapisem;
można je zapisać mimo to.&lt;/li&gt;
&lt;li&gt;&lt;b&gt;Rejestrator&lt;/b&gt;: numer rekordu 0–255 i Enter albo &lt;b&gt;Wczytaj dane&lt;/b&gt; (Alt+W) czyta jeden rekord;
&lt;b&gt;Zapisz dane w pliku&lt;/b&gt; (Alt+Z) zapisuje wszystkie 256 do &lt;code&gt;logged.txt&lt;/code&gt; (około minuty,
&lt;b&gt;Stop&lt;/b&gt; Alt+S). &lt;b&gt;Tabela rekordów...&lt;/b&gt; (Alt+T) pokazuje rekordy jako tabelę i wykres z ich datami,
z eksportem CSV (czas w ISO 8601); otwiera też każdy inny plik &lt;code&gt;logged.txt&lt;/code&gt;.&lt;/li&gt;
&lt;li&gt;&lt;b&gt;Wilgotność&lt;/b&gt;: wielkości wilgotności z ostatniego odczytu, ciśnienie w użyciu i stabilność punktu rosy
(z granicą, która nie jest spełniona).&lt;/li&gt;
&lt;li&gt;&lt;b&gt;Kalibracja&lt;/b&gt;: porównanie z wzorcem i raport.&lt;/li&gt;
&lt;li&gt;&lt;b&gt;Alarmy&lt;/b&gt;: alarmy programu według reguł z pliku &lt;code&gt;alarms.ini&lt;/code&gt; w folderze danych, czytanego przy każdym &lt;b&gt;Połącz&lt;/b&gt;; plik z błędem jest odrzucany (działają wtedy tylko alarmy systemowe).
Pasek nad stronami i znak (!) w tytule okna pokazują alarmy czekające na potwierdzenie; dopóki taki alarm trwa,
co kilka sekund słychać dzwonek (&lt;b&gt;Wycisz&lt;/b&gt; do następnego alarmu). &lt;b&gt;Potwierdź...&lt;/b&gt; zapisuje, kto i z jakim
komentarzem; &lt;b&gt;Reguły...&lt;/b&gt; otwiera edytor reguł z próbą powiadomień.&lt;/li&gt;
&lt;/ul&gt;
&lt;h3&gt;Klawiatura&lt;/h3&gt;
&lt;p&gt;Tab przechodzi po polach i przyciskach bieżącej strony (pola tylko do odczytu pomija);
Ctrl+Tab zmienia stronę; Alt+litera naciska przycisk strony; F1 otwiera ten przewodnik.&lt;/p&gt;
&lt;h3&gt;Pliki i gdzie trafiają dane&lt;/h3&gt;
&lt;ul&gt;
&lt;li&gt;Folder danych jest podany u góry strony Higrometr. Uruchomienie z terminala używa bieżącego folderu,
z menu pulpitu folderu &lt;code&gt;QVT10&lt;/code&gt; w Dokumentach; &lt;code&gt;--data-dir&lt;/code&gt; wybiera inny.&lt;/li&gt;
&lt;li&gt;&lt;code&gt;jrt1.txt&lt;/code&gt;: dziennik pomiarów; &lt;code&gt;jrt1.csv&lt;/code&gt;: te same odczyty z datą i wielkościami
wilgotności.&lt;/li&gt;
&lt;li&gt;&lt;code&gt;logged.txt&lt;/code&gt;: rekordy rejestratora przyrządu.&lt;/li&gt;
&lt;li&gt;&lt;code&gt;events.csv&lt;/code&gt;: zdarzenia wszystkich uruchomień (połączenia, zapisy ustawień, utraty portu).&lt;/li&gt;
&lt;li&gt;Nic z danymi nie jest kasowane: plik o tej samej nazwie dostaje przed nowym pomiarem lub zrzutem
nazwę z datą, np. &lt;code&gt;jrt1.20261212-235959.txt&lt;/code&gt;.&lt;/li&gt;
&lt;/ul&gt;
&lt;h3&gt;Gdy port zniknie&lt;/h3&gt;
&lt;p&gt;Odłączony przewód lub adapter: pola szarzeją, na wykresie jest przerwa, a program sam otwiera port
ponownie i dopisuje do tego samego dziennika. Inny przyrząd na tym porcie nie zostanie przyjęty.
Odczyty, których nie dało się zapisać, program zachowuje; przy zamykaniu pyta, co z nimi zrobić.&lt;/p&gt;
&lt;h3&gt;Bez okna&lt;/h3&gt;
&lt;p&gt;&lt;code&gt;qvt10 --headless&lt;/code&gt; prowadzi ten sam pomiar bez okna (np. jako usługa), zapisuje te same pliki
i kończy się na SIGTERM. &lt;code&gt;qvt10 --help&lt;/code&gt; wymienia wszystkie opcje (port, folder, MQTT).&lt;/p&gt;
</source>
        <translation>
&lt;h2&gt;QVT10: a short guide&lt;/h2&gt;
&lt;h3&gt;Pages&lt;/h3&gt;
&lt;ul&gt;
&lt;li&gt;&lt;b&gt;Hygrometer&lt;/b&gt;: &lt;b&gt;Connect&lt;/b&gt; (Alt+P) looks for the instrument on the serial ports, reads its settings and
starts measuring; &lt;b&gt;Disconnect&lt;/b&gt; (Alt+R) ends it: the readings go to the files, the port and the data folder
are let go, and the folder can then be changed and Connect pressed again. Closing the window while measuring asks first.
The large displays: dew point and ambient temperature in °C, relative humidity in %.
&lt;b&gt;Load chart&lt;/b&gt; (Alt+W) opens a saved measurement file. Along the top: the data folder (change it with Alt+F)
and this run's events (Alt+D).&lt;/li&gt;
&lt;li&gt;&lt;b&gt;Chart&lt;/b&gt;: live readings and loaded files; more in the right-click menu. Clicking a series' name
in the legend hides it or shows it again (the axes fit the series shown).&lt;/li&gt;
&lt;li&gt;&lt;b&gt;Settings&lt;/b&gt;: &lt;b&gt;Load settings&lt;/b&gt; (Alt+O) and &lt;b&gt;Save settings&lt;/b&gt; (Alt+Z, once connected).
Values that look wrong (pressure outside 0.5–25 bar, a lower threshold above the upper one in mode
"3 inside" or "4 outside", an output minimum not below its maximum) are listed before the save; you may
save them all the same.&lt;/li&gt;
&lt;li&gt;&lt;b&gt;Logger&lt;/b&gt;: a record number 0–255 and Enter, or &lt;b&gt;Load data&lt;/b&gt; (Alt+W), reads one record;
&lt;b&gt;Save all records to file&lt;/b&gt; (Alt+Z) writes all 256 to &lt;code&gt;logged.txt&lt;/code&gt; (about a minute,
Stop Alt+S). The records table (Alt+T) shows them as a table and a plot against their dates, with a CSV
export (ISO 8601 times); it opens any other &lt;code&gt;logged.txt&lt;/code&gt; too.&lt;/li&gt;
&lt;li&gt;&lt;b&gt;Humidity&lt;/b&gt;: the humidity quantities of the latest reading, the pressure in use and the dew point's
stability (naming the limit that fails).&lt;/li&gt;
&lt;li&gt;&lt;b&gt;Calibration&lt;/b&gt;: comparison with a reference and its report.&lt;/li&gt;
&lt;li&gt;&lt;b&gt;Alarms&lt;/b&gt;: the program's alarms by the rules of &lt;code&gt;alarms.ini&lt;/code&gt; in the data folder, read at every &lt;b&gt;Connect&lt;/b&gt;; a file with an error is refused (only the system alarms run then).
A banner over the pages and (!) in the window title show the alarms waiting for an acknowledgement; while such an
alarm stands the bell sounds every few seconds (&lt;b&gt;Silence&lt;/b&gt; until the next alarm). &lt;b&gt;Acknowledge...&lt;/b&gt; records who and
with which comment; &lt;b&gt;Rules...&lt;/b&gt; opens the rule editor with a test of the notices.&lt;/li&gt;
&lt;/ul&gt;
&lt;h3&gt;Keyboard&lt;/h3&gt;
&lt;p&gt;Tab walks the fields and buttons of the page in front (read-only displays are skipped); Ctrl+Tab changes
the page; Alt and a letter presses a button of the page (the letters in brackets above; they are the same
in the Polish and the English window); F1 opens this guide.&lt;/p&gt;
&lt;h3&gt;Files and where the data goes&lt;/h3&gt;
&lt;ul&gt;
&lt;li&gt;The data folder is shown along the top of the Hygrometer page. A start from a terminal uses the current
folder, a start from the desktop menu &lt;code&gt;QVT10&lt;/code&gt; in your documents; &lt;code&gt;--data-dir&lt;/code&gt; picks another.&lt;/li&gt;
&lt;li&gt;&lt;code&gt;jrt1.txt&lt;/code&gt;: the measurement log; &lt;code&gt;jrt1.csv&lt;/code&gt;: the same readings with dates and the
humidity quantities.&lt;/li&gt;
&lt;li&gt;&lt;code&gt;logged.txt&lt;/code&gt;: the instrument's logger records.&lt;/li&gt;
&lt;li&gt;&lt;code&gt;events.csv&lt;/code&gt;: the events of every run (connections, settings saved, ports lost).&lt;/li&gt;
&lt;li&gt;Nothing that holds data is emptied: a file of the same name is renamed with its date first, e.g.
&lt;code&gt;jrt1.20261212-235959.txt&lt;/code&gt;.&lt;/li&gt;
&lt;/ul&gt;
&lt;h3&gt;When the port goes away&lt;/h3&gt;
&lt;p&gt;A pulled cable or adapter: the displays grey out, the chart shows a gap, and the program reopens the port by
itself and goes on with the same log. Another instrument on that port is refused. Readings that could not be
written are kept; closing asks what to do with them.&lt;/p&gt;
&lt;h3&gt;Without a window&lt;/h3&gt;
&lt;p&gt;&lt;code&gt;qvt10 --headless&lt;/code&gt; runs the same measurement with no window (as a service, say), writes the same
files and stops on SIGTERM. &lt;code&gt;qvt10 --help&lt;/code&gt; lists every option (port, folder, MQTT).&lt;/p&gt;
</translation>
    </message>
</context>
<context>
    <name>qvt::HumidityPage</name>
    <message>
        <source>Wilgotność</source>
        <translation>Humidity</translation>
    </message>
    <message>
        <source>Wielkości dla ostatniego odczytu</source>
        <translation>Quantities of the latest reading</translation>
    </message>
    <message>
        <source>Odczyt z %1 (wiersz %2 pliku jrt1.txt)</source>
        <translation>Reading at %1 (line %2 of jrt1.txt)</translation>
    </message>
    <message>
        <source>Brak odczytu</source>
        <translation>No reading yet</translation>
    </message>
    <message>
        <source>pomiar przyrządu</source>
        <translation>measured by the instrument</translation>
    </message>
    <message>
        <source>brak (punkt rosy ≥ 0 °C)</source>
        <translation>none (dew point ≥ 0 °C)</translation>
    </message>
    <message>
        <source>Nie obliczono: %1</source>
        <translation>Not computed: %1</translation>
    </message>
    <message>
        <source>Ciśnienie</source>
        <translation>Pressure</translation>
    </message>
    <message>
        <source>W użyciu: %1 hPa (%2 bar), %3</source>
        <translation>In use: %1 hPa (%2 bar), %3</translation>
    </message>
    <message>
        <source>z ustawień przyrządu</source>
        <translation>from the instrument's settings</translation>
    </message>
    <message>
        <source>wpisane przez operatora</source>
        <translation>typed by the operator</translation>
    </message>
    <message>
        <source>Brak: ustawienia przyrządu nie zostały jeszcze odczytane</source>
        <translation>None yet: the instrument's settings have not been read</translation>
    </message>
    <message>
        <source>Własne ciśnienie:</source>
        <translation>Own pressure:</translation>
    </message>
    <message>
        <source>Użyj</source>
        <translation>Use</translation>
    </message>
    <message>
        <source>Wartość z przyrządu</source>
        <translation>Instrument's value</translation>
    </message>
    <message>
        <source>Ciśnienie musi leżeć w zakresie od 10 do 20000 hPa, a nie %1 hPa</source>
        <translation>The pressure must lie within 10 to 20000 hPa, not %1 hPa</translation>
    </message>
    <message>
        <source>To ciśnienie leży poza zakresem wzorów (od 10 do 20000 hPa): żadna wielkość nie jest obliczana. Popraw ciśnienie na stronie Ustawienia albo wpisz tu własne.</source>
        <translation>This pressure lies outside 10 to 20000 hPa, where the formulas hold: no quantity is computed. Correct the pressure in the Settings page or type your own here.</translation>
    </message>
    <message>
        <source>Stabilność punktu rosy</source>
        <translation>Dew point stability</translation>
    </message>
    <message>
        <source>Dryf:</source>
        <translation>Drift:</translation>
    </message>
    <message>
        <source>Odchylenie std.:</source>
        <translation>Std. deviation:</translation>
    </message>
    <message>
        <source>Próbki w oknie:</source>
        <translation>Samples in window:</translation>
    </message>
    <message>
        <source>%1 w ciągu %2</source>
        <translation>%1 over %2</translation>
    </message>
    <message>
        <source>Stan trwa:</source>
        <translation>Held for:</translation>
    </message>
    <message>
        <source>Okno [min]:</source>
        <translation>Window [min]:</translation>
    </message>
    <message>
        <source>Maks. |dryf| [°C/h]:</source>
        <translation>Max. |drift| [°C/h]:</translation>
    </message>
    <message>
        <source>Maks. odch. std. [°C]:</source>
        <translation>Max. std. dev. [°C]:</translation>
    </message>
    <message>
        <source>Zastosuj</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Okno musi wynosić od 1 do 10080 min, a nie %1 min</source>
        <translation>The window must be from 1 to 10080 min, not %1 min</translation>
    </message>
    <message>
        <source>Granica dryfu nie może być ujemna: %1 °C/h</source>
        <translation>The drift limit must not be negative: %1 °C/h</translation>
    </message>
    <message>
        <source>Granica odchylenia standardowego nie może być ujemna: %1 °C</source>
        <translation>The standard deviation limit must not be negative: %1 °C</translation>
    </message>
    <message>
        <source>Punkt rosy: %1</source>
        <translation>Dew point: %1</translation>
    </message>
    <message>
        <source>jrt1.csv dla arkusza kalkulacyjnego (separator listy i znak dziesiętny z ustawień regionalnych)</source>
        <translation>jrt1.csv for a spreadsheet (the regional list separator and decimal mark)</translation>
    </message>
    <message>
        <source>Od następnego połączenia. Bez tego jrt1.csv jest w formacie RFC 4180: przecinek i kropka dziesiętna, dla programów.</source>
        <translation>From the next Connect on. Without it jrt1.csv is RFC 4180: comma and decimal point, for programs.</translation>
    </message>
    <message>
        <source>dryf</source>
        <translation>drift</translation>
    </message>
    <message>
        <source>odch. std.</source>
        <translation>std. dev.</translation>
    </message>
</context>
<context>
    <name>qvt::KeepFile</name>
    <message>
        <source>Nie można zachować pliku %1 pod nową nazwą (%2). Plik pozostaje nienaruszony; sprawdź prawa zapisu w folderze</source>
        <translation>Cannot keep the file %1 under a new name (%2). The file is left untouched; check the write permissions of the folder</translation>
    </message>
</context>
<context>
    <name>qvt::LabProfileDialog</name>
    <message>
        <source>Dodaj</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Usuń</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Profil laboratorium</source>
        <translation>Lab profile</translation>
    </message>
    <message>
        <source>Laboratorium</source>
        <translation>Laboratory</translation>
    </message>
    <message>
        <source>Nazwa:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Adres:</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>Nr akredytacji:</source>
        <translation>Accreditation No.:</translation>
    </message>
    <message>
        <source>Miejsce wzorcowania (gdy inne niż adres):</source>
        <translation>Place of calibration (if not the address):</translation>
    </message>
    <message>
        <source>Zatwierdza (imię i nazwisko):</source>
        <translation>Authorised by (name):</translation>
    </message>
    <message>
        <source>Funkcja zatwierdzającego:</source>
        <translation>Function of the authoriser:</translation>
    </message>
    <message>
        <source>Świadectwo wzorcowania wzorca</source>
        <translation>Calibration certificate of the reference</translation>
    </message>
    <message>
        <source>Numer:</source>
        <translation>Number:</translation>
    </message>
    <message>
        <source>Wzorcował:</source>
        <translation>Calibrated by:</translation>
    </message>
    <message>
        <source>Data wystawienia:</source>
        <translation>Date of issue:</translation>
    </message>
    <message>
        <source>Ważne do:</source>
        <translation>Valid until:</translation>
    </message>
    <message>
        <source>Dryf między wzorcowaniami ± [°C]:</source>
        <translation>Drift between calibrations ± [°C]:</translation>
    </message>
    <message>
        <source>Odczyt [°C]</source>
        <translation>Reading [°C]</translation>
    </message>
    <message>
        <source>Poprawka [°C]</source>
        <translation>Correction [°C]</translation>
    </message>
    <message>
        <source>U (k = 2) [°C]</source>
        <translation>U (k = 2) [°C]</translation>
    </message>
    <message>
        <source>Tabela poprawek:</source>
        <translation>Correction table:</translation>
    </message>
    <message>
        <source>Świadectwo czujnika temperatury otoczenia</source>
        <translation>Certificate of the ambient temperature sensor</translation>
    </message>
    <message>
        <source>Komory i generatory</source>
        <translation>Chambers and generators</translation>
    </message>
    <message>
        <source>Nazwa</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Nr inwentarzowy</source>
        <translation>Inventory No.</translation>
    </message>
    <message>
        <source>Niejednorodność ± [°C]</source>
        <translation>Inhomogeneity ± [°C]</translation>
    </message>
    <message>
        <source>Niestabilność ± [°C]</source>
        <translation>Instability ± [°C]</translation>
    </message>
    <message>
        <source>%1: wartość %2 jest poza zakresem %3 … %4</source>
        <translation>%1: the value %2 is outside %3 … %4</translation>
    </message>
    <message>
        <source>Dryf wzorca</source>
        <translation>Drift of the reference</translation>
    </message>
    <message>
        <source>Tabela poprawek, wiersz %1</source>
        <translation>Correction table, row %1</translation>
    </message>
    <message>
        <source>%1: odczyty muszą rosnąć</source>
        <translation>%1: the readings must increase</translation>
    </message>
    <message>
        <source>Komora w wierszu %1</source>
        <translation>Chamber in row %1</translation>
    </message>
    <message>
        <source>%1 nie ma nazwy</source>
        <translation>%1 has no name</translation>
    </message>
</context>
<context>
    <name>qvt::LogTexts</name>
    <message>
        <source>dysk jest pełny</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>brak dostępu do pliku</source>
        <translation>access to the file is denied</translation>
    </message>
    <message>
        <source>folder pliku nie istnieje</source>
        <translation>the file's folder is gone</translation>
    </message>
    <message>
        <source>Plik %1 nie istniał i został utworzony ponownie.</source>
        <translation>The file %1 was missing and has been made again.</translation>
    </message>
    <message>
        <source>Pamięć niezapisanych odczytów jest pełna (7 dni): utracono %1 najstarszych odczyt(ów).</source>
        <translation>Memory for unwritten readings is full (7 days): %1 oldest reading(s) lost.</translation>
    </message>
    <message>
        <source>to nie jest zwykły plik</source>
        <translation>it is not a regular file</translation>
    </message>
</context>
<context>
    <name>qvt::LoggerRecord</name>
    <message>
        <source>Pole „Wprowadx numer rekordu”: %1 nie jest numerem rekordu; rejestrator ma rekordy od 0 do 255</source>
        <translation>Field "Enter Number of Record": %1 is not a record number; the logger holds records 0 to 255</translation>
    </message>
</context>
<context>
    <name>qvt::LoggerRecordsView</name>
    <message>
        <source>Brak rekordów z prawdziwą datą</source>
        <translation>No records with a real date</translation>
    </message>
    <message>
        <source>%1 rekordów poza wykresem (bez prawdziwej daty lub rok od pozostałych)</source>
        <translation>%1 records left out (no real date, or a year from the others)</translation>
    </message>
    <message>
        <source>Wilgotność (÷100)</source>
        <translation>Humidity (÷100)</translation>
    </message>
    <message>
        <source>Temperatura (÷100)</source>
        <translation>Temperature (÷100)</translation>
    </message>
    <message>
        <source>Rekordy rejestratora</source>
        <translation>Logger records</translation>
    </message>
    <message>
        <source>Nr</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>Data i czas</source>
        <translation>Date and time</translation>
    </message>
    <message>
        <source>Wilgotność</source>
        <translation>Humidity</translation>
    </message>
    <message>
        <source>Wilgotność ÷100</source>
        <translation>Humidity ÷100</translation>
    </message>
    <message>
        <source>Temperatura</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>Temperatura ÷100</source>
        <translation>Temperature ÷100</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Obiekt</source>
        <translation>Object</translation>
    </message>
    <message>
        <source>&amp;Otwórz plik...</source>
        <translation>&amp;Open file...</translation>
    </message>
    <message>
        <source>&amp;Eksport CSV...</source>
        <translation>&amp;Export CSV...</translation>
    </message>
    <message>
        <source>&amp;Zamknij</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>Plik: %1 (%2 rekordów; plik pozostaje bez zmian)</source>
        <translation>File: %1 (%2 records; the file stays as it is)</translation>
    </message>
    <message>
        <source> (niepoprawna)</source>
        <translation> (invalid)</translation>
    </message>
    <message>
        <source>Wiersze pominięte (nie są rekordami): %1</source>
        <translation>Lines left out (not records): %1</translation>
    </message>
    <message>
        <source>Plik rejestratora</source>
        <translation>Logger file</translation>
    </message>
    <message>
        <source>Pliki tekstowe (*.txt);;Wszystkie pliki (*)</source>
        <translation>Text files (*.txt);;All files (*)</translation>
    </message>
    <message>
        <source>Eksport CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>Pliki CSV (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
</context>
<context>
    <name>qvt::MainWindow</name>
    <message>
        <source>Historia wykresu niepełna: %1</source>
        <translation>Chart history incomplete: %1</translation>
    </message>
    <message>
        <source>Historia po połączeniu…</source>
        <translation>History after connecting…</translation>
    </message>
    <message>
        <source>Zmień folder...</source>
        <translation>Change folder...</translation>
    </message>
    <message>
        <source>Zdarzenia...</source>
        <translation>Events...</translation>
    </message>
    <message>
        <source>Zdarzenia tego uruchomienia</source>
        <translation>Events of this run</translation>
    </message>
    <message>
        <source>Folder danych: %1</source>
        <translation>Data folder: %1</translation>
    </message>
    <message>
        <source>Wszystkie zdarzenia, także wcześniejszych uruchomień: %1</source>
        <translation>All events, earlier runs' too: %1</translation>
    </message>
    <message>
        <source>Folder danych</source>
        <translation>Data folder</translation>
    </message>
    <message>
        <source>Historia wykresu</source>
        <translation>Chart history</translation>
    </message>
    <message>
        <source>Po połączeniu wykres pokazuje odczyty tego przyrządu z ostatnich dni (0: żadnych):</source>
        <translation>After connecting, the chart shows this instrument's readings of the last days (0: none):</translation>
    </message>
    <message>
        <source>Wstrzymany: port utracony, wznowi się od rekordu %1</source>
        <translation>Paused: port lost, resumes from record %1</translation>
    </message>
    <message>
        <source>Przyrząd nie odpowiada (%1 zapytania z rzędu bez odpowiedzi); port %2 jest otwarty, ostatni odczyt %3</source>
        <translation>The instrument does not answer (%1 requests in a row without a reply); the port %2 is open, last reading %3</translation>
    </message>
    <message>
        <source>Przyrząd znowu odpowiada</source>
        <translation>The instrument answers again</translation>
    </message>
    <message>
        <source>Przyrząd nie podaje prądu wyjścia</source>
        <translation>The instrument does not report its output current</translation>
    </message>
    <message>
        <source>nie podaje</source>
        <translation>not sent</translation>
    </message>
    <message>
        <source>Tabela rekordów...</source>
        <translation>Records table...</translation>
    </message>
    <message>
        <source>Rekordy z pliku logged.txt (lub innego wybranego) jako tabela, wykres i CSV</source>
        <translation>The records of logged.txt (or another file you choose) as a table, a plot and CSV</translation>
    </message>
    <message>
        <source>Te wartości wyglądają na błędne:</source>
        <translation>These values look wrong:</translation>
    </message>
    <message>
        <source>Zapisać je mimo to?</source>
        <translation>Save them all the same?</translation>
    </message>
    <message>
        <source>&amp;Zapisz mimo to</source>
        <translation>&amp;Save anyway</translation>
    </message>
    <message>
        <source>&amp;Anuluj</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>Rozłącz</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>Kończy pomiar: zapisuje odczyty, zwalnia port i folder danych</source>
        <translation>Ends measuring: writes the readings, lets the port and the data folder go</translation>
    </message>
    <message>
        <source>Rozłączono: ten pomiar ma %1 odczyt(ów) w pliku %2</source>
        <translation>Disconnected: this run holds %1 reading(s) in %2</translation>
    </message>
    <message>
        <source>%1 odczyt(ów) pliku %2 nie dało się zapisać: %3</source>
        <translation>%1 reading(s) of %2 could not be written: %3</translation>
    </message>
    <message>
        <source>%1 odczyt(ów) pliku %2 zapisano w %3</source>
        <translation>%1 reading(s) of %2 were saved in %3</translation>
    </message>
    <message>
        <source>Pomiar trwa: ten pomiar ma %1 odczyt(ów) w pliku %2.
Zamknięcie programu zakończy pomiar.</source>
        <translation>Measuring: this run holds %1 reading(s) in %2.
Closing the program ends the measurement.</translation>
    </message>
    <message>
        <source>&amp;Zatrzymaj i zamknij</source>
        <translation>&amp;Stop and close</translation>
    </message>
    <message>
        <source>Pomiar trwa: port %1</source>
        <translation>Measuring: port %1</translation>
    </message>
    <message>
        <source>Zapisano: %1</source>
        <translation>Saved: %1</translation>
    </message>
    <message>
        <source>Port utracony</source>
        <translation>Port lost</translation>
    </message>
    <message>
        <source>Ustawienia odczytane o %1</source>
        <translation>Settings read at %1</translation>
    </message>
    <message>
        <source>Liczniki przyrządu: półdni %1, godzin %2, sekund %3</source>
        <translation>The instrument's counters: half-days %1, hours %2, seconds %3</translation>
    </message>
    <message>
        <source>Strona w przeglądarce nie ruszyła (--http): %1</source>
        <translation>The page in the browser did not start (--http): %1</translation>
    </message>
</context>
<context>
    <name>qvt::SettingsPage</name>
    <message>
        <source>Displayed unit</source>
        <translation>Displayed unit</translation>
    </message>
    <message>
        <source>Temp System Unit</source>
        <translation>Temp. System Unit</translation>
    </message>
    <message>
        <source>Alarm 1: Tryb pracy</source>
        <translation>Alarm 1 mode</translation>
    </message>
    <message>
        <source>Alarm 2: Tryb pracy</source>
        <translation>Alarm 2 mode</translation>
    </message>
    <message>
        <source>Buzzer</source>
        <translation>Buzzer</translation>
    </message>
    <message>
        <source>Alarm 1: Próg górny</source>
        <translation>Up threshold Al1</translation>
    </message>
    <message>
        <source>Alarm 1: Próg dolny</source>
        <translation>Down threshold Al1</translation>
    </message>
    <message>
        <source>Alarm 2: Próg górny</source>
        <translation>Up threshold Al2</translation>
    </message>
    <message>
        <source>Alarm 2: Próg dolny</source>
        <translation>Down threshold Al2</translation>
    </message>
    <message>
        <source>Wyjście 1: Rodzaj wyjścia</source>
        <translation>Output 1 mode</translation>
    </message>
    <message>
        <source>Wyjście 2: Rodzaj wyjścia</source>
        <translation>Output 2 mode</translation>
    </message>
    <message>
        <source>Wyjście 1 min</source>
        <translation>Output 1 min value</translation>
    </message>
    <message>
        <source>Wyjście 1 max</source>
        <translation>Output 1 max value</translation>
    </message>
    <message>
        <source>Wyjście 2 min</source>
        <translation>Output 2 min value</translation>
    </message>
    <message>
        <source>Wyjście 2 max</source>
        <translation>Output 2 max value</translation>
    </message>
    <message>
        <source>Czyszczenie co</source>
        <translation>Cleaning interval</translation>
    </message>
    <message>
        <source>Logger: Mode</source>
        <translation>Logger mode</translation>
    </message>
    <message>
        <source>Record interval</source>
        <translation>Record interval</translation>
    </message>
    <message>
        <source>Record when AL1</source>
        <translation>Record when AL1</translation>
    </message>
    <message>
        <source>Record when AL2</source>
        <translation>Record when AL2</translation>
    </message>
    <message>
        <source>Manual Temp.</source>
        <translation>Manual Temp.</translation>
    </message>
    <message>
        <source>Pressure</source>
        <translation>Pressure</translation>
    </message>
    <message>
        <source>Pole "%1": wybierz pozycję z listy</source>
        <translation>Field "%1": choose an item from the list</translation>
    </message>
    <message>
        <source>Pole "%1": wartość %2 jest poza dozwolonym zakresem od %3 do %4</source>
        <translation>Field "%1": the value %2 is outside the allowed range %3 to %4</translation>
    </message>
    <message>
        <source>„3 pomiędzy”</source>
        <translation>"3 inside"</translation>
    </message>
    <message>
        <source>„4 poza”</source>
        <translation>"4 outside"</translation>
    </message>
    <message>
        <source>%1: %2 bar leży poza zakresem przyrządu (od %3 do %4 bar)</source>
        <translation>%1: %2 bar is outside what the instrument takes (%3 to %4 bar)</translation>
    </message>
    <message>
        <source>%1 (%2) jest wyższy niż %3 (%4), a tryb %5 używa obu</source>
        <translation>%1 (%2) is above %3 (%4), and the mode %5 uses both</translation>
    </message>
    <message>
        <source>%1 (%2) nie jest mniejsze niż %3 (%4)</source>
        <translation>%1 (%2) is not below %3 (%4)</translation>
    </message>
</context>
<context>
    <name>qvt::calibration::Report</name>
    <message>
        <source>Składowa</source>
        <translation>Component</translation>
    </message>
    <message>
        <source>Rozkład</source>
        <translation>Distribution</translation>
    </message>
    <message>
        <source>|cᵢ|·u(xᵢ) [%1]</source>
        <translation>|cᵢ|·u(xᵢ) [%1]</translation>
    </message>
    <message>
        <source>νᵢ</source>
        <translation>νᵢ</translation>
    </message>
    <message>
        <source>normalny</source>
        <translation>normal</translation>
    </message>
    <message>
        <source>prostokątny</source>
        <translation>rectangular</translation>
    </message>
    <message>
        <source>Wzorzec:</source>
        <translation>Reference:</translation>
    </message>
    <message>
        <source>higrometr z lustrem chłodzonym %1, numer seryjny %2, wersja %3</source>
        <translation>chilled-mirror hygrometer %1, serial number %2, version %3</translation>
    </message>
    <message>
        <source>Ciśnienie:</source>
        <translation>Pressure:</translation>
    </message>
    <message>
        <source>Punkt</source>
        <translation>Point</translation>
    </message>
    <message>
        <source>Wzorzec</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>n</source>
        <translation>n</translation>
    </message>
    <message>
        <source>RH [%]</source>
        <translation>RH [%]</translation>
    </message>
    <message>
        <source>U</source>
        <translation>U</translation>
    </message>
    <message>
        <source>pobrany przed czasem</source>
        <translation>taken early</translation>
    </message>
    <message>
        <source>Brak odczytów</source>
        <translation>No readings</translation>
    </message>
    <message>
        <source>punkt rosy [°C]</source>
        <translation>dew point [°C]</translation>
    </message>
    <message>
        <source>Nie można zapisać raportu %1: %2</source>
        <translation>Cannot write the report %1: %2</translation>
    </message>
    <message>
        <source>Nie można zapisać raportu %1</source>
        <translation>Cannot write the report %1</translation>
    </message>
    <message>
        <source>Wzorzec: świadectwo wzorcowania (U/2)</source>
        <translation>Reference: calibration certificate (U/2)</translation>
    </message>
    <message>
        <source>Wzorzec: rozdzielczość 0,01 °C</source>
        <translation>Reference: resolution 0.01 °C</translation>
    </message>
    <message>
        <source>Wzorzec: powtarzalność s/√n</source>
        <translation>Reference: repeatability s/√n</translation>
    </message>
    <message>
        <source>Wzorzec: dryf w oknie uśredniania</source>
        <translation>Reference: drift in the averaging window</translation>
    </message>
    <message>
        <source>Wzorzec: dryf od ostatniego wzorcowania</source>
        <translation>Reference: drift since its last calibration</translation>
    </message>
    <message>
        <source>Czujnik temperatury otoczenia (U/2)</source>
        <translation>Ambient temperature sensor (U/2)</translation>
    </message>
    <message>
        <source>Temperatura otoczenia: powtarzalność s/√n</source>
        <translation>Ambient temperature: repeatability s/√n</translation>
    </message>
    <message>
        <source>Komora: niejednorodność temperatury</source>
        <translation>Chamber: temperature inhomogeneity</translation>
    </message>
    <message>
        <source>Komora: niestabilność temperatury</source>
        <translation>Chamber: temperature instability</translation>
    </message>
    <message>
        <source>Przyrząd wzorcowany: rozdzielczość</source>
        <translation>Item under calibration: resolution</translation>
    </message>
    <message>
        <source>Przyrząd wzorcowany: powtarzalność s/√m</source>
        <translation>Item under calibration: repeatability s/√m</translation>
    </message>
    <message>
        <source>ustawienie przyrządu wzorcowego, nie pomiar</source>
        <translation>a setting of the reference instrument, not measured</translation>
    </message>
    <message>
        <source>wartość wpisana przez operatora, nie pomiar</source>
        <translation>a value typed by the operator, not measured</translation>
    </message>
    <message>
        <source>nieznane</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>punkt szronu</source>
        <translation>frost point</translation>
    </message>
    <message>
        <source>punkt rosy</source>
        <translation>dew point</translation>
    </message>
    <message>
        <source>u(xᵢ)</source>
        <translation>u(xᵢ)</translation>
    </message>
    <message>
        <source>cᵢ</source>
        <translation>cᵢ</translation>
    </message>
    <message>
        <source>Niepewność złożona u_c; efektywna liczba stopni swobody ν_eff</source>
        <translation>Combined standard uncertainty u_c; effective degrees of freedom ν_eff</translation>
    </message>
    <message>
        <source>Niepewność rozszerzona U = k·u_c, k = %1 [%2]</source>
        <translation>Expanded uncertainty U = k·u_c, k = %1 [%2]</translation>
    </message>
    <message>
        <source>Świadectwo wzorcowania nr %1</source>
        <translation>Calibration certificate No. %1</translation>
    </message>
    <message>
        <source>WERSJA ROBOCZA: przebieg nie jest zakończony</source>
        <translation>DRAFT: the run has not ended</translation>
    </message>
    <message>
        <source>Laboratorium wzorcujące:</source>
        <translation>Calibration laboratory:</translation>
    </message>
    <message>
        <source>Numer akredytacji:</source>
        <translation>Accreditation No.:</translation>
    </message>
    <message>
        <source>Zleceniodawca:</source>
        <translation>Customer:</translation>
    </message>
    <message>
        <source>Miejsce wzorcowania:</source>
        <translation>Place of calibration:</translation>
    </message>
    <message>
        <source>Data wzorcowania:</source>
        <translation>Date of calibration:</translation>
    </message>
    <message>
        <source>Data wystawienia:</source>
        <translation>Date of issue:</translation>
    </message>
    <message>
        <source>Warunki środowiskowe w laboratorium:</source>
        <translation>Environmental conditions in the laboratory:</translation>
    </message>
    <message>
        <source>Przedmiot wzorcowania</source>
        <translation>Item calibrated</translation>
    </message>
    <message>
        <source>Oznaczenie</source>
        <translation>Designation</translation>
    </message>
    <message>
        <source>Producent</source>
        <translation>Maker</translation>
    </message>
    <message>
        <source>Typ</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Nr seryjny</source>
        <translation>Serial No.</translation>
    </message>
    <message>
        <source>Stan przy przyjęciu</source>
        <translation>Condition as received</translation>
    </message>
    <message>
        <source>Wielkość</source>
        <translation>Quantity</translation>
    </message>
    <message>
        <source>Rozdzielczość</source>
        <translation>Resolution</translation>
    </message>
    <message>
        <source>temperatura punktu rosy/szronu</source>
        <translation>dew/frost point temperature</translation>
    </message>
    <message>
        <source>wilgotność względna</source>
        <translation>relative humidity</translation>
    </message>
    <message>
        <source>Metoda:</source>
        <translation>Method:</translation>
    </message>
    <message>
        <source>porównanie bezpośrednie z higrometrem wzorcowym z lustrem chłodzonym w komorze klimatycznej; w każdym punkcie odczyty wzorca uśrednione w oknie %1 po wygrzewaniu %2 w stanie stabilnym</source>
        <translation>direct comparison with a chilled-mirror reference hygrometer in a climatic chamber; at each point the reference's readings averaged over a window of %1 after a soak of %2 in the stable state</translation>
    </message>
    <message>
        <source>Kryterium stabilności:</source>
        <translation>Stability criterion:</translation>
    </message>
    <message>
        <source>w oknie %1: dryf punktu rosy co najwyżej %2 °C/h i odchylenie standardowe co najwyżej %3 °C, co najmniej %4 odczytów</source>
        <translation>over %1: dew point drift at most %2 °C/h and standard deviation at most %3 °C, at least %4 readings</translation>
    </message>
    <message>
        <source>Komora / generator:</source>
        <translation>Chamber / generator:</translation>
    </message>
    <message>
        <source>niejednorodność ±%1 °C, niestabilność ±%2 °C</source>
        <translation>inhomogeneity ±%1 °C, instability ±%2 °C</translation>
    </message>
    <message>
        <source>Ustawienia wzorca:</source>
        <translation>Settings of the reference:</translation>
    </message>
    <message>
        <source>—</source>
        <translation>—</translation>
    </message>
    <message>
        <source>Ciśnienie</source>
        <translation>Pressure</translation>
    </message>
    <message>
        <source>%1 (%2); wilgotność względna nad wodą od ciśnienia nie zależy</source>
        <translation>%1 (%2); relative humidity over water does not depend on the pressure</translation>
    </message>
    <message>
        <source>Spójność pomiarowa:</source>
        <translation>Traceability:</translation>
    </message>
    <message>
        <source>wzorzec wzorcowany przez %1, świadectwo nr %2 z %3, ważne do %4; czujnik temperatury otoczenia wzorcowany przez %5, świadectwo nr %6 z %7, ważne do %8. Wyniki są spójne z państwowymi wzorcami jednostek miar przez te świadectwa.</source>
        <translation>reference calibrated by %1, certificate No. %2 of %3, valid until %4; ambient temperature sensor calibrated by %5, certificate No. %6 of %7, valid until %8. The results are traceable to national measurement standards through these certificates.</translation>
    </message>
    <message>
        <source>Kontynuacja przebiegu:</source>
        <translation>Continues the run:</translation>
    </message>
    <message>
        <source>Wyniki wzorcowania</source>
        <translation>Calibration results</translation>
    </message>
    <message>
        <source>Czas (okno uśredniania)</source>
        <translation>Time (averaging window)</translation>
    </message>
    <message>
        <source>Uwagi</source>
        <translation>Remarks</translation>
    </message>
    <message>
        <source>Td/Tf [°C]</source>
        <translation>Td/Tf [°C]</translation>
    </message>
    <message>
        <source>U [°C]</source>
        <translation>U [°C]</translation>
    </message>
    <message>
        <source>t [°C]</source>
        <translation>t [°C]</translation>
    </message>
    <message>
        <source>U [%]</source>
        <translation>U [%]</translation>
    </message>
    <message>
        <source>wskazanie</source>
        <translation>indication</translation>
    </message>
    <message>
        <source>błąd</source>
        <translation>error</translation>
    </message>
    <message>
        <source>k</source>
        <translation>k</translation>
    </message>
    <message>
        <source>okno przerwane (%1 z %2 odczytów)</source>
        <translation>window interrupted (%1 of %2 readings)</translation>
    </message>
    <message>
        <source>poza zakresem tabeli poprawek wzorca</source>
        <translation>outside the reference's correction table</translation>
    </message>
    <message>
        <source>Błąd = wskazanie przyrządu (średnia z m odczytów) − wartość wzorca. Wartość wzorca = średnia odczytów wzorca w oknie + poprawka ze świadectwa wzorca. Td: punkt rosy (nad wodą), Tf: punkt szronu (nad lodem); wilgotność względna wzorca obliczona z Td lub Tf i temperatury otoczenia t (Sonntag 1990, WMO), zawsze względem wody. U przy wzorcu: niepewność wartości wzorca; U przy przyrządzie: niepewność jego błędu, z jego rozdzielczością, powtarzalnością i komorą.</source>
        <translation>Error = indication of the instrument (mean of m readings) − reference value. Reference value = mean of the reference's readings in the window + the correction from its certificate. Td: dew point (over water), Tf: frost point (over ice); the reference's relative humidity is computed from Td or Tf and the ambient temperature t (Sonntag 1990, WMO), always with respect to water. U of the reference: uncertainty of the reference value; U of an instrument: uncertainty of its error, with its resolution, repeatability and the chamber.</translation>
    </message>
    <message>
        <source>Podana niepewność rozszerzona pomiaru jest iloczynem niepewności standardowej pomiaru i współczynnika rozszerzenia k, który dla rozkładu t przy efektywnej liczbie stopni swobody ν_eff odpowiada prawdopodobieństwu rozszerzenia około 95 %. Niepewność standardową pomiaru wyznaczono zgodnie z dokumentem EA-4/02 M.</source>
        <translation>The reported expanded uncertainty of measurement is stated as the standard uncertainty of measurement multiplied by the coverage factor k, which for a t-distribution with ν_eff effective degrees of freedom corresponds to a coverage probability of approximately 95 %. The standard uncertainty of measurement has been determined in accordance with EA Publication EA-4/02 M.</translation>
    </message>
    <message>
        <source>Wyniki dotyczą wyłącznie przedmiotu wzorcowania.</source>
        <translation>The results relate only to the item calibrated.</translation>
    </message>
    <message>
        <source>Budżety niepewności</source>
        <translation>Uncertainty budgets</translation>
    </message>
    <message>
        <source>Punkt %1:</source>
        <translation>Point %1:</translation>
    </message>
    <message>
        <source>%1 = %2 °C (%3; średni odczyt %4 °C, poprawka %5 °C%6), s = %7 °C, n = %8, dryf w oknie %9 °C, t = %10 °C</source>
        <translation>%1 = %2 °C (%3; mean reading %4 °C, correction %5 °C%6), s = %7 °C, n = %8, drift in the window %9 °C, t = %10 °C</translation>
    </message>
    <message>
        <source>, U wzorca %1 °C z tabeli świadectwa</source>
        <translation>, U of the reference %1 °C from the certificate's table</translation>
    </message>
    <message>
        <source>, U wzorca %1 °C</source>
        <translation>, U of the reference %1 °C</translation>
    </message>
    <message>
        <source>Wartość wzorca, %1 [°C]</source>
        <translation>Reference value, %1 [°C]</translation>
    </message>
    <message>
        <source>Wilgotność względna wzorca, RH = %1 %</source>
        <translation>Relative humidity of the reference, RH = %1 %</translation>
    </message>
    <message>
        <source>Błąd przyrządu %1</source>
        <translation>Error of instrument %1</translation>
    </message>
    <message>
        <source>czas (od %1)</source>
        <translation>time (from %1)</translation>
    </message>
    <message>
        <source>strona %1 z %2</source>
        <translation>page %1 of %2</translation>
    </message>
    <message>
        <source>Przebieg odczytu wzorca</source>
        <translation>Reference reading over the run</translation>
    </message>
    <message>
        <source>Plik przebiegu: %1, SHA-256 treści: %2</source>
        <translation>Run file: %1, SHA-256 of its content: %2</translation>
    </message>
    <message>
        <source>Wzorcowanie wykonał: %1</source>
        <translation>Calibrated by: %1</translation>
    </message>
    <message>
        <source>Zatwierdził: %1, %2</source>
        <translation>Authorised by: %1, %2</translation>
    </message>
    <message>
        <source>(data, podpis)</source>
        <translation>(date, signature)</translation>
    </message>
    <message>
        <source>— Koniec świadectwa wzorcowania nr %1 —</source>
        <translation>— End of calibration certificate No. %1 —</translation>
    </message>
    <message>
        <source>Nie można zapisać pliku %1: %2</source>
        <translation>Cannot write the file %1: %2</translation>
    </message>
</context>
<context>
    <name>qvt::calibration::Run</name>
    <message>
        <source>nieznana wielkość „%1”</source>
        <translation>unknown quantity “%1”</translation>
    </message>
    <message>
        <source>Nie można zapisać pliku przebiegu %1: %2</source>
        <translation>Cannot write the run file %1: %2</translation>
    </message>
    <message>
        <source>Nie można otworzyć pliku %1: %2</source>
        <translation>Cannot open the file %1: %2</translation>
    </message>
    <message>
        <source>Plik %1 nie jest plikiem przebiegu kalibracji: %2</source>
        <translation>The file %1 is not a calibration run file: %2</translation>
    </message>
    <message>
        <source>to nie jest obiekt JSON</source>
        <translation>this is not a JSON object</translation>
    </message>
    <message>
        <source>pole „%1”: %2</source>
        <translation>field “%1”: %2</translation>
    </message>
    <message>
        <source>brak pola</source>
        <translation>missing</translation>
    </message>
    <message>
        <source>nie jest tekstem</source>
        <translation>is not a text</translation>
    </message>
    <message>
        <source>„%1” nie jest datą</source>
        <translation>“%1” is not a date</translation>
    </message>
    <message>
        <source>wartość %1 poza zakresem %2 … %3</source>
        <translation>the value %1 is outside %2 … %3</translation>
    </message>
    <message>
        <source>nie jest liczbą</source>
        <translation>is not a number</translation>
    </message>
    <message>
        <source>nie jest wartością logiczną</source>
        <translation>is not true or false</translation>
    </message>
    <message>
        <source>nie jest listą</source>
        <translation>is not a list</translation>
    </message>
    <message>
        <source>nie jest obiektem</source>
        <translation>is not an object</translation>
    </message>
    <message>
        <source>wiersze nie rosną</source>
        <translation>the rows do not increase</translation>
    </message>
    <message>
        <source>Nie można zapisać profilu laboratorium %1: %2</source>
        <translation>Cannot write the lab profile %1: %2</translation>
    </message>
    <message>
        <source>Profil laboratorium %1 jest uszkodzony: %2</source>
        <translation>The lab profile %1 is damaged: %2</translation>
    </message>
    <message>
        <source>świadectwo wzorcowania wzorca %1 nie ma daty ważności</source>
        <translation>the calibration certificate %1 of the reference has no due date</translation>
    </message>
    <message>
        <source>świadectwo wzorcowania wzorca %1 straciło ważność %2</source>
        <translation>the calibration certificate %1 of the reference expired on %2</translation>
    </message>
    <message>
        <source>świadectwo wzorcowania czujnika temperatury otoczenia %1 straciło ważność %2</source>
        <translation>the calibration certificate %1 of the ambient temperature sensor expired on %2</translation>
    </message>
    <message>
        <source>pole „format”: nieznany format %1</source>
        <translation>field “format”: unknown format %1</translation>
    </message>
    <message>
        <source>nie zgadza się z treścią pliku (plik zmieniony)</source>
        <translation>does not match the file's content (the file was changed)</translation>
    </message>
    <message>
        <source>nie jest datą i godziną</source>
        <translation>is not a date and time</translation>
    </message>
    <message>
        <source>nieznane źródło „%1”</source>
        <translation>unknown source “%1”</translation>
    </message>
    <message>
        <source>ani „dew”, ani „frost”</source>
        <translation>neither “dew” nor “frost”</translation>
    </message>
    <message>
        <source>czas cofa się</source>
        <translation>time goes back</translation>
    </message>
    <message>
        <source>%1 odczytów, potrzeba co najmniej %2</source>
        <translation>%1 readings, at least %2 needed</translation>
    </message>
    <message>
        <source>nie jest listą liczb</source>
        <translation>is not a list of numbers</translation>
    </message>
    <message>
        <source>punkt „%1” ma %2 list odczytów, a przyrządów jest %3</source>
        <translation>point “%1” has %2 lists of readings for %3 instruments</translation>
    </message>
    <message>
        <source>nie jest parą liczb</source>
        <translation>is not a pair of numbers</translation>
    </message>
</context>
</TS>