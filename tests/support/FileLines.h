#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

namespace qvt::test {

// The lines of a file, split at LF (a CR before it stays); none for a missing file.
inline QList<QByteArray> fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace qvt::test
