#pragma once

#include <QString>

namespace qvt {

// What stands at a name in the data folder, looked at without following a
// symbolic link.
enum class EntryKind { Missing, Regular, Directory, Fifo, Symlink, Device, Socket, Other };

EntryKind entryKind(const QString &path);

// "a FIFO", "a symbolic link to /etc/passwd", ... in the program's language.
QString entryKindText(const QString &path, EntryKind kind);

// "The file …/jrt1.txt in the data folder is a FIFO, not a regular file"
QString notRegularText(const QString &path, EntryKind kind);

// Opens a file of the data folder for writing. flags: O_WRONLY or O_RDWR and
// any of O_APPEND, O_CREAT, O_EXCL, O_TRUNC. Never follows a symbolic link at
// the last name, never waits on a FIFO or a device, and takes nothing but a
// regular file; the descriptor comes back blocking. -1 on failure with the
// system error number in *err, and *kind what stood there when the entry is
// not a regular file (Regular or Missing otherwise).
int openFolderFile(const QString &path, int flags, int *err, EntryKind *kind = nullptr);

// The same for reading: a FIFO or a device never holds a reader.
int openFolderFileForReading(const QString &path, int *err, EntryKind *kind = nullptr);

} // namespace qvt
