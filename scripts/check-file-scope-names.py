#!/usr/bin/env python3
"""Fails when two sources of one folder define the same file-scope name.

The presets compile each library's and test program's sources in batches
(unity builds): every source of a batch shares one anonymous namespace, so a
helper, constant or type that two files of a folder each define for
themselves stops the build as soon as both land in the same batch. Which files
share a batch changes whenever a file is added, so this check looks at every
pair of files of a folder, not at today's batches.

Usage: check-file-scope-names.py [ROOT]   (ROOT: the repository, default .)
Folders whose sources each build a program of their own are left out.
"""
import collections
import os
import re
import sys

# Folders where every source is a separate program.
SEPARATE_PROGRAMS = {'fuzz', 'tools'}
SKIPPED_DIRS = {'build', '.git', '.ci'}
# Subfolders whose sources build with their parent's target, so share its batches.
JOINED = {
    os.path.join('view', 'writes'): 'view',
    os.path.join('tests', 'view', 'writes'): os.path.join('tests', 'view'),
}

KEYWORDS = {
    'if', 'for', 'while', 'switch', 'return', 'else', 'do', 'case', 'default', 'using', 'namespace',
    'template', 'class', 'struct', 'enum', 'typedef', 'public', 'private', 'protected', 'static_assert',
    'TEST', 'TEST_F', 'TEST_P', 'INSTANTIATE_TEST_SUITE_P', 'TYPED_TEST', 'Q_LOGGING_CATEGORY',
    'Q_DECLARE_METATYPE', 'Q_OBJECT', 'MOCK_METHOD', 'BENCHMARK', 'BENCHMARK_MAIN',
}
FUNCTION = re.compile(r'^(?:static\s+|inline\s+|constexpr\s+)*[\w:<>,\*&\s]+?[\s\*&](\w+)\s*\(')
VARIABLE = re.compile(r'^(?:static\s+|inline\s+)*(?:constexpr|const)\s[^=({;]*?\b(\w+)\s*(?:\[[^\]]*\])?\s*(?:=|\{|;)')
TYPE = re.compile(r'^(?:class|struct|enum class|enum|union)\s+(\w+)\b(?!;)')
ALIAS = re.compile(r'^using\s+(\w+)\s*=')


def file_scope_names(path):
    """Names defined at the top level of an anonymous namespace, or static."""
    names = set()
    anonymous = 0
    with open(path, encoding='utf-8', errors='replace') as f:
        for line in f:
            line = line.rstrip('\n')
            if re.match(r'^namespace\s*\{', line):
                anonymous += 1
                continue
            if anonymous and re.match(r'^\}\s*//\s*namespace\s*$', line):
                anonymous -= 1
                continue
            if not line or line[0] in ' \t}#/':
                continue
            if not (anonymous or line.startswith('static ')):
                continue
            m = TYPE.match(line) or ALIAS.match(line) or VARIABLE.match(line)
            name = m.group(1) if m else None
            if not name:
                m = FUNCTION.match(line)
                if m and '::' not in line.split('(')[0].split()[-1]:
                    name = m.group(1)
            if name and name not in KEYWORDS:
                names.add(name)
    return names


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else '.')
    clashes = 0
    groups = collections.defaultdict(lambda: collections.defaultdict(list))
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS)
        relative = os.path.relpath(folder, root)
        if relative.split(os.sep)[0] in SEPARATE_PROGRAMS:
            continue
        group = JOINED.get(relative, relative)
        for name in sorted(f for f in files if f.endswith('.cpp')):
            shown = name if group == relative else os.path.join(os.path.relpath(relative, group), name)
            for symbol in file_scope_names(os.path.join(folder, name)):
                groups[group][symbol].append(shown)
    for group, owners in sorted(groups.items()):
        for symbol, sources in sorted(owners.items()):
            if len(sources) > 1:
                clashes += 1
                print(f'{group}: "{symbol}" is defined at file scope in {", ".join(sources)}')
    if clashes:
        print(f'{clashes} file-scope names are defined more than once in a folder: rename them, or move a '
              'shared helper into a header of the folder.')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
