#!/usr/bin/python3
"""clang's thread-safety analysis over the sources that use annotated locks.

usage: check-thread-safety.py BUILD [FILE...]
       check-thread-safety.py BUILD --replace FILE COPY

BUILD is a build tree configured with clang, a compile database and unity builds off (build/tidy, as
scripts/configure-tidy.sh makes it). Without files, checks every source of the database that includes
the lock annotations (common/ThreadSafety.h, platform/sys/ThreadSafety.h) directly or through a header
of the tree that does, but for the test programs' own sources (a tests/ folder): they read guarded
state directly to check it, with no other thread running; named, they are checked too. Each is compiled with -fsyntax-only -Wthread-safety -Werror=thread-safety;
exits 1 on any finding. --replace checks COPY with FILE's own command (FILE's folder first for its
includes): how the script's tests check that a lock taken away from a real source is refused.

It fails rather than check less than it was asked: a named source missing from the database, a
database that leaves out annotated sources of the tree (found on disk, not in the database), a check of
no file at all and a build with unity builds on (whose database names batches, not sources) are errors.
"""

import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# Both spellings: a tree header included as <common/ThreadSafety.h> reaches the annotations as surely as
# one in quotes.
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)
ANNOTATIONS = ("common/ThreadSafety.h", "platform/sys/ThreadSafety.h")
FLAGS = ["-fsyntax-only", "-Wthread-safety", "-Werror=thread-safety", "-Wno-unknown-warning-option"]
UNITY_SOURCE = re.compile(r"(^|/)unity_[0-9]+_cxx\.cxx$")


def fail(text):
    print(f"thread-safety: {text}", file=sys.stderr)
    return 1


def annotated_sources(root, sources):
    """The sources whose includes, in quotes or angle brackets, reach the annotations."""
    headers = {}
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith("build") and d != ".git"]
        for name in files:
            if name.endswith(".h"):
                headers.setdefault(name, []).append(os.path.join(folder, name))
    reaches = {}

    def resolve(path, quote, inc):
        """The tree's headers an include may name: beside the includer (quotes only), else any header
        whose path ends with the include's."""
        if quote == '"':
            beside = os.path.normpath(os.path.join(os.path.dirname(path), inc))
            if os.path.isfile(beside):
                return [beside]
        tail = "/" + os.path.normpath(inc).lstrip("./")
        return [h for h in headers.get(os.path.basename(inc), []) if h.endswith(tail)]

    def reach(path, seen):
        if path in reaches:
            return reaches[path]
        if path in seen:
            return False
        seen.add(path)
        try:
            text = open(path, encoding="utf-8", errors="replace").read()
        except OSError:
            return False
        found = False
        for quote, inc in INCLUDE.findall(text):
            if os.path.normpath(inc).endswith(ANNOTATIONS):
                found = True
                break
            for h in resolve(path, quote, inc):
                if h.endswith(ANNOTATIONS) or reach(h, seen):
                    found = True
                    break
            if found:
                break
        reaches[path] = found
        return found

    return [s for s in sources if reach(s, set())]


def tree_sources(root):
    """Every .cpp of the tree on disk, but for build trees and the test programs' own sources."""
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith("build") and d != ".git"]
        for name in files:
            path = os.path.join(folder, name)
            if name.endswith(".cpp") and "/tests/" not in path[len(root) :]:
                found.append(path)
    return sorted(found)


def unity_build(build, paths):
    """Why the build's database names unity batches instead of its sources, or None."""
    try:
        cache = open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8", errors="replace").read()
    except OSError:
        cache = ""
    for option in ("CMAKE_UNITY_BUILD", "QV_UNITY"):
        m = re.search(rf"^{option}:[A-Z]*=(.*)$", cache, re.M)
        if m and m.group(1).strip().upper() in ("ON", "1", "TRUE", "YES", "Y"):
            return f"{option} is on in {build}"
    batches = [p for p in paths if UNITY_SOURCE.search(p)]
    if batches:
        return f"the compile database names {len(batches)} unity batches ({batches[0]})"
    return None


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = argv[1]
    # TSA_ROOT: another tree to look for sources in (the script's own tests give it a small one).
    root = os.path.realpath(
        os.environ.get("TSA_ROOT") or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    )
    try:
        db = json.load(open(os.path.join(build, "compile_commands.json")))
    except (OSError, ValueError) as e:
        return fail(f"no compile database in {build} ({e}); run scripts/configure-tidy.sh")
    commands = {}
    for entry in db:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        args = entry.get("arguments") or shlex.split(entry["command"])
        commands.setdefault(path, (entry["directory"], args))
    why = unity_build(build, list(commands))
    if why:
        return fail(f"{why}: the analysis would see batches, not sources; configure with -DQV_UNITY=OFF")

    replace = {}
    if len(argv) > 2 and argv[2] == "--replace":
        if len(argv) != 5:
            print(__doc__, file=sys.stderr)
            return 2
        original = os.path.realpath(argv[3])
        replace[original] = os.path.realpath(argv[4])
        files = [original]
    elif len(argv) > 2:
        files = [os.path.realpath(f) for f in argv[2:]]
    else:
        # The tree's own sources, found on disk rather than in the database, so that a database that
        # leaves some out is refused instead of checking less.
        files = annotated_sources(root, tree_sources(root))
        left_out = [f for f in files if f not in commands]
        if len(left_out) == len(files):
            return fail(f"nothing to check in {build}")
        if left_out:
            for f in left_out:
                fail(f"{f} reaches the lock annotations but is not in {build}/compile_commands.json")
            return fail(f"the database leaves out {len(left_out)} of the {len(files)} annotated sources")
    missing = [f for f in files if f not in commands]
    if missing:
        for f in missing:
            fail(f"{f} is not in {build}/compile_commands.json")
        return 1
    if not files:
        return fail(f"nothing to check in {build}")

    def run(path):
        directory, args = commands[path]
        copy = replace.get(path)
        # The file's own command without its output and with only the analysis' findings as errors.
        out = []
        skip = False
        for a in args:
            if skip:
                skip = False
            elif a == "-o":
                skip = True
            elif a in ("-c", "-Werror"):
                continue
            elif copy and os.path.realpath(os.path.join(directory, a)) == path:
                out += ["-iquote", os.path.dirname(path), copy]
            else:
                out.append(a)
        done = subprocess.run(out + FLAGS, cwd=directory, capture_output=True, text=True, check=False)
        return path, done.returncode, done.stderr

    jobs = int(os.environ.get("TSA_JOBS", os.cpu_count() or 2))
    failed = 0
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, code, err in pool.map(run, files):
            if code != 0:
                failed += 1
                sys.stderr.write(err)
    print(f"thread-safety: {len(files)} files, {failed} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
