#!/usr/bin/env python3
# Writes the README's table of events from src/record/EventList.inc (tst_events
# holds the two together): scripts/event-table.py
import re, pathlib
root = pathlib.Path(__file__).resolve().parent.parent
inc = (root / "src/record/EventList.inc").read_text()
rows = re.findall(r'QVT_EVENT\((\w+), "([^"]+)", (\d), "([^"]*)", "([^"]*)"(, EventKind::LineOnly)?\)', inc)
names = {"3": "error", "4": "warning", "5": "notice", "6": "info"}
table = ["| event | severity | in events.csv | meaning |", "|---|---|---|---|"]
for _, name, prio, _, en, line_only in rows:
    table.append(f"| `{name}` | {names[prio]} | {'no' if line_only else 'yes'} | {en} |")
readme = root / "README.md"
text = readme.read_text()
begin = "<!-- events: made from src/record/EventList.inc -->\n"
end = "\n<!-- /events -->"
a, b = text.index(begin) + len(begin), text.index(end)
readme.write_text(text[:a] + "\n".join(table) + text[b:])
