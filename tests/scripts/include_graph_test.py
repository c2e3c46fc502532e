#!/usr/bin/env python3
"""The include check on small planted trees: what it must refuse and what it must let pass."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'include_graph.py')

# A folder with a face (Face.hpp/.cpp at its top, which includes the wing) and one wing.
BASE = {
    'pkg/Face.hpp': '#pragma once\n#include "pkg/wing/Part.hpp"\nclass Face {\n public:\n  void draw();\n};\n',
    'pkg/Face.cpp': '#include "pkg/Face.hpp"\n',
    'pkg/Text.hpp': '#pragma once\ninline constexpr const char* kWord = "word";\n',
    'pkg/wing/Part.hpp': '#pragma once\n#include "pkg/Text.hpp"\nstruct Part {};\n',
    'pkg/wing/Part.cpp': '#include "pkg/wing/Part.hpp"\n',
}


def run(files, *args):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w') as f:
                f.write(text)
        p = subprocess.run([sys.executable, SCRIPT, '--root', root, *args], capture_output=True, text=True)
        return p.returncode, p.stdout + p.stderr


class IncludeGraph(unittest.TestCase):
    def test_cases(self):
        cases = [
            # (what is planted, files added to BASE, exit code, a line the output must hold)
            ('nothing', {}, 0, 'level 2  Face includes wing/'),
            ('a wing header including the face that leads back into it',
             {'pkg/wing/Back.hpp': '#pragma once\n#include "pkg/Face.hpp"\n'}, 1,
             'runs up: pkg/wing/Back.hpp includes pkg/Face.hpp'),
            ('a wing source using the face without implementing it',
             {'pkg/wing/User.cpp': '#include "pkg/Face.hpp"\nvoid use(Face& f) { f.draw(); }\n'}, 1,
             'runs up: pkg/wing/User.cpp includes pkg/Face.hpp'),
            ('a wing source implementing a member of the face class',
             {'pkg/wing/Draw.cpp': '#include "pkg/Face.hpp"\nvoid Face::draw() {}\n'}, 0,
             'implements: pkg/wing/Draw.cpp implements a member of a class of pkg/Face.hpp'),
            ('two files at the top that include each other',
             {'pkg/Rules.hpp': '#pragma once\n', 'pkg/Rules.cpp': '#include "pkg/Rules.hpp"\n#include "pkg/Loop.hpp"\n',
              'pkg/Loop.hpp': '#pragma once\n#include "pkg/Rules.hpp"\n'}, 1, 'loop: Loop <-> Rules'),
            ('a wing including a shared text at the top', {}, 0, 'level 1  wing/ (2 files) includes Text'),
        ]
        for what, extra, code, line in cases:
            with self.subTest(what):
                rc, out = run({**BASE, **extra}, '--check', 'pkg')
                self.assertEqual(rc, code, out)
                self.assertIn(line, out)

    def test_arguments(self):
        rc, out = run(BASE, '--help')
        self.assertEqual(rc, 0)
        self.assertIn('--check FOLDER', out)
        for args in (('--check', 'nosuch'), ('--check',), ('--check', 'pkg/Text.hpp')):
            with self.subTest(args):
                rc, out = run(BASE, *args)
                self.assertEqual(rc, 2, out)


if __name__ == '__main__':
    unittest.main()
