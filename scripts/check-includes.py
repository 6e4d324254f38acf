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

Usage: check-includes.py BUILD_DIR [JOBS]   (JOBS: default, every processor)
"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# Flags that name the output or a dependency file: a syntax-only run writes none.
FLAGS_WITH_VALUE = {'-o', '-MF', '-MT', '-MQ'}
FLAGS_ALONE = {'-c', '-MD', '-MMD', '-Winvalid-pch'}


def batch_sources(path):
    """The sources a batch file includes, in its order."""
    with open(path, encoding='utf-8', errors='replace') as f:
        return [m.group(1) for m in map(INCLUDE.match, f) if m]


def command_for(entry, source):
    """The batch's compile command for `source` alone, syntax only."""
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
    return out + ['-fsyntax-only', source]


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
                commands[source] = (entry['directory'], command_for(entry, source))
    for source in alone:
        commands.pop(source, None)
    if not commands:
        print(f'check-includes: no batch in {database}: nothing to check', file=sys.stderr)
        return 2

    def compile_alone(item):
        source, (directory, command) = item
        done = subprocess.run(command, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, errors='replace')
        return source, done.returncode, done.stdout

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for source, code, output in pool.map(compile_alone, sorted(commands.items())):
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


if __name__ == '__main__':
    sys.exit(main())
