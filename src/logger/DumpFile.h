#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace qvt {

// The logger dump file. Every line reaches the disk as it is written, so a
// dump that stops half-way leaves the records read before it in the file.
class DumpFile
{
public:
    static constexpr char FileName[] = "logged.txt";

    DumpFile() = default;
    DumpFile(const DumpFile &) = delete;
    DumpFile &operator=(const DumpFile &) = delete;
    ~DumpFile();

    // Creates the file at filePath, or empties it. Throws UserError with the
    // file error text ("File access denied", ...) when that fails.
    void open(const QString &filePath);
    // Writes the line as given and flushes it. Throws UserError ("Disk full",
    // ...) when the line does not reach the file.
    void writeLine(const QByteArray &line);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    QString filePath() const { return m_file.fileName(); }

private:
    [[noreturn]] void fail();
    QFile m_file;
};

} // namespace qvt
