#!/usr/bin/env python3
"""Fills English translations into i18n/qvt10_en.ts from tab-separated files.

Each line: context<TAB>Polish source<TAB>English ("\\n" stands for a line break),
and a fourth column with the source's disambiguation where one Polish text has
two Englishes.
A source the .ts does not hold yet is reported, not added: run i18n/update.sh
first, so lupdate finds it in the code.
"""
import html
import sys
import xml.etree.ElementTree as ET

TS = __file__.rsplit('/', 1)[0] + '/qvt10_en.ts'


def main(tsvs):
    pairs = {}
    for path in tsvs:
        with open(path, encoding='utf-8') as f:
            for n, line in enumerate(f, 1):
                line = line.rstrip('\n')
                if not line or line.startswith('#'):
                    continue
                cols = line.split('\t')
                if len(cols) not in (3, 4):
                    sys.exit(f'{path}:{n}: want context, Polish, English[, disambiguation]')
                cols += [''] * (4 - len(cols))
                ctx, pl, en, which = (c.replace('\\n', '\n') for c in cols)
                pairs[(ctx, pl, which)] = en
    tree = ET.parse(TS)
    used = set()
    for ctx in tree.getroot().iter('context'):
        name = ctx.findtext('name')
        for msg in ctx.iter('message'):
            key = (name, msg.findtext('source'), msg.findtext('comment') or '')
            if key in pairs:
                tr = msg.find('translation')
                tr.text = pairs[key]
                tr.attrib.pop('type', None)
                used.add(key)
    for key in pairs.keys() - used:
        print(f'not in the .ts: {key[0]}: {key[1]!r} {key[2]!r}', file=sys.stderr)
    tree.write(TS, encoding='utf-8', xml_declaration=True)
    with open(TS, encoding='utf-8') as f:
        text = f.read()
    with open(TS, 'w', encoding='utf-8') as f:
        f.write(text.replace("<?xml version='1.0' encoding='utf-8'?>",
                             '<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>'))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
