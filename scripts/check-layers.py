#!/usr/bin/env python3
"""The layer order of the program's folders, checked over every source file outside tests/,
bench/ and fuzz/. It reports:
  - an #include "folder/..." of a folder that LAYERS does not let the file's folder use,
  - an OpenGL header in a folder that must build without GL,
  - a mutable variable declared in a header (`extern` without const): state that nobody owns,
  - a comment that is only a numbered step ("// 12." or "// 5.-7. ..."): comments say why.

The table below is the one README.md shows in its folder section; the check fails when the two
disagree, so the README cannot drift from what is enforced.

  scripts/check-layers.py [SOURCE_DIR]

Every finding fails the check.
"""
import os
import re
import sys

# Folder: the folders below it that it may use. app/ may use everything.
LAYERS = {
    'base': [],
    'platform': ['base'],
    'platform/physics': ['base'],
    'assets': ['base'],
    'physics': ['base', 'assets', 'platform/physics'],
    'render': ['base', 'assets', 'platform', 'platform/physics', 'physics'],
    'input': ['base', 'assets', 'platform'],
    'app': ['base', 'platform', 'platform/physics', 'assets', 'physics', 'render', 'input', 'tools'],
    'tools': ['base', 'platform', 'platform/physics', 'assets', 'physics', 'render', 'input'],
}
# Folders that build without OpenGL: the simulation, the file formats, the input mapping.
GL_FREE = {'base', 'platform/physics', 'assets', 'physics', 'input'}
NOT_CHECKED = {'tests', 'bench', 'fuzz', 'cmake', 'scripts', '.git'}
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc')

INCLUDE = re.compile(r'^\s*#\s*include\s*"(?P<path>[^"]+)"')
GL_INCLUDE = re.compile(r'^\s*#\s*include\s*[<"](?:GL/|GLES|OpenGL/|glad|SDL_opengl)')
# `extern T Name;` and `extern T Name[N];`, not functions, not constants, not extern "C".
EXTERN_VARIABLE = re.compile(r'^\s*extern\s+(?!"C")(?!const\b)(?!constexpr\b)[^(;]*;\s*(?://.*)?$')
STEP_COMMENT = re.compile(r'^\s*//\s*\d+\.(?:[\s-]|$)')


def layer_of(path):
    """The layer of a path relative to the source folder, or None for a file outside the layers."""
    parts = path.replace(os.sep, '/').split('/')
    if parts[0] == 'platform' and len(parts) > 2 and parts[1] == 'physics':
        return 'platform/physics'
    return parts[0] if parts[0] in LAYERS else None


def findings(root):
    found = {'includes': [], 'gl': [], 'globals': [], 'steps': []}
    for folder, subfolders, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        top = relative.split(os.sep)[0]
        if top in NOT_CHECKED or top.startswith('build'):
            subfolders[:] = []
            continue
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.normpath(os.path.join(relative, name)).replace(os.sep, '/')
            source = layer_of(path)
            if source is None:
                continue
            header = name.endswith(('.h', '.hpp'))
            with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
                lines = f.read().splitlines()
            for number, line in enumerate(lines, 1):
                where = f'{path}:{number}: {line.strip()}'
                include = INCLUDE.match(line)
                if include:
                    target = layer_of(os.path.normpath(include.group('path')))
                    if target is not None and target != source and target not in LAYERS[source]:
                        found['includes'].append(f'{where}  ({source}/ may not use {target}/)')
                if source in GL_FREE and GL_INCLUDE.match(line):
                    found['gl'].append(where)
                if header and EXTERN_VARIABLE.match(line):
                    found['globals'].append(where)
                if STEP_COMMENT.match(line):
                    found['steps'].append(where)
    return found


def readme_table(root):
    """The rows `| `folder/` | may use ... |` of README.md's layer table, as the LAYERS dict."""
    rows = {}
    try:
        with open(os.path.join(root, 'README.md'), encoding='utf-8') as f:
            text = f.read()
    except OSError:
        return rows
    for line in text.splitlines():
        cells = [cell.strip() for cell in line.strip().strip('|').split('|')]
        if len(cells) >= 3 and re.fullmatch(r'`[a-z/]+/`', cells[0]) and cells[0].strip('`/') in LAYERS:
            uses = re.findall(r'`([a-z/]+)/`', cells[2])
            rows[cells[0].strip('`/')] = uses
    return rows


def main(arguments):
    root = arguments[0] if arguments else '.'
    found = findings(root)
    titles = {'includes': 'includes against the layer table', 'gl': 'OpenGL headers in a GL-free folder',
              'globals': 'mutable globals declared in headers', 'steps': 'comments that are numbered steps'}
    failed = False
    for key, rows in found.items():
        if rows:
            print(f'{titles[key]}: {len(rows)}')
            for row in rows:
                print('  ' + row)
            failed = True
    table = readme_table(root)
    expected = {folder: sorted(uses) for folder, uses in LAYERS.items()}
    if {folder: sorted(uses) for folder, uses in table.items()} != expected:
        print("README.md's layer table differs from this check's (LAYERS in scripts/check-layers.py)")
        failed = True
    print('layers: ' + ', '.join(f'{len(rows)} {key}' for key, rows in found.items()))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
