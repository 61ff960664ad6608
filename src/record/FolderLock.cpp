#include "FolderLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>

namespace qvt {

namespace {

// The context of these texts in the translations.
struct LockTexts
{
    Q_DECLARE_TR_FUNCTIONS(qvt::FolderLock)
};

} // namespace

FolderLock::FolderLock(QString folder) : m_folder(QDir(folder).absolutePath()) {}

FolderLock::~FolderLock() = default;

bool FolderLock::held() const
{
    return m_lock && m_lock->isLocked();
}

bool FolderLock::acquire(QString *message)
{
    if (held())
        return true;
    m_lock = std::make_unique<QLockFile>(QDir(m_folder).absoluteFilePath(QString::fromLatin1(FileName)));
    // Age says nothing here: a week-long measurement holds its lock that long.
    // A holder that is no longer running is what makes a lock stale.
    m_lock->setStaleLockTime(0);
    m_inUse = false;
    if (m_lock->tryLock(0))
        return true;
    m_inUse = m_lock->error() == QLockFile::LockFailedError;
    const QString folder = QDir::toNativeSeparators(m_folder);
    QString text;
    switch (m_lock->error()) {
    case QLockFile::LockFailedError: {
        qint64 pid = 0;
        QString host, app;
        if (m_lock->getLockInfo(&pid, &host, &app))
            text = LockTexts::tr("Folder danych %1 jest używany przez inny program (%2, pid %3 na komputerze %4). "
                      "Zakończ tamten program albo wybierz inny folder danych")
                       .arg(folder, app.isEmpty() ? QStringLiteral("?") : app)
                       .arg(pid)
                       .arg(host.isEmpty() ? QStringLiteral("?") : host);
        else
            text = LockTexts::tr("Folder danych %1 jest używany przez inny program. "
                      "Zakończ tamten program albo wybierz inny folder danych")
                       .arg(folder);
        break;
    }
    case QLockFile::PermissionError:
        text = LockTexts::tr("Nie można założyć blokady w folderze danych %1: brak dostępu. Wybierz folder z prawem zapisu")
                   .arg(folder);
        break;
    default:
        text = LockTexts::tr("Nie można założyć blokady w folderze danych %1. Sprawdź, czy folder istnieje i czy jest miejsce na dysku")
                   .arg(folder);
        break;
    }
    m_lock.reset();
    if (message)
        *message = text;
    return false;
}

void FolderLock::release()
{
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}

} // namespace qvt
