#!/usr/bin/env bash
# Brings i18n/qvt10_en.ts up to date with the texts in the code (lupdate), then
# fills in the English of any i18n/*.tsv given. The build turns the .ts into
# the .qm the program carries.
set -euo pipefail
cd "$(dirname "$0")/.."
/usr/lib/qt6/bin/lupdate -silent -no-obsolete -locations none \
    -disable-heuristic sametext -disable-heuristic similartext -disable-heuristic number \
    -source-language pl_PL -target-language en_GB src -ts i18n/qvt10_en.ts
python3 i18n/fill-ts.py "$@" # also writes the file in its one layout
unfinished=$(grep -c 'type="unfinished"' i18n/qvt10_en.ts || true)
echo "qvt10_en.ts: ${unfinished} text(s) without English (shown in Polish)"
