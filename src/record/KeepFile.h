#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace qvt {

// What became of a file about to be made anew.
struct KeepResult
{
    bool ok = true;   // false: the file holds data and could not be kept; do not empty it
    QString keptAs;   // the dated name it now has; empty when there was nothing to keep
    QString error;    // for !ok: the message, naming the file
};

// "…/jrt1.txt" at 2026-12-12 23:59:59 -> "…/jrt1.20261212-235959.txt";
// counter 2 and up -> "…/jrt1.20261212-235959_02.txt", which sorts after it.
QString datedName(const QString &path, const QDateTime &when, int counter = 1);

// Before a log or dump file is made empty: a file there that holds data is
// renamed to its dated name, never over another file. A file holding nothing
// but `nothing` (a log's header line) holds no data and is left to be emptied.
KeepResult keepFile(const QString &path, const QDateTime &now = QDateTime::currentDateTime(),
                    const QByteArray &nothing = {});

} // namespace qvt
