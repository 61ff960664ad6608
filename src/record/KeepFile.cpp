#include "KeepFile.h"

#include "FileErrors.h"
#include "FolderEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace qvt {

QString datedName(const QString &path, const QDateTime &when, int counter)
{
    const QFileInfo info(path);
    QString name = info.completeBaseName() + when.toString(QStringLiteral(".yyyyMMdd-HHmmss"));
    if (counter > 1)
        name += QStringLiteral("_%1").arg(counter, 2, 10, QLatin1Char('0'));
    if (!info.suffix().isEmpty())
        name += QLatin1Char('.') + info.suffix();
    return info.dir().absoluteFilePath(name);
}

KeepResult keepFile(const QString &path, const QDateTime &now, const QByteArray &nothing)
{
    KeepResult r;
    const QFileInfo info(path);
    // A link, a FIFO, a folder or a device in the way is not ours to move,
    // nor anything to write through: the file is refused, naming it.
    const EntryKind kind = entryKind(path);
    if (kind == EntryKind::Missing)
        return r;
    if (kind != EntryKind::Regular) {
        r.ok = false;
        r.error = notRegularText(info.absoluteFilePath(), kind);
        return r;
    }
    if (info.size() == 0)
        return r;
    if (!nothing.isEmpty() && info.size() == nothing.size()) {
        int err = 0;
        const int fd = openFolderFileForReading(path, &err);
        QFile f;
        if (fd >= 0 && f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) && f.read(nothing.size() + 1) == nothing)
            return r;
        if (fd >= 0 && !f.isOpen())
            ::close(fd);
    }
    QFile file(path);
    // QFile::rename never replaces an existing file; a taken name gets the next counter.
    for (int counter = 1; counter <= 99; ++counter) {
        const QString target = datedName(path, now, counter);
        if (QFileInfo::exists(target))
            continue;
        if (file.rename(target)) {
            r.keptAs = target;
            return r;
        }
        if (!QFileInfo::exists(target))
            break; // not a race for the name: the rename itself failed
    }
    r.ok = false;
    r.error = QCoreApplication::translate("qvt::KeepFile",
                                          "Nie można zachować pliku %1 pod nową nazwą (%2). "
                                          "Plik pozostaje nienaruszony; sprawdź prawa zapisu w folderze")
                  .arg(QDir::toNativeSeparators(info.absoluteFilePath()),
                       file.error() == QFileDevice::NoError ? QStringLiteral("?") : file.errorString());
    return r;
}

} // namespace qvt
