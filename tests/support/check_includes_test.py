#!/usr/bin/env python3
"""The check that every source compiles on its own finds a missing include
that a batch hides, of a project header and of a library header, also where it
compiles the sources after a precompiled header; it passes them once mended.

Usage: check_includes_test.py SOURCE_DIR QT_INCLUDE_DIRS ('|'-separated)
"""
import json
import os
import subprocess
import sys
import tempfile

SOURCES = {
    'p.h': '#pragma once\nconstexpr int kValue = 3;\n',
    # batch 0: b uses QDateTime, which only a (before it) includes
    'a.cpp': '#include <QDateTime>\nbool A() { return QDateTime().isValid(); }\n',
    'b.cpp': '#include <QString>\nint B() { return QString("y").size() + QDateTime().isValid(); }\n',
    # batch 1: d uses the project header's constant, which only c includes
    'c.cpp': '#include "p.h"\nint C() { return kValue; }\n',
    'd.cpp': '#include <QObject>\nint D() { QObject o; return kValue + int(o.children().size()); }\n',
    # batch 2: f includes what it uses (after a precompiled header of its library headers)
    'e.cpp': 'int E() { return 1; }\n',
    'f.cpp': '#include <QObject>\n#include <QString>\n#include "p.h"\n'
             'int F() { QObject o; return QString("z").size() + kValue; }\n',
}
MENDED = {
    'b.cpp': '#include <QDateTime>\n#include <QString>\nint B() { return QString("y").size() + QDateTime().isValid(); }\n',
    'd.cpp': '#include <QObject>\n#include "p.h"\nint D() { QObject o; return kValue + int(o.children().size()); }\n',
}


def check(script, build):
    done = subprocess.run([sys.executable, script, build, '2'], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True)
    return done.returncode, done.stdout


def main():
    script = os.path.join(sys.argv[1], 'scripts', 'check-includes.py')
    qt = [d for d in sys.argv[2].split('|') if d]
    with tempfile.TemporaryDirectory() as root:
        src = os.path.join(root, 'src')
        build = os.path.join(root, 'build')
        unity = os.path.join(build, 'lib', 'CMakeFiles', 'lib.dir', 'Unity')
        os.makedirs(src)
        os.makedirs(unity)
        for name, text in SOURCES.items():
            with open(os.path.join(src, name), 'w') as f:
                f.write(text)
        entries = []
        for n, batch in enumerate((['a.cpp', 'b.cpp'], ['c.cpp', 'd.cpp'], ['e.cpp', 'f.cpp'])):
            path = os.path.join(unity, f'unity_{n}_cxx.cxx')
            with open(path, 'w') as f:
                f.writelines(f'#include "{os.path.join(src, s)}"\n' for s in batch)
            command = (['c++', '-DQT_CORE_LIB', '-DQT_NO_DEBUG', f'-I{src}'] + [f'-isystem{d}' for d in qt]
                       + ['-O2', '-fPIC', '-std=c++20', '-o', f'lib.dir/Unity/unity_{n}_cxx.cxx.o', '-c', path])
            entries.append({'directory': build, 'arguments': command, 'file': path})
        with open(os.path.join(build, 'compile_commands.json'), 'w') as f:
            json.dump(entries, f)

        failures = []
        code, output = check(script, build)
        named = {line.strip() for line in output.splitlines() if line.startswith('  ')}
        expected = {os.path.relpath(os.path.join(src, s)) for s in ('b.cpp', 'd.cpp')}
        if code != 1 or not expected <= named or len(named & {os.path.relpath(os.path.join(src, s))
                                                              for s in SOURCES}) != 2:
            failures.append(f'the hidden includes: expected b.cpp and d.cpp alone to fail, got {code}:\n{output}')
        if 'sources compile without it' in output:
            failures.append(f'a precompiled header did not build:\n{output}')
        pchs = [p for p in os.listdir(os.path.join(build, 'check-includes')) if p.endswith('.pch')]
        if not pchs:
            failures.append('no source was compiled after a precompiled header')

        for name, text in MENDED.items():
            with open(os.path.join(src, name), 'w') as f:
                f.write(text)
        code, output = check(script, build)
        if code != 0 or 'All 6 sources' not in output:
            failures.append(f'the mended sources: expected a pass, got {code}:\n{output}')
    for failure in failures:
        print('FAIL: ' + failure)
    if not failures:
        print('passed: the hidden includes fail, the mended sources pass')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
