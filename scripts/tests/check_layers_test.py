#!/usr/bin/python3
"""The layering check on a small tree of the program's shape: what it lets through and what it stops."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check-layers.py")

# A tree whose includes all name their layer and run down or stay in their folder.
CLEAN = {
    "resources/abi/ResourceAbi.h": "",
    "framework/util/UtilManager.h": '#include "resources/abi/ResourceAbi.h"\n#include <QString>\n',
    "framework/util/UtilManager.cpp": '#include "framework/util/UtilManager.h"\n#include "common/DebugTrace.h"\n',
    "framework/camoption/CameraOptionInfo.h": "",
    "model/camdata/CameraDataInfo.h": '#include "framework/camoption/CameraOptionInfo.h"\n'
                                      '#include "model/alarms/AlarmScheduleInfo.h"\n',
    "model/camdata/CameraDataInfo.cpp": '#include "model/camdata/CameraDataInfo.h"\n#include "Local.h"\n',
    "model/camdata/Local.h": "",
    "model/alarms/AlarmScheduleInfo.h": "",
    "model/alarms/AlarmScheduleInfo.cpp": '#include "model/camdata/CameraDataInfo.h"\n',
    "analysis/roi/VantorROI.h": '#include "model/camdata/CameraDataInfo.h"\n',
    "alarms/CameraAlarmHost.cpp": '#include "model/alarms/AlarmScheduleInfo.h"\n#include "analysis/roi/VantorROI.h"\n',
    "screens/live/CameraViewDlg.h": '#include "alarms/CameraAlarmHost.h"\n#include "analysis/roi/VantorROI.h"\n',
    "alarms/CameraAlarmHost.h": "",
    "app/main.cpp": '#include "screens/live/CameraViewDlg.h"\n',
    # Tests may drive their module through the parts above it, and use their own folder's helpers.
    "model/camdata/tests/CameraDataInfoTest.cpp": '#include "screens/live/CameraViewDlg.h"\n#include "Rig.h"\n'
                                                  '#include "model/camdata/tests/Rig.h"\n',
    "model/camdata/tests/Rig.h": '#include "livekit/LiveRig.h"\n',
    "menutests/MenuTest.cpp": '#include "screens/live/CameraViewDlg.h"\n',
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
            ("model/camdata/CameraDataInfo.cpp",
             '#include "model/camdata/CameraDataInfo.h"\n#include "analysis/roi/VantorROI.h"\n',
             'model/camdata/CameraDataInfo.cpp:2: includes "analysis/roi/VantorROI.h": model/ sits below analysis/'),
            ("framework/util/UtilManager.h", '#include "screens/live/CameraViewDlg.h"\n',
             'framework/util/UtilManager.h:1: includes "screens/live/CameraViewDlg.h": framework/ sits below screens/'),
            ("analysis/roi/VantorROI.h", '#  include "alarms/CameraAlarmHost.h"\n',
             'analysis/roi/VantorROI.h:1: includes "alarms/CameraAlarmHost.h": analysis/ sits below alarms/'),
            # Upward by a bare name or by the module's old short path: neither says its layer.
            ("model/camdata/CameraDataInfo.cpp", '#include "CameraViewDlg.h"\n',
             'model/camdata/CameraDataInfo.cpp:1: bare name "CameraViewDlg.h" is not beside the file'),
            ("model/camdata/CameraDataInfo.cpp", '#include "live/CameraViewDlg.h"\n',
             'model/camdata/CameraDataInfo.cpp:1: "live/CameraViewDlg.h": include it by its path below the program'),
            ("model/camdata/CameraDataInfo.cpp", '#include "../../screens/live/CameraViewDlg.h"\n',
             'model/camdata/CameraDataInfo.cpp:1: "../../screens/live/CameraViewDlg.h": include it by its path'),
            ("model/camdata/CameraDataInfo.cpp", '#include "model/camdata/Gone.h"\n',
             'model/camdata/CameraDataInfo.cpp:1: "model/camdata/Gone.h" names no file of the program'),
            # A test reaching into another module's tests/ folder: shared rigs belong in tests/support/.
            ("menutests/MenuTest.cpp", '#include "model/camdata/tests/Rig.h"\n',
             'menutests/MenuTest.cpp:1: includes "model/camdata/tests/Rig.h", a test file of another module'),
            ("model/camdata/CameraDataInfo.cpp", '#include "model/camdata/tests/Rig.h"\n',
             'model/camdata/CameraDataInfo.cpp:1: includes "model/camdata/tests/Rig.h", a test file'),
        ]
        for rel, text, fault in cases:
            with self.subTest(rel=rel):
                code, out = self.run_on({**CLEAN, rel: text})
                self.assertEqual(code, 1)
                self.assertEqual(len(out.splitlines()), 1, out)
                self.assertTrue(out.startswith(fault), out)

    def test_a_folder_in_no_layer_fails(self):
        code, out = self.run_on({**CLEAN, "gadgets/Gadget.cpp": ""})
        self.assertEqual(code, 1)
        self.assertIn("gadgets/Gadget.cpp: folder 'gadgets' is in no layer", out)


if __name__ == "__main__":
    unittest.main()
