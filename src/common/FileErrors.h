#pragma once

#include <QFileDevice>
#include <QString>

namespace qvt {

// The text-file error codes the operator sees, with their messages:
// 2 "File not found", 3 "Invalid filename", 4 "Too many open files",
// 5 "File access denied", 100 "Read beyond end of file", 101 "Disk full",
// 106 "Invalid numeric input", any other "I/O error %d".
QString fileErrorText(int code);

// The code for a failed operation on a file, from the C errno it left.
int fileErrorCodeFromErrno(int err);

// The code for a failed QFile operation (uses errno where QFile keeps it).
int fileErrorCode(const QFileDevice &file);

} // namespace qvt
