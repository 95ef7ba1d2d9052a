#!/usr/bin/python3
"""Mirelux's folders are its layers: a file includes headers of its own folder and of the folders below it.

usage: check-layers.py [ROOT]      ROOT defaults to apps/mirelux of this tree

An include is resolved the way the build resolves it: a module's headers are included as
"<module>/<Header>.h" from the folder above the module, so the include names the header whose path ends
with it; a bare name is a private header beside the including file. Includes that name no file under ROOT
(Qt, the standard library, common/, platform/, the libraries) are outside the layers and not checked.
Tests are not checked: a test may drive its module through the parts of the program above it.
Prints each upward include as FILE:LINE and exits 1 when there is one.
"""

import os
import re
import sys

# The folders of ROOT from the bottom up.
LAYERS = ["resources", "framework", "model", "analysis", "alarms", "screens", "app"]
# Folders of tests alone.
TEST_FOLDERS = {"menutests"}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def is_test(rel):
    parts = rel.split("/")
    return parts[0] in TEST_FOLDERS or "tests" in parts[:-1]


def sources(root):
    found = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                found.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return found


def check(root):
    """The faults as lines of text; none when every include runs down or stays in its folder."""
    files = sources(root)
    known = set(files)
    # "<module>/<Header>.h" -> the files whose path ends with it, headers of tests left out.
    by_suffix = {}
    for rel in files:
        if is_test(rel):
            continue
        parts = rel.split("/")
        for i in range(len(parts)):
            by_suffix.setdefault("/".join(parts[i:]), []).append(rel)
    faults = []
    for rel in files:
        if is_test(rel):
            continue
        layer = rel.split("/")[0]
        if layer not in LAYERS:
            faults.append(f"{root}/{rel}: folder '{layer}' is in no layer (scripts/check-layers.py, LAYERS)")
            continue
        allowed = LAYERS[: LAYERS.index(layer) + 1]
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                name = m.group(1)
                beside = os.path.normpath(os.path.join(os.path.dirname(rel), name)).replace(os.sep, "/")
                if "/" not in name:
                    continue  # a private header beside the file (the include convention)
                if beside in known:
                    continue  # a relative path
                targets = by_suffix.get(name, [])
                if not targets:
                    continue  # not a header of ROOT
                if len({t.split("/")[0] for t in targets}) > 1:
                    faults.append(f"{root}/{rel}:{number}: \"{name}\" names headers of several folders: "
                                  + ", ".join(sorted(targets)))
                    continue
                target = targets[0]
                if target.split("/")[0] not in allowed:
                    faults.append(f"{root}/{rel}:{number}: includes \"{name}\" ({target}): {layer}/ sits below "
                                  f"{target.split('/')[0]}/ and may include only {', '.join(allowed)}")
    return faults


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    root = argv[1] if len(argv) > 1 else os.path.join(here, "..", "apps", "mirelux")
    root = os.path.normpath(root)
    if not os.path.isdir(root):
        print(f"check-layers: no folder {root}", file=sys.stderr)
        return 2
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-layers: {len(faults)} include(s) against the layers ({' < '.join(LAYERS)})", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
