#!/usr/bin/python3
"""clang's thread-safety analysis over the sources that use annotated locks.

usage: check-thread-safety.py BUILD [FILE...]

BUILD is a build tree configured with clang and a compile database (build/tidy, as scripts/run-tidy.sh
makes it). Without files, checks every source of the database that includes common/ThreadSafety.h
directly or through a header of the tree that does. Each is compiled with -fsyntax-only
-Wthread-safety -Werror=thread-safety; exits 1 on any finding.
"""

import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
FLAGS = ["-fsyntax-only", "-Wthread-safety", "-Werror=thread-safety", "-Wno-unknown-warning-option"]


def annotated_sources(root, sources):
    """The sources whose includes reach common/ThreadSafety.h (headers resolved by file name)."""
    headers = {}
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith("build") and d != ".git"]
        for name in files:
            if name.endswith(".h"):
                headers.setdefault(name, []).append(os.path.join(folder, name))
    reaches = {}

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
        for inc in INCLUDE.findall(text):
            if inc.endswith("common/ThreadSafety.h"):
                found = True
                break
            for h in headers.get(os.path.basename(inc), []):
                if h.endswith("/" + inc) or os.path.dirname(h) == os.path.dirname(path):
                    if reach(h, seen):
                        found = True
                        break
            if found:
                break
        reaches[path] = found
        return found

    return [s for s in sources if reach(s, set())]


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = argv[1]
    root = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    db = json.load(open(os.path.join(build, "compile_commands.json")))
    commands = {}
    for entry in db:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        args = entry.get("arguments") or shlex.split(entry["command"])
        commands.setdefault(path, (entry["directory"], args))
    if len(argv) > 2:
        files = [os.path.realpath(f) for f in argv[2:]]
    else:
        files = annotated_sources(root, sorted(p for p in commands if p.startswith(root + "/") and p.endswith(".cpp")))
    files = [f for f in files if f in commands]
    if not files:
        print("thread-safety: nothing to check")
        return 0

    def run(path):
        directory, args = commands[path]
        # The file's own command without its output and with only the analysis' findings as errors.
        out = []
        skip = False
        for a in args:
            if skip:
                skip = False
            elif a == "-o":
                skip = True
            elif a not in ("-c", "-Werror"):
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
