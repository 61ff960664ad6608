#include "LogTexts.h"

#include "FileErrors.h"

#include <cerrno>

namespace qvt {

LogTexts logTexts(bool english)
{
    if (english)
        return {QStringLiteral("the disk is full"),
                QStringLiteral("access to the file is denied"),
                QStringLiteral("the file's folder is gone"),
                QStringLiteral("The file %1 was missing and has been made again."),
                QStringLiteral("Memory for unwritten readings is full (7 days): %1 oldest reading(s) lost.")};
    return {QStringLiteral("dysk jest pełny"),
            QStringLiteral("brak dostępu do pliku"),
            QStringLiteral("folder pliku nie istnieje"),
            QStringLiteral("Plik %1 nie istniał i został utworzony ponownie."),
            QStringLiteral("Pamięć niezapisanych odczytów jest pełna (7 dni): utracono %1 najstarszych odczyt(ów).")};
}

LogFault logFaultFromErrno(int err)
{
    switch (err) {
    case 0:
        return LogFault::None;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return LogFault::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return LogFault::AccessDenied;
    case ENOENT:
    case ENOTDIR:
        return LogFault::FolderGone;
    default:
        return LogFault::Other;
    }
}

QString logFaultText(LogFault fault, int osError, bool english)
{
    const LogTexts t = logTexts(english);
    switch (fault) {
    case LogFault::None: return {};
    case LogFault::DiskFull: return t.diskFull;
    case LogFault::AccessDenied: return t.accessDenied;
    case LogFault::FolderGone: return t.folderGone;
    case LogFault::Other: break;
    }
    return fileErrorText(fileErrorCodeFromErrno(osError));
}

} // namespace qvt
