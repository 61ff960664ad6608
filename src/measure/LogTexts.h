#pragma once

#include <QString>

namespace qvt {

// Why lines could not reach a log file.
enum class LogFault {
    None,
    DiskFull,
    AccessDenied,
    FolderGone,
    NotRegular, // a FIFO, a link, a folder or a device where the file should be
    Other, // named by the text-file error of its system error number
};

// Texts about a log file, in the program's language.
struct LogTexts
{
    QString diskFull;
    QString accessDenied;
    QString folderGone;
    QString remade;  // %1 path: the file was missing and was made again
    QString dropped; // %1 count: oldest kept lines given up, memory full
};

LogTexts logTexts();

// The cause as the operator reads it; empty for LogFault::None.
QString logFaultText(LogFault fault, int osError);

// The fault for a system error number.
LogFault logFaultFromErrno(int err);

} // namespace qvt
