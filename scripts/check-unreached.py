#!/usr/bin/env python3
"""Which of the project's functions the client program never reaches.

The default build compiles every function into a section of its own and links
`wardwell` with section garbage collection and a link map: a function whose
section the linker dropped is one that nothing reachable from main() calls.
Each such function must be named in the allow list with the reason the
program does without it (an accessor that only tests use, an operation that
nothing in the design calls); a dropped function that is not there fails the
check, and so does a listed one that the program reaches now (its line is
stale).

    check-unreached.py MAP BINARY ALLOWED        check (exit 1 on a difference)
    check-unreached.py MAP BINARY ALLOWED --update
                                                  rewrite ALLOWED: reasons kept,
                                                  new entries marked "?"
Allow list lines: `library<TAB>function<TAB>reason`; `#` starts a comment.
"""

import re
import subprocess
import sys
from pathlib import Path

# Libraries of the project that the program links (static archives).
PROJECT_LIBRARY = re.compile(r"(?:^|/)lib(appcore|common|common_ui|events|kelmc|netmgr|platform_[a-z_]+|"
                             r"registration|setup|smtpmail|view|widgets)\.a\(")
# Names that are the compiler's or the libraries', not ours.
FOREIGN = re.compile(r"^(std::|void std::|Q[A-Z]|QtPrivate|qRegister|int qRegister|decltype|operator|__)|~|"
                     r"^(?:.*::)?(?:staticMetaObject|metaObject|qt_metacall|qt_metacast|qt_static_metacall)$")


def discarded_sections(map_text):
    """(library, mangled symbol) of every dropped .text section of a project library."""
    start = map_text.find("Discarded input sections")
    end = map_text.find("Memory Configuration", start)
    if start < 0:
        raise SystemExit("no discarded sections in the link map: was it linked with --gc-sections?")
    lines = map_text[start:end if end > 0 else None].splitlines()
    result = set()
    pending = None
    for line in lines:
        m = re.match(r"^ (\.text\.\S+)(.*)$", line)
        if m:
            pending = m.group(1)
            rest = m.group(2).strip()
            if not rest:
                continue  # the file is on the next line
            line = rest
        elif pending is None:
            continue
        fields = line.split()
        if not fields:
            continue
        source = fields[-1]
        lib = PROJECT_LIBRARY.search(source)
        if lib and not pending.startswith((".text.unlikely.", ".text.startup.", ".text.exit.", ".text.hot.")):
            result.add((lib.group(1), pending[len(".text."):]))
        pending = None
    return result


def demangle(names):
    if not names:
        return []
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True, check=True).stdout
    return out.splitlines()


def function_name(demangled):
    """The qualified name without its parameter list and qualifiers."""
    depth = 0
    for i, ch in enumerate(demangled):
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth -= 1
        elif ch == "(" and depth == 0 and i > 0:
            return demangled[:i]
    return demangled


def kept_functions(binary):
    """Names of the functions the program holds (a dropped copy of an inline one is no loss)."""
    out = subprocess.run(["nm", "-C", "--defined-only", binary], capture_output=True, text=True, check=True).stdout
    kept = set()
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in ("T", "t", "W", "w"):
            kept.add(function_name(parts[2]))
    return kept


def weak_symbols(map_text, build_dir):
    """Mangled names the project's archives define weak: inline functions of headers,
    emitted wherever they are used and dropped where every use was inlined."""
    archives = set(re.findall(r"(\S+/lib(?:appcore|common|common_ui|events|kelmc|netmgr|platform_[a-z_]+|"
                              r"registration|setup|view|widgets)\.a)\(", map_text))
    weak = set()
    for archive in archives:
        out = subprocess.run(["nm", "--defined-only", str(Path(build_dir) / archive)], capture_output=True,
                             text=True).stdout
        for line in out.splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[1] in ("W", "V"):
                weak.add(parts[2])
    return weak


def unreached(map_path, binary):
    map_text = Path(map_path).read_text(errors="replace")
    weak = weak_symbols(map_text, Path(map_path).parent)
    sections = sorted(s for s in discarded_sections(map_text) if s[1] not in weak)
    names = demangle([symbol for _, symbol in sections])
    kept = kept_functions(binary)
    result = set()
    for (lib, _), name in zip(sections, names):
        name = function_name(name)
        if not name or FOREIGN.search(name) or name in kept:
            continue
        result.add((lib, name))
    return result


def read_allowed(path):
    allowed = {}
    if not Path(path).exists():
        return allowed
    for line in Path(path).read_text().splitlines():
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) < 2:
            continue
        allowed[(fields[0], fields[1])] = fields[2] if len(fields) > 2 else ""
    return allowed


def main(argv):
    if len(argv) < 4:
        print(__doc__)
        return 2
    map_path, binary, allowed_path = argv[1:4]
    found = unreached(map_path, binary)
    allowed = read_allowed(allowed_path)
    if "--update" in argv:
        header = [line for line in Path(allowed_path).read_text().splitlines() if line.startswith("#")] \
            if Path(allowed_path).exists() else []
        rows = [f"{lib}\t{name}\t{allowed.get((lib, name), '?')}" for lib, name in sorted(found)]
        Path(allowed_path).write_text("\n".join(header + rows) + "\n")
        print(f"{len(rows)} entries written to {allowed_path}")
        return 0
    missing = sorted(found - set(allowed))
    stale = sorted(set(allowed) - found)
    unexplained = sorted(k for k in found & set(allowed) if allowed[k].strip() in ("", "?"))
    for lib, name in missing:
        print(f"dropped by the linker, not in the list: {lib}\t{name}")
    for lib, name in stale:
        print(f"in the list, but the program reaches it now: {lib}\t{name}")
    for lib, name in unexplained:
        print(f"in the list without a reason: {lib}\t{name}")
    if missing or stale or unexplained:
        print(f"\nEvery function the program does not reach is wired, or named in {allowed_path} with its reason.")
        return 1
    print(f"{len(found)} functions the program does not reach, each with its reason")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
