#!/usr/bin/env python3
"""The layer check on small source trees: each case adds one file with one
include (inside the conditional it names, if any) to a tree of empty headers
and says whether the check must fail."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_layers.py")

HEADERS = [
    "platform/paths.h", "platform/host/host_soc.h", "platform/board/spi_board.h",
    "core/global.h", "drivers/fpga_drv.h", "fpga/fpga_manage.h", "scaler/c331_manage.h",
    "input/vardosource.h", "cloud/networkclient_manage.h", "protocol/message_deal.h",
    "gui/mainwindow.h", "gui/setup/custommode.h", "resources/k48_images.h",
    "sim/board.h", "sim/state_dump.h", "gui/host/host_touch_injector.h",
    "app/wiring.h", "app/simulated_board.h",
]

HOST = "#ifndef K48_BOARD"

# (file, include, must fail[, the conditional the include sits in])
CASES = [
    ("core/utils.cpp", "scaler/c331_manage.h", True),
    ("core/utils.cpp", "c331_manage.h", True),            # without its folder, found all the same
    ("core/utils.cpp", "platform/paths.h", False),
    ("core/utils.cpp", "global.h", False),
    ("core/main.cpp", "sim/board.h", True),                # the start-up is not core's
    ("core/main.cpp", "gui/mainwindow.h", True),
    ("app/main.cpp", "gui/mainwindow.h", False),            # the start-up builds every layer
    ("app/wiring.cpp", "cloud/networkclient_manage.h", False),
    ("app/wiring.cpp", "platform/paths.h", False),
    ("app/main.cpp", "sim/board.h", True),                  # host-only, in both builds' code
    ("app/main.cpp", "app/simulated_board.h", True),
    ("app/wiring.cpp", "gui/host/host_touch_injector.h", True),
    ("app/main.cpp", "sim/board.h", False, HOST),           # left out of the board build
    ("app/main.cpp", "app/simulated_board.h", False, HOST),
    ("app/wiring.cpp", "gui/host/host_touch_injector.h", False, "#if !defined(K48_BOARD)"),
    ("app/main.cpp", "app/simulated_board.h", False, "#ifdef K48_BOARD\n#else"),
    ("app/main.cpp", "sim/board.h", True, "#ifdef K48_BOARD"),
    ("app/main.cpp", "sim/board.h", True, "#ifndef K48_BOARD\n#else"),
    ("app/main.cpp", "sim/board.h", True, "#ifndef K48_TSAN"),
    ("app/simulated_board.cpp", "sim/state_dump.h", False),  # compiled by the host build alone
    ("app/simulated_board.cpp", "gui/host/host_touch_injector.h", False),
    ("app/simulated_board.cpp", "app/simulated_board.h", False),
    ("core/utils.cpp", "app/wiring.h", True),               # nothing includes the start-up
    ("gui/mainwindow.cpp", "app/wiring.h", True),
    ("sim/board.cpp", "app/simulated_board.h", True),
    ("gui/lcd_touch.cpp", "gui/host/host_touch_injector.h", True),  # the host's driver is reached by app/ alone
    ("gui/lcd_touch.cpp", "sim/board.h", True, HOST),
    ("gui/host/host_touch_injector.cpp", "gui/mainwindow.h", False),
    ("fpga/fpga_manage.cpp", "sim/state_dump.h", True),
    ("fpga/fpga_manage.cpp", "scaler/c331_manage.h", True),   # siblings
    ("fpga/fpga_manage.cpp", "drivers/fpga_drv.h", False),
    ("drivers/fpga_drv.cpp", "fpga/fpga_manage.h", True),
    ("cloud/networkclient_manage.cpp", "protocol/message_deal.h", False),  # links above the protocol
    ("protocol/message_deal.cpp", "cloud/networkclient_manage.h", True),
    ("cloud/networkclient_manage.cpp", "gui/mainwindow.h", True),
    ("protocol/message_deal.cpp", "gui/mainwindow.h", True),
    ("gui/setup/custommode.cpp", "../mainwindow.h", False),
    ("gui/setup/custommode.cpp", "protocol/message_deal.h", False),
    ("gui/setup/custommode.cpp", "sim/board.h", True),
    ("input/vardosource.cpp", "platform/host/host_soc.h", True),  # a back end, not the seam
    ("sim/board.cpp", "platform/host/host_soc.h", False),
    ("sim/board.cpp", "core/global.h", True),
    ("platform/paths.cpp", "core/global.h", True),
    ("platform/host/host_soc.cpp", "platform/board/spi_board.h", True),
    ("tests/core/a_test.cpp", "sim/board.h", False),         # tests are free
    ("core/utils.cpp", "QMutex", False),                    # not ours
]


def run(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


class LayerCheck(unittest.TestCase):
    def tree(self):
        root = tempfile.mkdtemp(prefix="layers-")
        for h in HEADERS:
            os.makedirs(os.path.join(root, os.path.dirname(h)), exist_ok=True)
            open(os.path.join(root, h), "w").close()
        return root

    def test_cases(self):
        for source, include, fails, *guard in CASES:
            with self.subTest(source=source, include=include, guard=guard):
                root = self.tree()
                path = os.path.join(root, source)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                opening = guard[0].split("\n") if guard else []
                with open(path, "w") as f:
                    f.write("// a file\n")
                    f.writelines(line + "\n" for line in opening)
                    f.write('#include "%s"\n' % include)
                    f.writelines("#endif\n" for line in opening if not line.startswith("#else"))
                result = run(root)
                self.assertEqual(result.returncode, 1 if fails else 0, result.stdout)
                if fails:
                    self.assertIn('%s:%d: includes "%s"' % (source, 2 + len(opening), include), result.stdout)

    def test_every_upward_include_is_named(self):
        root = self.tree()
        for source, include in [("core/a.cpp", "gui/mainwindow.h"), ("drivers/b.h", "scaler/c331_manage.h")]:
            with open(os.path.join(root, source), "w") as f:
                f.write('#include "core/global.h"\n#include "%s"\n' % include)
        result = run(root)
        self.assertEqual(result.returncode, 1)
        self.assertIn('core/a.cpp:2: includes "gui/mainwindow.h"', result.stdout)
        self.assertIn('drivers/b.h:2: includes "scaler/c331_manage.h"', result.stdout)
        self.assertIn("2 upward include(s)", result.stdout)

    def test_the_project_itself_passes(self):
        result = run(os.path.join(os.path.dirname(CHECK), ".."))
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
