#!/usr/bin/env python3
"""Fails when a source of the project does not compile on its own.

The presets compile each target's sources in batches (unity builds), so a
source that uses a name only another source of its batch includes builds
there, and fails in a build without batches (a plain cmake, an IDE, a code
checker, a packager) or as soon as a new file reshuffles the batches. This
check compiles every source of every batch alone, syntax only, with the flags
of its batch from the build's compile_commands.json (the build must be done:
generated headers are read from it), several at once. The first source of a
batch is left out: the build itself compiled it with nothing before it.

Most of a source's time alone goes to the same large library headers (the
test framework, Qt's widget, object and string headers). With clang, each
source is compiled after a precompiled header of those of them that the source
itself includes, directly or through the headers it includes (its dependency
list, from the preprocessor, says which): the header gives the source nothing
it would not have alone. What it does not tell is a name used before the
source's own include of the library header that declares it; the build alone
would fail there, this check does not. The precompiled headers hold only
library headers, so every header of the project is read as the source reads it.
Without clang every source is compiled as its batch's compiler does, plain.

Usage: check-includes.py BUILD_DIR [JOBS]   (JOBS: default, every processor)
"""
import collections
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# Flags that name the output or a dependency file: a syntax-only run writes none.
FLAGS_WITH_VALUE = {'-o', '-MF', '-MT', '-MQ'}
FLAGS_ALONE = {'-c', '-MD', '-MMD', '-Winvalid-pch'}
# GCC's own warnings, which clang does not know.
GCC_ONLY = {'-Wno-subobject-linkage'}
# The library headers worth a precompiled header, by how their paths end, in
# the order the header includes them.
HEAVY = ('gtest/gtest.h', 'gmock/gmock.h', 'QtWidgets/qwidget.h', 'QtCore/qobject.h', 'QtCore/qstring.h')
# The flags a precompiled header must share with the source it serves (clang
# refuses it where the optimisation, the code model or the visibility
# differ); the -D flags are those every such source has.
SHARED = re.compile(r'^(-O.*|-f.*|-m.*|-std=.*)$')


def batch_sources(path):
    """The sources a batch file includes, in its order."""
    with open(path, encoding='utf-8', errors='replace') as f:
        return [m.group(1) for m in map(INCLUDE.match, f) if m]


def command_for(entry, source, compiler=None):
    """The batch's compile command for `source` alone, without its output
    flags, the source last; `compiler` in place of the batch's."""
    args = entry['arguments'] if 'arguments' in entry else shlex.split(entry['command'])
    out = []
    skip = False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in FLAGS_WITH_VALUE:
            skip = True
            continue
        if arg in FLAGS_ALONE or arg == entry['file'] or os.path.abspath(
                os.path.join(entry['directory'], arg)) == entry['file']:
            continue
        out.append(arg)
    if compiler:
        out = [compiler] + [a for a in out[1:] if a not in GCC_ONLY]
    return out + [source]


def run(command, directory):
    done = subprocess.run(command, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, errors='replace')
    return done.returncode, done.stdout


def dependencies(directory, command):
    """The files the source reads alone, from the preprocessor."""
    code, output = run(command[:-1] + ['-M', command[-1]], directory)
    if code != 0:
        return set()
    return {os.path.normpath(f) for f in output.replace('\\\n', ' ').split()[1:]}


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count() or 1
    database = os.path.join(build, 'compile_commands.json')
    try:
        with open(database, encoding='utf-8') as f:
            entries = json.load(f)
    except OSError as e:
        print(f'check-includes: {database}: {e.strerror} (CMAKE_EXPORT_COMPILE_COMMANDS, and a build done?)',
              file=sys.stderr)
        return 2
    clang = shutil.which('clang++') and shutil.which('clang')
    # Each source once, with the flags of the first batch that holds it. The
    # first source of a batch follows nothing: the build compiled it alone.
    commands = {}
    alone = set()
    for entry in entries:
        if '/Unity/unity_' not in entry['file']:
            continue  # compiled alone already (or generated)
        sources = batch_sources(entry['file'])
        alone.update(sources[:1])
        for source in sources[1:]:
            if source not in commands:
                compiler = None
                if clang:
                    compiler = 'clang' if source.endswith('.c') else 'clang++'
                commands[source] = (entry['directory'], command_for(entry, source, compiler))
    for source in alone:
        commands.pop(source, None)
    if not commands:
        print(f'check-includes: no batch in {database}: nothing to check', file=sys.stderr)
        return 2

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        if clang:
            precompile(build, commands, pool)
        failed = []
        checks = {s: pool.submit(run, c + ['-fsyntax-only'], d) for s, (d, c) in sorted(commands.items())}
        for source, check in checks.items():
            code, output = check.result()
            if code != 0:
                failed.append(source)
                sys.stdout.write(output)
    if failed:
        print(f'{len(failed)} of {len(commands)} sources do not compile on their own '
              '(each must include what it uses):')
        for source in failed:
            print('  ' + os.path.relpath(source))
        return 1
    print(f'All {len(commands) + len(alone)} sources of the batches compile on their own.')
    return 0


def precompile(build, commands, pool):
    """Gives each C++ source that includes some of the heavy library headers a
    precompiled header of just those, shared by the sources of the same flags
    that include the same of them (the commands are changed in place). A header
    that does not build is left out: its sources compile plain."""
    cxx = {s: dc for s, dc in commands.items() if not s.endswith('.c')}
    deps = {s: pool.submit(dependencies, d, c) for s, (d, c) in cxx.items()}
    groups = collections.defaultdict(list)
    for source, future in deps.items():
        files = future.result()
        base = tuple(h for h in HEAVY if any(f.endswith('/' + h) for f in files))
        if not base:
            continue
        paths = tuple(next(f for f in sorted(files) if f.endswith('/' + h)) for h in base)
        directory, command = cxx[source]
        groups[(tuple(a for a in command if SHARED.match(a)), paths)].append(source)
    folder = os.path.join(build, 'check-includes')
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    built = []
    for n, ((_, paths), sources) in enumerate(sorted(groups.items())):
        header = os.path.join(folder, f'base{n}.h')
        with open(header, 'w', encoding='utf-8') as f:
            f.writelines(f'#include "{p}"\n' for p in paths)
        directory, command = cxx[sources[0]]
        defines = set.intersection(*({a for a in cxx[s][1] if a.startswith('-D')} for s in sources))
        flags = [a for a in command[:-1] if not a.startswith('-D')] + sorted(defines)
        built.append((header + '.pch', paths, sources,
                      pool.submit(run, flags + ['-fpch-instantiate-templates', '-x', 'c++-header', header,
                                                '-o', header + '.pch'], directory)))
    for pch, paths, sources, future in built:
        code, output = future.result()
        if code != 0:
            print(f'check-includes: a precompiled header of {", ".join(paths)} did not build; '
                  f'{len(sources)} sources compile without it:\n{output}', file=sys.stderr)
            continue
        for source in sources:
            directory, command = commands[source]
            commands[source] = (directory, command[:1] + ['-include-pch', pch] + command[1:])


if __name__ == '__main__':
    sys.exit(main())
