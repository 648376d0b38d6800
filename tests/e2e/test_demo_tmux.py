"""The demonstration board, the way the README starts it: scripts/demo.py makes
the board and starts a local call in a real 80x25 terminal (a detached tmux
session), and a whole call is played on it: the status bar, a listing, a read,
an extraction and the sign-off, each screen compared row by row."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

from demo_listing import DEMO_LISTING
from harness import BUILD_DIR
from test_console_tmux import EXIT_MARK, Pane, shell_quote

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, "..", "..", "scripts", "demo.py")

# Rows 24 and 25: the demo caller on a local call, graphics on.
STATUS_BAR = [
    "DEMO CALLER".ljust(36) + "Anytown, Somewhere".ljust(27) + "Local  S=100",
    "Alt --> C=Chat  J=Jump  H=HangUp".ljust(63) + "(Graphics On)",
]

LISTING = (["", "Enter the name of a Zipfile to view: DEMO", "", "Searching.", ""] + DEMO_LISTING +
           ["[M min] <V>iew, <P>rocess, <T>est, <N>ew, <H>elp, <Q>uit:"])

PROCESS_HEADER = [
    "  Length    Date        Name       <R>ead, <E>xtract, <T>est, <N>ext, <S>top",
    " -------  --------  ------------  -------------------------------------------",
]

# The archiver's run clears the local window first, so its report starts the screen.
READ = [
    "",
    "[ Extracting ]",
    "  README.TXT                                         OK",
    "",
    "Displaying README.TXT:",
    "",
    "Press S to Stop, P to Pause.",
    "",
    "Welcome to the demonstration board.",
    "Everything here was made for you.",
    "",
    "Press [Enter] to continue:",
]

EXTRACTED = [
    "",
    "[ Adding ]",
    "  README.TXT                                         deflated",
    "",
    "README.TXT has been placed in EXTRACT.ZIP",
    "",
] + PROCESS_HEADER + [
    "      72  03-15-96  README.TXT    :",
]

QUIT = [
    "      72  03-15-96  README.TXT      Stop",
    "",
    "[M min] <V>iew, <P>rocess, <T>est, <N>ew, <H>elp, <Q>uit: Q",
    "",
    "EXTRACT.ZIP will be re-built next time an extraction is",
    "made. So, download it before extracting any more files.",
    "",
]


@unittest.skipUnless(shutil.which("tmux") and shutil.which("zip"), "tmux and zip are needed")
class DemoInTmux(unittest.TestCase):
    def setUp(self):
        self.demo = tempfile.mkdtemp(prefix="brovale-demo-")
        self.addCleanup(shutil.rmtree, self.demo, True)

    def screen(self, pane, expected, timeout=15.0):
        """Waits until the screen shows expected ({first row: [rows]}, rows counted
        from 0, exact text) and returns its rows; fails with the last screen seen.
        The minutes left are M: a call of 60 minutes shows 61 during its first tick."""
        deadline = time.monotonic() + timeout
        while True:
            rows = [re.sub(r"^\[6[01] min\]", "[M min]", r) for r in pane.rows()]
            got = {first: rows[first:first + len(want)] for first, want in expected.items()}
            if got == expected or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        self.assertEqual(got, expected, "\n" + "\n".join(rows))
        return rows

    def test_the_pane_s_own_command_is_a_local_call_too(self):
        # No job control of a shell between (a pane's or an ssh session's own
        # command): the demo still runs the door as the sysop's job, so the
        # terminal is the sysop's screen, with the bar, and is handed back.
        command = "env TERM=screen %s %s local --build %s --demo-dir %s; echo %s$?; exec sleep 600" % (
            shell_quote(sys.executable), shell_quote(DEMO), shell_quote(os.path.abspath(BUILD_DIR)),
            shell_quote(self.demo), EXIT_MARK)
        pane = Pane(command, self.demo)
        self.addCleanup(pane.close)
        self.screen(pane, {0: ["", "Enter the name of a Zipfile to view:"], 23: STATUS_BAR}, timeout=30)
        pane.keys("Enter")
        pane.wait_for(EXIT_MARK + "0", timeout=10)

    def test_a_whole_local_call_on_the_demo_board(self):
        # A job of the pane's shell (set -m), as when the sysop types the command.
        command = "set -m; env TERM=screen %s %s local --build %s --demo-dir %s; echo %s$?; exec sleep 600" % (
            shell_quote(sys.executable), shell_quote(DEMO), shell_quote(os.path.abspath(BUILD_DIR)),
            shell_quote(self.demo), EXIT_MARK)
        pane = Pane(command, self.demo)
        self.addCleanup(pane.close)

        # The demo board made its areas, archives and node; the call starts with the bar.
        self.screen(pane, {0: ["", "Enter the name of a Zipfile to view:"] + [""] * 21, 23: STATUS_BAR},
                    timeout=30)
        # The bar is black on light grey across both rows.
        coloured = pane.tmux("capture-pane", "-p", "-e", "-t", "t").split("\n")
        self.assertEqual("\n".join(coloured[23:25]).replace("\x1b[0m", ""),
                         "\x1b[30m\x1b[47m" + "\n".join(STATUS_BAR))

        pane.text("demo")
        pane.keys("Enter")
        self.screen(pane, {0: LISTING, 23: STATUS_BAR})

        pane.text("P")
        self.screen(pane, {17: [LISTING[-1] + " P", "", "Specify a filename or press [Enter] for all:"]})
        pane.keys("Enter")
        # One line more than the window holds: the listing has moved up a row.
        self.screen(pane, {0: LISTING[1:17], 18: ["Specify a filename or press [Enter] for all:", ""]
                           + PROCESS_HEADER + ["      72  03-15-96  README.TXT    :"] + STATUS_BAR})

        pane.text("R")
        self.screen(pane, {0: READ + [""] * 11, 23: STATUS_BAR})
        pane.keys("Enter")
        self.screen(pane, {10: [""] + PROCESS_HEADER + ["      72  03-15-96  README.TXT    :"]})

        pane.text("E")
        self.screen(pane, {0: EXTRACTED + [""] * 14, 23: STATUS_BAR})
        extract = os.path.join(self.demo, "node1", "extract", "EXTRACT.ZIP")
        with zipfile.ZipFile(extract) as z:
            self.assertEqual(z.namelist(), ["README.TXT"])
            self.assertEqual(z.read("README.TXT"),
                             b"Welcome to the demonstration board.\r\nEverything here was made for you.\r\n")
        # The member went from the work directory into EXTRACT.ZIP.
        self.assertEqual(os.listdir(os.path.join(self.demo, "node1", "work")), [])

        pane.text("S")
        self.screen(pane, {8: QUIT[:2] + [QUIT[2][:-2]]})
        pane.text("Q")
        self.screen(pane, {8: QUIT + ["Press [Enter] to continue:"]})
        pane.keys("Enter")
        self.assertEqual(pane.ended(timeout=15), 0)
        # The notice's prompt is taken back, the sign-off follows, and the bar is gone.
        self.screen(pane, {8: QUIT + ["Brovale 2.5 - a look inside Zipfiles before you download",
                                      EXIT_MARK + "0"], 23: ["", ""]})

if __name__ == "__main__":
    unittest.main()
