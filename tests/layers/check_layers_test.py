#!/usr/bin/env python3
"""The layer check on small source trees: each case adds one file with one
include or class declaration (inside the conditional it names, if any) to a
tree of headers and says whether the check must fail."""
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

# What some of the headers define (the others are empty).
DEFINES = {
    "core/global.h": "struct HDMI_INFO {\n};\n",
    "scaler/c331_manage.h": "class c331_manage\n{\n};\n",
    "fpga/fpga_manage.h": "class fpga_manage final {\n};\n",
    "gui/mainwindow.h": "class MainWindow : public QMainWindow {\n};\n",
    "gui/host/host_touch_injector.h": "class HostTouchInjector {\n};\n",
    "sim/board.h": "namespace sim {\n\nclass Board {\n};\n\n}\n",
    "app/wiring.h": "class Wiring {\n};\n",
}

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
    # Includes in <>: the project root is on the include path.
    ("core/utils.cpp", "<scaler/c331_manage.h>", True),
    ("core/global.h", "<gui/mainwindow.h>", True),
    ("drivers/fpga_drv.cpp", "<fpga/fpga_manage.h>", True),
    ("core/utils.cpp", "<platform/paths.h>", False),
    ("core/utils.cpp", "<core/global.h>", False),
    ("app/main.cpp", "<gui/mainwindow.h>", False),
    ("app/main.cpp", "<sim/board.h>", True),
    ("app/main.cpp", "<sim/board.h>", False, HOST),
    ("input/vardosource.cpp", "<platform/host/host_soc.h>", True),
    ("core/utils.cpp", "<QMutex>", False),
    ("core/utils.cpp", "<vector>", False),
    ("core/utils.cpp", "<c331_manage.h>", False),           # only the root is searched: not ours
    # Declarations of classes of a higher folder.
    ("core/global.h", "class MainWindow;", True),
    ("core/utils.cpp", "class c331_manage;", True),
    ("drivers/fpga_drv.h", "struct fpga_manage;", True),     # class or struct, as declared
    ("scaler/c331_manage.h", "class fpga_manage;", True),    # siblings
    ("platform/paths.h", "    struct HDMI_INFO;", True),
    ("core/utils.cpp", "class Wiring;", True),
    ("sim/board.cpp", "class MainWindow;", True),
    ("gui/lcd_touch.h", "class HostTouchInjector;", True),
    ("app/wiring.cpp", "class HostTouchInjector;", True),
    ("app/wiring.cpp", "class HostTouchInjector;", False, HOST),
    ("gui/mainwindow.h", "class c331_manage;", False),
    ("scaler/c331_manage.h", "struct HDMI_INFO;", False),
    ("app/wiring.h", "class MainWindow;", False),
    ("core/utils.cpp", "class QMutex;", False),             # not ours
    ("gui/mainwindow.h", "class MainWindow;", False),        # its own
]


def line_of(entry):
    """The source line of a case: an include in quotes or in <>, or a
    declaration as written."""
    if entry.lstrip().startswith(("class ", "struct ")):
        return entry
    return "#include %s" % (entry if entry.startswith("<") else '"%s"' % entry)


def reported(entry):
    """What the check names for a case's line."""
    stripped = entry.strip()
    if stripped.startswith(("class ", "struct ")):
        return "declares class %s" % stripped.split()[1].rstrip(";")
    return "includes %s" % (entry if entry.startswith("<") else '"%s"' % entry)


def run(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


class LayerCheck(unittest.TestCase):
    def tree(self):
        root = tempfile.mkdtemp(prefix="layers-")
        for h in HEADERS:
            os.makedirs(os.path.join(root, os.path.dirname(h)), exist_ok=True)
            with open(os.path.join(root, h), "w") as f:
                f.write(DEFINES.get(h, ""))
        return root

    def test_cases(self):
        for source, include, fails, *guard in CASES:
            with self.subTest(source=source, include=include, guard=guard):
                root = self.tree()
                path = os.path.join(root, source)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                opening = guard[0].split("\n") if guard else []
                with open(path, "a") as f:  # after a header's own definition
                    f.write("// a file\n")
                    f.writelines(line + "\n" for line in opening)
                    f.write(line_of(include) + "\n")
                    f.writelines("#endif\n" for line in opening if not line.startswith("#else"))
                result = run(root)
                self.assertEqual(result.returncode, 1 if fails else 0, result.stdout)
                if fails:
                    first = len(DEFINES.get(source, "").splitlines()) + 2 + len(opening)
                    self.assertIn("%s:%d: %s" % (source, first, reported(include)), result.stdout)

    def test_every_upward_include_is_named(self):
        root = self.tree()
        for source, entry in [("core/a.cpp", "gui/mainwindow.h"), ("drivers/b.h", "<scaler/c331_manage.h>"),
                              ("core/c.h", "class MainWindow;")]:
            with open(os.path.join(root, source), "w") as f:
                f.write('#include "core/global.h"\n%s\n' % line_of(entry))
        result = run(root)
        self.assertEqual(result.returncode, 1)
        self.assertIn('core/a.cpp:2: includes "gui/mainwindow.h"', result.stdout)
        self.assertIn("drivers/b.h:2: includes <scaler/c331_manage.h>", result.stdout)
        self.assertIn("core/c.h:2: declares class MainWindow", result.stdout)
        self.assertIn("3 upward include(s) or declaration(s)", result.stdout)

    def test_the_project_itself_passes(self):
        result = run(os.path.join(os.path.dirname(CHECK), ".."))
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
