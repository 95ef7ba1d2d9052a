#!/usr/bin/python3
"""Mirelux's folders are its layers: a file includes headers of its own folder and of the folders below it.

usage: check-layers.py [ROOT]      ROOT defaults to apps/mirelux of this tree

Mirelux's headers are included by their path below ROOT, so an include's first folder names the layer it
reaches ("model/camdata/CameraDataInfo.h" is the model layer). A bare name is a private header beside the
including file. Includes that name no file under ROOT (Qt, the standard library, common/, platform/, the
libraries) are outside the layers and not checked. Tests are not checked for direction: a test may drive its
module through the parts of the program above it; but every file, tests included, names a header of ROOT by
its path below ROOT, and no test includes another module's tests/ folder (shared rigs live in tests/support/).
Prints each fault as FILE:LINE and exits 1 when there is one.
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


def test_folder(rel):
    """The module folder whose tests/ holds the file ("analysis/roi" for analysis/roi/tests/X.h), or None."""
    parts = rel.split("/")
    if "tests" not in parts[:-1]:
        return None
    return "/".join(parts[: parts.index("tests")])


def sources(root):
    found = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                found.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return found


def check(root):
    """The faults as lines of text; none when every include names its layer and runs down or stays."""
    files = sources(root)
    known = set(files)
    by_name = {}
    for rel in files:
        by_name.setdefault(rel.split("/")[-1], []).append(rel)
    faults = []
    for rel in files:
        test = is_test(rel)
        layer = rel.split("/")[0]
        if not test and layer not in LAYERS:
            faults.append(f"{root}/{rel}: folder '{layer}' is in no layer (scripts/check-layers.py, LAYERS)")
            continue
        allowed = LAYERS[: LAYERS.index(layer) + 1] if layer in LAYERS else LAYERS
        here = os.path.dirname(rel)
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                name = m.group(1)
                where = f"{root}/{rel}:{number}"
                if "/" not in name:
                    if (f"{here}/{name}" if here else name) in known:
                        continue  # a private header beside the file
                    elsewhere = sorted(by_name.get(name, []))
                    if elsewhere:
                        faults.append(f"{where}: bare name \"{name}\" is not beside the file: include it by its "
                                      f"path ({', '.join(elsewhere)})")
                    continue
                if name.startswith("."):
                    target = os.path.normpath(os.path.join(here, name)).replace(os.sep, "/")
                    if target in known:
                        faults.append(f"{where}: \"{name}\": include it by its path below the program ({target})")
                    continue
                first = name.split("/")[0]
                if first in LAYERS or first in TEST_FOLDERS:
                    if name not in known:
                        faults.append(f"{where}: \"{name}\" names no file of the program")
                        continue
                    if test:
                        owner = test_folder(name)
                        if owner is not None and owner != test_folder(rel):
                            faults.append(f"{where}: includes \"{name}\", a test file of another module: shared "
                                          "rigs live in tests/support/")
                        continue
                    if is_test(name):
                        faults.append(f"{where}: includes \"{name}\", a test file")
                    elif first not in allowed:
                        faults.append(f"{where}: includes \"{name}\": {layer}/ sits below {first}/ and may include "
                                      f"only {', '.join(allowed)}")
                    continue
                # Not a layer's path: a header of ROOT named by a shorter path is a fault (the build would not
                # find it), anything else lies outside the program.
                suffix = [t for t in files if t.endswith("/" + name)]
                if suffix:
                    faults.append(f"{where}: \"{name}\": include it by its path below the program "
                                  f"({', '.join(sorted(suffix))})")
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
