#!/usr/bin/env python3
"""Draws a source folder's include graph: files at each folder's top, the wings
(sub-folders) with what they include, each wing's level (0 for a wing that
includes no other wing of the folder), and every include that closes a loop.

  scripts/include_graph.py FOLDER [FOLDER ...]   # e.g. fit suite chain
  scripts/include_graph.py --check FOLDER ...    # exit 1 on a loop or a folder past about 30 files

A loop is a wing that includes a wing which includes it back, or a header in a
wing that includes a file at the folder's top which itself leads back into that
wing (a wing's .cpp may implement a header of the folder's face).
"""
import os
import re
import sys
from collections import defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
LIMIT = 32  # about thirty files at a folder's top
SOURCE_ENDINGS = ('.cpp', '.hpp', '.h', '.inc')


def sources(folder):
    for base, _, names in os.walk(os.path.join(ROOT, folder)):
        for name in sorted(names):
            if name.endswith(SOURCE_ENDINGS):
                yield os.path.relpath(os.path.join(base, name), ROOT)


def includes(path):
    with open(os.path.join(ROOT, path), encoding='utf-8', errors='replace') as f:
        for line in f:
            m = INCLUDE.match(line)
            if m and os.path.exists(os.path.join(ROOT, m.group(1))):
                yield m.group(1)


def wing_of(folder, path):
    rest = os.path.relpath(path, folder)
    return os.path.dirname(rest) or '.'


def analyse(folder):
    files = list(sources(folder))
    graph = {f: [i for i in includes(f) if i.startswith(folder + '/')] for f in files}
    closure = {}

    def reach(f, seen=None):
        if f in closure:
            return closure[f]
        out = set()
        stack = list(graph.get(f, []))
        while stack:
            g = stack.pop()
            if g in out:
                continue
            out.add(g)
            stack.extend(graph.get(g, []))
        closure[f] = out
        return out

    top = defaultdict(int)
    for f in files:
        top[os.path.dirname(f)] += 1
    wings = sorted({wing_of(folder, f) for f in files} - {'.'})
    edges = defaultdict(set)
    loops = []
    for f in files:
        w = wing_of(folder, f)
        for g in graph[f]:
            v = wing_of(folder, g)
            if v == w:
                continue
            if w != '.' and v != '.':
                edges[w].add(v)
            elif w != '.' and v == '.' and not f.endswith('.cpp'):
                back = [h for h in reach(g) | {g} if wing_of(folder, h) == w]
                if back:
                    loops.append(f'{f} includes {g}, which leads back into {w}/')
    level = {}

    def wing_level(w, path=()):
        if w in level:
            return level[w]
        if w in path:
            loops.append('wing loop: ' + ' -> '.join(path[path.index(w):] + (w,)))
            return 0
        lv = 0
        for v in edges[w]:
            lv = max(lv, 1 + wing_level(v, path + (w,)))
        level[w] = lv
        return lv

    for w in wings:
        wing_level(w)
    return files, top, wings, edges, level, sorted(set(loops))


def main(argv):
    check = '--check' in argv
    folders = [a.rstrip('/') for a in argv if a != '--check']
    bad = False
    for folder in folders:
        files, top, wings, edges, level, loops = analyse(folder)
        print(f'{folder}/: {len(files)} source files, {top[folder]} at the top')
        for w in sorted(wings, key=lambda w: (-level[w], w)):
            n = top[os.path.join(folder, w)]
            deps = ', '.join(sorted(edges[w])) or '-'
            print(f'  level {level[w]}  {w}/ ({n} files) includes {deps}')
        for where, n in sorted(top.items()):
            if n > LIMIT:
                print(f'  more than {LIMIT} files: {where}/ has {n}')
                bad = True
        for loop in loops:
            print('  loop: ' + loop)
            bad = True
        if wings:
            print(f'  levels: {max(level.values()) + 1}')
    return 1 if (check and bad) else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
