#!/usr/bin/env python3
"""How long each test waits: its time on the clock less the CPU time it and
its children (the emulator, the broker) used. Runs the tests one at a time,
as ctest would, from a configured build folder.

    tests/support/waiting.py [BUILD_DIR] [-R REGEX]

On a loaded machine the figure also holds time spent waiting for a CPU:
compare runs on a quiet machine."""
import json, os, re, resource, subprocess, sys, time

def main():
    args = sys.argv[1:]
    regex = None
    if '-R' in args:
        i = args.index('-R')
        regex = args[i + 1]
        del args[i:i + 2]
    build = args[0] if args else 'build'
    info = json.loads(subprocess.run(['ctest', '--show-only=json-v1'], cwd=build, check=True,
                                     capture_output=True, text=True).stdout)
    rows = []
    for t in info['tests']:
        name = t['name']
        if regex and not re.search(regex, name):
            continue
        env = dict(os.environ)
        props = {p['name']: p['value'] for p in t.get('properties', [])}
        for kv in props.get('ENVIRONMENT', []):
            k, _, v = kv.partition('=')
            env[k] = v
        for mod in props.get('ENVIRONMENT_MODIFICATION', []):
            k, _, op = mod.partition('=')
            if op.startswith('unset:'):
                env.pop(k, None)
        cwd = props.get('WORKING_DIRECTORY', build)
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.monotonic()
        rc = subprocess.run(t['command'], cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL).returncode
        wall = time.monotonic() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        rows.append((name, wall, cpu, rc))
        print(f'{name:24} {wall:7.1f} s  cpu {cpu:6.1f} s  waiting {max(wall - cpu, 0):6.1f} s'
              + ('' if rc == 0 else f'  FAILED ({rc})'), flush=True)
    wall = sum(r[1] for r in rows)
    cpu = sum(r[2] for r in rows)
    print(f'{"all":24} {wall:7.1f} s  cpu {cpu:6.1f} s  waiting {sum(max(r[1] - r[2], 0) for r in rows):6.1f} s')
    return 1 if any(r[3] for r in rows) else 0

sys.exit(main())
