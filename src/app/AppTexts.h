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
};

inline ConnectTexts connectTexts(bool english)
{
    if (english)
        return {QStringLiteral("Found device  :"),
                QStringLiteral("QVT-10 version: %1 rev.: %2 serial number: %3"),
                QStringLiteral("Measuring"),
                QStringLiteral("Device not found !"),
                QStringLiteral("Searching for the device..."),
                QStringLiteral("Connect the instrument first (Connect on the Hygrometer page).")};
    return {QStringLiteral("Identyfikator urzadzenia  :"),
            QStringLiteral("QVT-10 wersja: %1 rewizja: %2 numer seyjny: %3"),
            QStringLiteral("Pomiar trwa"),
            QStringLiteral("Urządzenie nie odpowiada !"),
            QStringLiteral("Szukanie urządzenia..."),
            QStringLiteral("Najpierw połącz przyrząd (przycisk Połącz na stronie Higrometr).")};
}

} // namespace qvt
