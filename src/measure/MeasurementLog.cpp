#include "MeasurementLog.h"

#include "FileErrors.h"
#include "UserError.h"

namespace qvt {

void MeasurementLog::create(const QString &absolutePath, std::shared_ptr<LogFileLayer> files)
{
    const LogStatus s = MeasurementLog(absolutePath, std::move(files)).LineLog::create();
    if (s.fault == LogFault::NotRegular)
        throw UserError(s.cause);
    if (!s.ok())
        throw UserError(fileErrorText(fileErrorCodeFromErrno(s.osError)));
}

} // namespace qvt
