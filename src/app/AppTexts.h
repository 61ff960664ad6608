#pragma once

#include <QCoreApplication>
#include <QString>

namespace qvt {

inline const QString AppTitle = QStringLiteral("FOGOrb FOGWalker Hygrometer");

// Texts of the connection, in both caption sets.
struct ConnectTexts
{
    QString foundTitle;   // title of the box that shows the identity reply
    QString statusFormat; // %1 version, %2 revision, %3 serial number
    QString measuring;    // caption of Connect once measuring
    QString notFound;     // Label9 when no instrument answered
    QString searching;    // Label9 while the search runs
    QString notConnected; // why the instrument buttons do nothing yet
    QString portLost;     // the port stopped taking requests while measuring
    QString logFailed;    // %1 path, %2 error, %3 lines kept
    QString logFailedBox; // %1 path, %2 error
    QString saved;        // Label9 after an acknowledged save
    QString dumpPortLost; // the dump stopped: %1 record index
    QString settingsNoReply; // the settings request got no whole reply
    QString saveNotConfirmed; // no "OK" to the save, or it could not be sent
    QString searchRejected;   // %1 device, %2 its reply: not an identity
    QString searchNotOpened;  // %1 device, %2 the system's reason
    QString portLostRetrying; // %1 device, %2 time of the last reading
    QString recoveredAt;      // %1 time, %2 device
    QString otherSerial;      // %1 device, %2 serial expected, %3 serial found
    QString staleTip;         // tooltip of a stale display: %1 time of its reading
    QString recordNoAnswer;   // %1 record index
    QString dumpProgress;     // %1 record, %2 records in all, %3 seconds left
    QString dumpStop;         // caption of the stop button
    QString dumpStopped;      // %1 records written, %2 file
    QString dumpComplete;     // %1 records written, %2 file
    QString dumpSilent;       // %1 record, %2 records kept, %3 file
    QString dumpFileError;    // %1 error, %2 records kept, %3 file
    QString unwrittenAtClose; // %1 lines, %2 file, %3 cause
    QString droppedBox;       // %1 lines dropped

    Q_DECLARE_TR_FUNCTIONS(qvt::ConnectTexts)
};

// In the caption set installed at start: the Polish here, or its English from
// the program's translations.
inline ConnectTexts connectTexts()
{
    return {ConnectTexts::tr("Identyfikator urzadzenia  :"),
            ConnectTexts::tr("QVT-10 wersja: %1 rewizja: %2 numer seyjny: %3"),
            ConnectTexts::tr("Pomiar trwa"),
            ConnectTexts::tr("Urządzenie nie odpowiada !"),
            ConnectTexts::tr("Szukanie urządzenia..."),
            ConnectTexts::tr("Najpierw połącz przyrząd (przycisk Połącz na stronie Higrometr)."),
            ConnectTexts::tr("Port nie odpowiada: sprawdź kabel i przyrząd."),
            ConnectTexts::tr("Nie można zapisać pliku %1 (%2): %3 odczyt(ów) w pamięci, zostaną zapisane, gdy plik znów będzie dostępny."),
            ConnectTexts::tr("Nie można zapisać pliku pomiarów %1: %2.\nPomiar trwa dalej; odczyty są przechowywane w pamięci i zostaną zapisane, gdy plik znów będzie dostępny"),
            ConnectTexts::tr("Zapisano!"),
            ConnectTexts::tr("Port nie odpowiada: zapis rejestratora przerwany na rekordzie %1"),
            ConnectTexts::tr("Przyrząd nie odpowiedział na odczyt ustawień: strona Ustawienia pokazuje poprzednie wartości"),
            ConnectTexts::tr("Przyrząd nie potwierdził zapisu ustawień"),
            ConnectTexts::tr("%1 odpowiedział „%2”, a to nie jest znany identyfikator przyrządu"),
            ConnectTexts::tr("Nie można otworzyć %1: %2"),
            ConnectTexts::tr("Port %1 utracony (ostatni odczyt o %2): ponawiam połączenie co 2 s..."),
            ConnectTexts::tr("Połączenie wróciło o %1 (%2)."),
            ConnectTexts::tr("Na porcie %1 odpowiada inny przyrząd (numer seryjny %3 zamiast %2). Pomiar zakończony; jego odczyty nie trafią do tego pliku. Naciśnij Połącz, aby zacząć nowy pomiar"),
            ConnectTexts::tr("Ostatni odczyt o %1"),
            ConnectTexts::tr("Przyrząd nie odpowiedział na odczyt rekordu %1: pola pokazują zera"),
            ConnectTexts::tr("Rekord %1 z %2, pozostało ok. %3 s"),
            ConnectTexts::tr("Zatrzymaj"),
            ConnectTexts::tr("Odczyt rejestratora zatrzymany: zapisano %1 rekord(ów) w pliku %2"),
            ConnectTexts::tr("Odczyt rejestratora zakończony: zapisano %1 rekordów w pliku %2"),
            ConnectTexts::tr("Przyrząd przestał odpowiadać: odczyt rejestratora przerwany na rekordzie %1; %2 rekord(ów) zostaje w pliku %3"),
            ConnectTexts::tr("Odczyt rejestratora przerwany: %1; %2 rekord(ów) zostaje w pliku %3"),
            ConnectTexts::tr("%1 odczyt(ów) nie udało się zapisać w pliku %2 (%3); są tylko w pamięci. Zamknięcie programu teraz je utraci. Spróbuj ponownie, zapisz je w innym pliku albo odrzuć"),
            ConnectTexts::tr("Utracono %1 odczyt(ów): pamięć odczytów czekających na zapis była pełna (7 dni). Zwolnij dysk lub folder pliku pomiarów, aby zachować pozostałe")};
}

} // namespace qvt
