/*
 * Sorts system error numbers into the few log faults and gives each fault its text in the
 * program's language; logFaultText rebuilds the text set from logTexts on every call.
 */
#include "LogTexts.h"

#include "FileErrors.h"

#include <QCoreApplication>
#include <cerrno>

namespace qvt {

namespace {

// Supplies tr() under the context qvt::LogTexts, so all these strings are translated together.
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(qvt::LogTexts)
};

} // namespace

LogTexts logTexts()
{
    return {Tr::tr("dysk jest pełny"),
            Tr::tr("brak dostępu do pliku"),
            Tr::tr("folder pliku nie istnieje"),
            Tr::tr("Plik %1 nie istniał i został utworzony ponownie."),
            Tr::tr("Pamięć niezapisanych odczytów jest pełna (7 dni): utracono %1 najstarszych odczyt(ów).")};
}

LogFault logFaultFromErrno(int err)
{
    switch (err) {
    case 0:
        return LogFault::None;
    // Quota exceeded or file too large counts as a full disk: more bytes will not fit either way.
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

QString logFaultText(LogFault fault, int osError)
{
    const LogTexts t = logTexts();
    switch (fault) {
    case LogFault::None: return {};
    case LogFault::DiskFull: return t.diskFull;
    case LogFault::AccessDenied: return t.accessDenied;
    case LogFault::FolderGone: return t.folderGone;
    case LogFault::NotRegular: return Tr::tr("to nie jest zwykły plik");
    // Other, and any errno not listed above, is described by the file error text for osError.
    case LogFault::Other: break;
    }
    return fileErrorText(fileErrorCodeFromErrno(osError));
}

} // namespace qvt
