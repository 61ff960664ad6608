#pragma once

// What the session's rooms (connect and measuring, recovery, the dump, the
// data folder) share inside the session; not for its users.

#include "DumpFile.h"
#include "Link.h"
#include "Session.h"

#include <QDir>
#include <QElapsedTimer>

namespace qvt {

struct Session::Dump
{
    QString path;
    DumpFile file;
    QList<QByteArray> unwritten; // zero lines of records before the first reply
    int index = 0;
    int silentInRow = 0;
    int written = 0;
    bool stopRequested = false;
    bool paused = false;
    bool inFlight = false; // a record's job is on its way to the link thread or back
    QElapsedTimer started;
    QElapsedTimer pausedFor;
    qint64 pausedMs = 0; // left out of the time-left estimate
};

namespace session {

inline const int IdentifyMs = Link::exchangeMs(7, Pause::Identify);
inline const int VersionMs = Link::exchangeMs(7, Pause::Version);
inline const int SettingsMs = Link::exchangeMs(7, Pause::ReadSettings);
inline const int RecordOneMs = Link::exchangeMs(8, Pause::RecordOne);
inline const int RecordDumpMs = Link::exchangeMs(8, Pause::RecordDump);
// Version replies asked for before a serial that differs is believed.
inline constexpr int VersionAsks = 3;
// Between two tries to read settings the connect could not read.
inline constexpr qint64 SettingsRetryMs = 5000;

inline QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace session

} // namespace qvt
