#pragma once

namespace qvt {

// "--calibration-report" among the arguments.
bool wantsCalibrationReport(int argc, char *argv[]);

// qvt10 --calibration-report RUN.json [--out FILE.pdf] [--language pl|en]:
// the report of a saved run, without a window or a display (labs batch-print
// and archive). The PDF goes beside the run unless --out says where; the two
// CSV files go beside the PDF. Exit 0 done, 1 the run or a file failed,
// 2 bad options.
int runCalibrationReport(int argc, char *argv[]);

} // namespace qvt
