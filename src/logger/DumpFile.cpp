/*
 * Writes the logger dump line by line and flushes each line. open() truncates the file; a failed
 * open, short write or failed flush closes the file and throws UserError with its error text.
 */
#include "DumpFile.h"

#include "FileErrors.h"
#include "UserError.h"

namespace qvt {

DumpFile::~DumpFile()
{
    m_file.close();
}

void DumpFile::fail()
{
    // The error code is taken before close(), which would reset it.
    const QString message = fileErrorText(fileErrorCode(m_file));
    m_file.close();
    throw UserError(message);
}

void DumpFile::open(const QString &filePath)
{
    m_file.close();
    m_file.setFileName(filePath);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail();
}

void DumpFile::writeLine(const QByteArray &line)
{
    if (!m_file.isOpen())
        throw UserError(fileErrorText(103)); // written after close: not open
    if (m_file.write(line) != line.size() || !m_file.flush())
        fail();
}

void DumpFile::close()
{
    m_file.close();
}

} // namespace qvt
