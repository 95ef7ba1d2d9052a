#!/usr/bin/python3
"""The layering check on a small tree of the program's shape: what it lets through and what it stops."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check-layers.py")

# A tree whose includes all run down or stay in their folder.
CLEAN = {
    "resources/include/mirelux_resources/ResourceAbi.h": "",
    "framework/util/UtilManager.h": '#include "mirelux_resources/ResourceAbi.h"\n#include <QString>\n',
    "framework/util/UtilManager.cpp": '#include "util/UtilManager.h"\n#include "common/DebugTrace.h"\n',
    "framework/camoption/CameraOptionInfo.h": "",
    "model/camdata/CameraDataInfo.h": '#include "camoption/CameraOptionInfo.h"\n#include "alarms/AlarmScheduleInfo.h"\n',
    "model/camdata/CameraDataInfo.cpp": '#include "camdata/CameraDataInfo.h"\n#include "Local.h"\n',
    "model/camdata/Local.h": "",
    "model/alarms/AlarmScheduleInfo.h": "",
    "model/alarms/AlarmScheduleInfo.cpp": '#include "camdata/CameraDataInfo.h"\n',
    "analysis/roi/VantorROI.h": '#include "camdata/CameraDataInfo.h"\n',
    "alarms/CameraAlarmHost.cpp": '#include "alarms/AlarmScheduleInfo.h"\n#include "roi/VantorROI.h"\n',
    "screens/live/CameraViewDlg.h": '#include "alarms/CameraAlarmHost.h"\n#include "roi/VantorROI.h"\n',
    "alarms/CameraAlarmHost.h": "",
    "app/main.cpp": '#include "live/CameraViewDlg.h"\n',
    # Tests may drive their module through the parts above it.
    "model/camdata/tests/CameraDataInfoTest.cpp": '#include "live/CameraViewDlg.h"\n',
    "menutests/MenuTest.cpp": '#include "live/CameraViewDlg.h"\n',
}


class CheckLayersTest(unittest.TestCase):
    def run_on(self, files):
        with tempfile.TemporaryDirectory() as root:
            for rel, text in files.items():
                path = os.path.join(root, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
            done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True, check=False)
            return done.returncode, done.stdout.replace(root + "/", "")

    def test_includes_down_the_layers_pass(self):
        code, out = self.run_on(CLEAN)
        self.assertEqual(out, "")
        self.assertEqual(code, 0)

    def test_an_include_of_a_higher_folder_is_named_with_its_file_and_line(self):
        cases = [
            # (file, its new text, the start of the one fault)
            ("model/camdata/CameraDataInfo.cpp", '#include "camdata/CameraDataInfo.h"\n#include "roi/VantorROI.h"\n',
             'model/camdata/CameraDataInfo.cpp:2: includes "roi/VantorROI.h" (analysis/roi/VantorROI.h)'),
            ("framework/util/UtilManager.h", '#include "live/CameraViewDlg.h"\n',
             'framework/util/UtilManager.h:1: includes "live/CameraViewDlg.h" (screens/live/CameraViewDlg.h)'),
            ("analysis/roi/VantorROI.h", '#  include "alarms/CameraAlarmHost.h"\n',
             'analysis/roi/VantorROI.h:1: includes "alarms/CameraAlarmHost.h" (alarms/CameraAlarmHost.h)'),
        ]
        for rel, text, fault in cases:
            with self.subTest(rel=rel):
                code, out = self.run_on({**CLEAN, rel: text})
                self.assertEqual(code, 1)
                self.assertEqual(len(out.splitlines()), 1, out)
                self.assertTrue(out.startswith(fault), out)

    def test_a_folder_in_no_layer_and_a_name_of_two_folders_fail(self):
        code, out = self.run_on({**CLEAN, "gadgets/Gadget.cpp": ""})
        self.assertEqual(code, 1)
        self.assertIn("gadgets/Gadget.cpp: folder 'gadgets' is in no layer", out)
        code, out = self.run_on({**CLEAN, "screens/alarms/AlarmScheduleInfo.h": ""})
        self.assertEqual(code, 1)
        self.assertIn('"alarms/AlarmScheduleInfo.h" names headers of several folders', out)


if __name__ == "__main__":
    unittest.main()
