#pragma once

#include "LineLog.h"

namespace qvt {

// The measurement log "jrt1.txt": no header, one line per reply. Bound to its
// absolute path when it is created, so neither a chart file load nor a change
// of folder redirects it. Every line is in the file at the end of its cycle;
// one the file does not take is kept (up to 7 days of lines) and written, in
// order, as soon as the file takes lines again.
class MeasurementLog : public LineLog
{
public:
    // Creates the file empty (or empties it). Throws UserError with the
    // text-file error on failure.
    static void create(const QString &absolutePath,
                       std::shared_ptr<LogFileLayer> files = systemLogFiles());

    explicit MeasurementLog(QString absolutePath,
                            std::shared_ptr<LogFileLayer> files = systemLogFiles(),
                            std::size_t capacity = DefaultCapacity)
        : LineLog(std::move(absolutePath), {}, std::move(files), capacity)
    {
    }
};

} // namespace qvt
