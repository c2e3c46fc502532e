#!/usr/bin/env python3
"""Draws a source folder's include graph. Its nodes are the wings (sub-folders) and the
files at the folder's top (a .hpp and its .cpp count as one), each with what it includes
and its level (0 for a node that includes nothing else of the folder), then every include
that runs back up and every loop.

  scripts/include_graph.py FOLDER [FOLDER ...]   # e.g. fit suite chain
  scripts/include_graph.py --check FOLDER ...    # exit 1 on a loop, an include running up,
                                                 # or a folder past about 30 files
  scripts/include_graph.py --root DIR ...        # a tree other than this repository's

An include runs up when a wing's file includes a file at its folder's top (the folder's
face). One form is allowed and listed apart: a wing's .cpp that implements a member of a
class the face declares (one class split into a file per concern); it is the face's own
code, so it adds no edge. A loop is any cycle among the nodes: a wing that includes a wing
that includes it back, or two files at the top that include each other through any path.
Exit code 2 for an argument that is not a folder.
"""
import os
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
CLASS = re.compile(r'^\s*(?:class|struct)\s+(?:\w+\s+)*?(\w+)\s*(?:final\s*)?[:{]', re.M)
LIMIT = 32  # about thirty files at a folder's top
SOURCE_ENDINGS = ('.cpp', '.hpp', '.h', '.inc')
USAGE = __doc__.split('\n\n')[1]


def read(root, path):
    with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
        return f.read()


def sources(root, folder):
    for base, _, names in os.walk(os.path.join(root, folder)):
        for name in sorted(names):
            if name.endswith(SOURCE_ENDINGS):
                yield os.path.relpath(os.path.join(base, name), root)


def includes(root, path):
    for line in read(root, path).splitlines():
        m = INCLUDE.match(line)
        if m and os.path.exists(os.path.join(root, m.group(1))):
            yield m.group(1)


def wing_of(folder, path):
    """The wing a file lies in ('' for the folder's top)."""
    rest = os.path.relpath(path, folder)
    return rest.split(os.sep)[0] if os.sep in rest else ''


def node_of(folder, path):
    wing = wing_of(folder, path)
    if wing:
        return wing + '/'
    return os.path.splitext(os.path.basename(path))[0]


def implements_member(root, path, face):
    """True when the .cpp at path defines a member of a class that the face header declares."""
    if not path.endswith('.cpp'):
        return False
    text = read(root, path)
    return any(re.search(r'\b' + name + r'::~?\w+\s*\(', text) for name in CLASS.findall(read(root, face)))


def reach(v, edges):
    seen, stack = set(), list(edges[v])
    while stack:
        w = stack.pop()
        if w not in seen:
            seen.add(w)
            stack.extend(edges[w])
    return seen


def loops_of(nodes, edges):
    """Every strongly connected group of more than one node, each as a cycle through it."""
    index, low, on_stack, stack, groups = {}, {}, set(), [], []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return groups


def analyse(root, folder):
    files = list(sources(root, folder))
    nodes = {node_of(folder, f) for f in files}
    top = defaultdict(int)
    for f in files:
        top[os.path.dirname(f)] += 1
    edges = defaultdict(set)
    face, allowed = [], []
    for f in files:
        v = node_of(folder, f)
        for g in includes(root, f):
            if not g.startswith(folder + '/'):
                continue
            w = node_of(folder, g)
            if w == v:
                continue
            if not wing_of(folder, g) and implements_member(root, f, g):
                if wing_of(folder, f):
                    allowed.append(f'{f} implements a member of a class of {g}')
                continue
            edges[v].add(w)
            if wing_of(folder, f) and not wing_of(folder, g):
                face.append((f, g, w))
    groups = loops_of(nodes, edges)
    # A file at the top lies above the wings when it leads into one; an include of it from a
    # wing runs up (a shared record or text at the top, below every wing, does not).
    up = [f'{f} includes {g}' for f, g, w in face if any(u.endswith('/') for u in reach(w, edges))]
    in_loop = {v for g in groups for v in g}
    level = {}

    def node_level(v):
        if v not in level:
            level[v] = 0  # a loop's members are reported, not ranked
            level[v] = max([1 + node_level(w) for w in edges[v] if w not in in_loop] or [0])
        return level[v]

    for v in nodes:
        node_level(v)
    loops = [' <-> '.join(g) for g in groups]
    return files, top, nodes, edges, level, up, allowed, loops


def describe(v, top, folder):
    if v.endswith('/'):
        return f'{v} ({top[os.path.join(folder, v[:-1])]} files)'
    return v


def main(argv):
    if '--help' in argv or '-h' in argv:
        print(USAGE)
        return 0
    check = '--check' in argv
    args = [a for a in argv if a != '--check']
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if '--root' in args:
        i = args.index('--root')
        if i + 1 >= len(args):
            print('include_graph.py: --root needs a folder', file=sys.stderr)
            return 2
        root = os.path.abspath(args[i + 1])
        del args[i:i + 2]
    folders = [a.rstrip('/') for a in args]
    if not folders:
        print(USAGE, file=sys.stderr)
        return 2
    for folder in folders:
        if folder.startswith('-') or not os.path.isdir(os.path.join(root, folder)):
            print(f'include_graph.py: {folder} is not a folder of {root}', file=sys.stderr)
            return 2
    bad = False
    for folder in folders:
        files, top, nodes, edges, level, up, allowed, loops = analyse(root, folder)
        print(f'{folder}/: {len(files)} source files, {top[folder]} at the top')
        for v in sorted(nodes, key=lambda v: (-level[v], not v.endswith('/'), v)):
            if not v.endswith('/') and not edges[v] and not any(v in e for e in edges.values()):
                continue  # a file at the top that touches no other node of the folder
            deps = ', '.join(sorted(edges[v])) or '-'
            print(f'  level {level[v]}  {describe(v, top, folder)} includes {deps}')
        for where, n in sorted(top.items()):
            if n > LIMIT:
                print(f'  more than {LIMIT} files: {where}/ has {n}')
                bad = True
        for line in sorted(allowed):
            print('  implements: ' + line)
        for line in sorted(up):
            print('  runs up: ' + line)
            bad = True
        for loop in loops:
            print('  loop: ' + loop)
            bad = True
        if nodes:
            print(f'  levels: {max(level.values()) + 1}')
    return 1 if (check and bad) else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
