#pragma once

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
};

inline ConnectTexts connectTexts(bool english)
{
    if (english)
        return {QStringLiteral("Found device  :"),
                QStringLiteral("QVT-10 version: %1 rev.: %2 serial number: %3"),
                QStringLiteral("Measuring"),
                QStringLiteral("Device not found !"),
                QStringLiteral("Searching for the device..."),
                QStringLiteral("Connect the instrument first (Connect on the Hygrometer page)."),
                QStringLiteral("The port does not answer: check the cable and the instrument."),
                QStringLiteral("Log %1 cannot be written (%2): %3 reading(s) kept in memory, written once the file can be appended to again."),
                QStringLiteral("The measurement log %1 cannot be written: %2.\nMeasuring goes on; the readings are kept in memory and written once the file can be appended to again"),
                QStringLiteral("Zapisano!"),
                QStringLiteral("The port does not answer: the dump stopped at record %1"),
                QStringLiteral("The instrument did not answer the settings request: the Settings page keeps its previous values"),
                QStringLiteral("The instrument did not confirm the save"),
                QStringLiteral("%1 answered \"%2\", which is not a known instrument identity"),
                QStringLiteral("%1 cannot be opened: %2"),
                QStringLiteral("Port %1 lost (last reading at %2): trying again every 2 s..."),
                QStringLiteral("Connection back at %1 (%2)."),
                QStringLiteral("Another instrument answers on %1 (serial number %3, not %2). Measuring has ended; its readings are not added to this log. Press Connect to start a new measurement"),
                QStringLiteral("Last reading at %1"),
                QStringLiteral("The instrument did not answer the request for record %1: the fields show zeros"),
                QStringLiteral("Record %1 of %2, about %3 s left"),
                QStringLiteral("Stop"),
                QStringLiteral("Logger download stopped: %1 record(s) written to %2"),
                QStringLiteral("Logger download complete: %1 records written to %2"),
                QStringLiteral("The instrument stopped answering: the logger download ended at record %1; %2 record(s) kept in %3"),
                QStringLiteral("The logger download stopped: %1; %2 record(s) kept in %3"),
                QStringLiteral("%1 reading(s) could not be written to %2 (%3) and are kept in memory only. Closing now would lose them. Try again, save them to another file, or discard them"),
                QStringLiteral("%1 reading(s) were lost: the memory for readings waiting for the log was full (7 days). Free the log file's disk or folder to keep the rest")};
    return {QStringLiteral("Identyfikator urzadzenia  :"),
            QStringLiteral("QVT-10 wersja: %1 rewizja: %2 numer seyjny: %3"),
            QStringLiteral("Pomiar trwa"),
            QStringLiteral("Urządzenie nie odpowiada !"),
            QStringLiteral("Szukanie urządzenia..."),
            QStringLiteral("Najpierw połącz przyrząd (przycisk Połącz na stronie Higrometr)."),
            QStringLiteral("Port nie odpowiada: sprawdź kabel i przyrząd."),
            QStringLiteral("Nie można zapisać pliku %1 (%2): %3 odczyt(ów) w pamięci, zostaną zapisane, gdy plik znów będzie dostępny."),
            QStringLiteral("Nie można zapisać pliku pomiarów %1: %2.\nPomiar trwa dalej; odczyty są przechowywane w pamięci i zostaną zapisane, gdy plik znów będzie dostępny"),
            QStringLiteral("Zapisano!"),
            QStringLiteral("Port nie odpowiada: zapis rejestratora przerwany na rekordzie %1"),
            QStringLiteral("Przyrząd nie odpowiedział na odczyt ustawień: strona Ustawienia pokazuje poprzednie wartości"),
            QStringLiteral("Przyrząd nie potwierdził zapisu ustawień"),
            QStringLiteral("%1 odpowiedział „%2”, a to nie jest znany identyfikator przyrządu"),
            QStringLiteral("Nie można otworzyć %1: %2"),
            QStringLiteral("Port %1 utracony (ostatni odczyt o %2): ponawiam połączenie co 2 s..."),
            QStringLiteral("Połączenie wróciło o %1 (%2)."),
            QStringLiteral("Na porcie %1 odpowiada inny przyrząd (numer seryjny %3 zamiast %2). Pomiar zakończony; jego odczyty nie trafią do tego pliku. Naciśnij Połącz, aby zacząć nowy pomiar"),
            QStringLiteral("Ostatni odczyt o %1"),
            QStringLiteral("Przyrząd nie odpowiedział na odczyt rekordu %1: pola pokazują zera"),
            QStringLiteral("Rekord %1 z %2, pozostało ok. %3 s"),
            QStringLiteral("Zatrzymaj"),
            QStringLiteral("Odczyt rejestratora zatrzymany: zapisano %1 rekord(ów) w pliku %2"),
            QStringLiteral("Odczyt rejestratora zakończony: zapisano %1 rekordów w pliku %2"),
            QStringLiteral("Przyrząd przestał odpowiadać: odczyt rejestratora przerwany na rekordzie %1; %2 rekord(ów) zostaje w pliku %3"),
            QStringLiteral("Odczyt rejestratora przerwany: %1; %2 rekord(ów) zostaje w pliku %3"),
            QStringLiteral("%1 odczyt(ów) nie udało się zapisać w pliku %2 (%3); są tylko w pamięci. Zamknięcie programu teraz je utraci. Spróbuj ponownie, zapisz je w innym pliku albo odrzuć"),
            QStringLiteral("Utracono %1 odczyt(ów): pamięć odczytów czekających na zapis była pełna (7 dni). Zwolnij dysk lub folder pliku pomiarów, aby zachować pozostałe")};
}

} // namespace qvt
