#!/usr/bin/env python3
"""The real program's tank trace against the recorded one.

Runs build/vorkatt for each drive script with a fixed 12 ms frame (keyboard settings, windowed,
shadows off, headless message boxes; under xvfb-run when there is no display) and compares the
followed tank's trace (`tank_trace` of --stats) and its final state (`tank`) exactly with
tests/fixtures/tank-trace-<script>.json. A fixed frame time makes the physics steps and the
controls' time independent of the machine, so the values are the same on every run.

  scripts/tank-trace.py check  [BUILD_DIR]   exit 1 at the first differing value
  scripts/tank-trace.py record [BUILD_DIR]   write the fixtures (a commit that changes the
                                             physics on purpose, and says so)
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIXTURES = os.path.join(SOURCE, 'tests', 'fixtures')
# Script and frames: the timedemo's drive and the sanitizer run's.
RUNS = [('drive', 600), ('sanitizer-drive', 2000)]
# fullscreen off, shadows off, keyboard (the settings file's bytes)
SETTINGS = b'\x08\x08\x02\x0a'


def run_program(build, script, frames):
    program = os.path.join(build, 'vorkatt')
    package = os.path.join(build, 'run', 'vorkatt.dat')
    with tempfile.TemporaryDirectory(prefix='vorkatt-trace-') as folder:
        if os.path.exists(package):
            shutil.copy(package, folder)
        with open(os.path.join(folder, 'settings.dat'), 'wb') as f:
            f.write(SETTINGS)
        command = [program, '--frames', str(frames), '--frame-ms', '12',
                   '--script', os.path.join(SOURCE, 'bench', script + '.script'), '--stats', 'stats.json']
        if not os.environ.get('DISPLAY'):
            command = ['xvfb-run', '-a', '-s', '-screen 0 1280x1024x24'] + command
        env = dict(os.environ, VORKATT_HEADLESS='1', SDL_AUDIODRIVER='dummy')
        result = subprocess.run(command, cwd=folder, env=env, capture_output=True, text=True)
        if result.returncode != 0:
            sys.exit(f'tank-trace: {script}: the program ended with {result.returncode}\n{result.stderr}')
        with open(os.path.join(folder, 'stats.json')) as f:
            stats = json.load(f)
    return {'frames': stats['frames'], 'tank': stats['tank'], 'tank_trace': stats['tank_trace']}


def fixture_path(script):
    return os.path.join(FIXTURES, f'tank-trace-{script}.json')


def write(path, record):
    # One sample a line, so that a difference shows as a line in a diff.
    with open(path, 'w') as f:
        f.write('{"frames": %s,\n "tank": %s,\n "tank_trace": [\n' % (json.dumps(record['frames']),
                                                                      json.dumps(record['tank'])))
        f.write(',\n'.join('  ' + json.dumps(sample) for sample in record['tank_trace']))
        f.write('\n]}\n')


def first_difference(recorded, now):
    if recorded['frames'] != now['frames']:
        return f"frames: {recorded['frames']} recorded, {now['frames']} now"
    trace, new_trace = recorded['tank_trace'], now['tank_trace']
    for frame, (a, b) in enumerate(zip(trace, new_trace), 1):
        for key in a:
            if a[key] != b.get(key):
                return f'frame {frame}, {key}: {a[key]} recorded, {b.get(key)} now'
    if len(trace) != len(new_trace):
        return f'{len(trace)} samples recorded, {len(new_trace)} now'
    for key in recorded['tank']:
        if recorded['tank'][key] != now['tank'].get(key):
            return f"final tank, {key}: {recorded['tank'][key]} recorded, {now['tank'].get(key)} now"
    return None


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in ('check', 'record'):
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(SOURCE, 'build'))
    failed = False
    for script, frames in RUNS:
        now = run_program(build, script, frames)
        path = fixture_path(script)
        if sys.argv[1] == 'record':
            write(path, now)
            print(f'tank-trace: {script}: {len(now["tank_trace"])} samples recorded in {path}')
            continue
        with open(path) as f:
            recorded = json.load(f)
        difference = first_difference(recorded, now)
        if difference:
            failed = True
            print(f'tank-trace: {script}: differs from {path}: {difference}')
        else:
            print(f'tank-trace: {script}: {len(now["tank_trace"])} samples identical')
    sys.exit(1 if failed else 0)


if __name__ == '__main__':
    main()
