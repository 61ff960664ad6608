#!/usr/bin/env python3
"""Writes a companion log (jrt1.csv layout) of made-up readings over a span,
for pictures of the chart at that span: scripts/chart-span-file.py SECONDS STEP FILE
(the last reading an hour before now, a slow wave with a little noise)."""
import datetime
import math
import random
import sys

HEADER = ('Date and time (ISO 8601 local with UTC offset),Line in jrt1.txt,Serial number,Dew point [°C],'
          'Relative humidity [%],Ambient temperature [°C],Mirror temperature [°C],Head temperature [°C],'
          'Mirror condensation [instrument units],Peltier power [instrument units],Frost [instrument units],'
          'Service value 1 [as sent],Service value 2 [as sent],Service value 3 [as sent],Service value 4 [as sent],'
          'Operating half-days [count],Operating hours [count],Operating seconds [count],Pressure [hPa],'
          'Pressure source,Vapour pressure [hPa],Frost point [°C],Relative humidity over water [%],'
          'Absolute humidity [g/m³],Mixing ratio [g/kg],Volume ratio [ppmV],Specific humidity [g/kg],'
          'Enhancement factor [1],Humidity not computed because')


def main(span, step, path):
    rnd = random.Random(7)
    end = datetime.datetime.now().astimezone().replace(microsecond=0) - datetime.timedelta(hours=1)
    start = end - datetime.timedelta(seconds=span)
    rows = [HEADER]
    n = span // step + 1
    for i in range(n):
        t = start + datetime.timedelta(seconds=i * step)
        phase = 2 * math.pi * i / max(n - 1, 1)
        dew = 10 + 3 * math.sin(phase) + rnd.uniform(-0.05, 0.05)
        amb = 22 + 1.5 * math.sin(phase / 2) + rnd.uniform(-0.05, 0.05)
        rh = 100 * math.exp(17.62 * dew / (243.12 + dew) - 17.62 * amb / (243.12 + amb))
        mirror, head = dew + 0.1, amb + 0.5
        rows.append(f'{t.isoformat()},{i + 1},4660,{dew:.2f},{rh:.2f},{amb:.2f},{mirror:.2f},{head:.2f},'
                    f'171,186,4,1226,-325,512,8,3,5,{1200 + i},1000,instrument,,,,,,,,,')
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(rows) + '\n')


if __name__ == '__main__':
    main(int(sys.argv[1]), int(sys.argv[2]), sys.argv[3])
