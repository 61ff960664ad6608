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
                QStringLiteral("The instrument did not answer the settings request: the Settings page keeps its previous values")};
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
            QStringLiteral("Przyrząd nie odpowiedział na odczyt ustawień: strona Ustawienia pokazuje poprzednie wartości")};
}

} // namespace qvt
