"""A caller the way callers meet the door: the demo board's remote mode on a
loopback port, Debian's telnet client in an 80x25 pty, and what the client
prints rendered by a real terminal emulator (pyte), read back cell by cell:
text at its rows and columns, and colours. Once with a CP437 caller, once
with a caller whose terminal speaks UTF-8."""

import fcntl
import os
import pty
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

from demo_listing import DEMO_LISTING
from harness import BUILD_DIR, read_some

try:
    import pyte
except ImportError:  # Debian's python3-pyte, when another Python runs the tests
    sys.path.append("/usr/lib/python3/dist-packages")
    try:
        import pyte
    except ImportError:
        pyte = None

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, "..", "..", "scripts", "demo.py")
TELNET = shutil.which("telnet")
TIMEOUT = 15.0

# The demo sends files by ZMODEM when lrzsz is installed, as it is for the tests.
MENU = "[60 min] <V>iew, <P>rocess, <T>est, <D>ownload, <N>ew, <H>elp, <Q>uit:"

LISTING = DEMO_LISTING + [MENU]

HELP = [
    MENU + " H",
    "",
    "Descriptions of commands:",
    "",
    "<V>iew ....... View the contents of DEMO.ZIP",
    "<P>rocess .... Process the files in DEMO.ZIP",
    "<T>est ....... Test all files in DEMO.ZIP",
    "<D>ownload ... Download EXTRACT.ZIP to your computer now",
    "<N>ew ........ Choose a new Zipfile to view",
    "<H>elp ....... Display the help you are reading",
    "<Q>uit ....... Return to Brovale Demo Board",
    "",
    MENU,
]


def line_of_long_text(n):
    return "Line %3d: the quick brown fox jumps over the lazy dog, again and again." % n


class Caller:
    """telnet in a pty of 80x25, its output fed to a pyte screen that decodes
    UTF-8 when utf8 is set, else takes every byte as one character."""

    def __init__(self, port, utf8=False):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(TELNET, ["telnet", "127.0.0.1", str(port)], dict(os.environ, TERM="ansi"))
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)
        # A CP437 caller's texts checked here are ASCII, so latin-1 keeps every byte.
        self.stream.use_utf8 = utf8
        self.encoding = "utf-8" if utf8 else "latin-1"
        self.status = None

    def pump(self, seconds):
        """Feeds the screen what arrives for that long; False once the client has ended."""
        deadline = time.monotonic() + seconds
        while True:
            data = read_some(self.fd, deadline)
            if data is None:
                return True
            if not data:
                return False
            self.stream.feed(data)

    def rows(self):
        return [r.rstrip() for r in self.screen.display]

    def send(self, keys):
        os.write(self.fd, keys.encode(self.encoding))

    def ended(self, timeout=TIMEOUT):
        """The client's exit status once it has ended."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = status
                return os.waitstatus_to_exitcode(status)
            self.pump(0.05)
        raise AssertionError("telnet did not end:\n" + "\n".join(self.rows()))

    def close(self):
        if self.status is None:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.fd)


@unittest.skipUnless(TELNET and pyte and shutil.which("zip"), "telnet, python3-pyte and zip are needed")
class TelnetCall(unittest.TestCase):
    """The demo's remote mode with its doors set to charset, and a caller."""

    charset = "cp437"

    def setUp(self):
        self.demo = tempfile.mkdtemp(prefix="brovale-telnet-")
        self.addCleanup(shutil.rmtree, self.demo, True)
        log = open(os.path.join(self.demo, "server.log"), "wb")
        self.addCleanup(log.close)
        # Port 0: the server takes a free port and names it on its first line.
        self.server = subprocess.Popen(
            [sys.executable, DEMO, "remote", "--build", os.path.abspath(BUILD_DIR), "--demo-dir",
             self.demo, "--port", "0", "--charset", self.charset], stdout=subprocess.PIPE, stderr=log, text=True)
        self.addCleanup(self.stop_server)
        first = self.server.stdout.readline()
        self.assertTrue(first.startswith("Brovale demo: telnet 127.0.0.1 "), first)
        self.caller = Caller(int(first.split()[-1]), utf8=self.charset == "utf8")
        self.addCleanup(self.caller.close)

    def stop_server(self):
        self.server.kill()
        self.server.wait()
        self.server.stdout.close()

    def screen(self, expected, cursor=None, timeout=TIMEOUT):
        """Waits until the caller's screen shows expected ({first row: [rows]}, rows
        counted from 0, exact text) with the cursor at (column, row) when given.
        A call of 60 minutes shows 61 during its first tick, so the menu prompt's
        minutes are taken as 60 either way."""
        deadline = time.monotonic() + timeout
        while True:
            rows = [re.sub(r"^\[61 min\]", "[60 min]", r) for r in self.caller.rows()]
            got = {first: rows[first:first + len(want)] for first, want in expected.items()}
            at = (self.caller.screen.cursor.x, self.caller.screen.cursor.y)
            if (got == expected and cursor in (None, at)) or time.monotonic() > deadline:
                break
            self.caller.pump(0.05)
        self.assertEqual(got, expected, "\n" + "\n".join(rows))
        if cursor:
            self.assertEqual(at, cursor)

    def assertColour(self, row, column, text, fg):
        """text starts at (row, column), every cell bold in colour fg on the default background.
        As in screen(), a 60-minute call's "61 min" of its first tick counts as "60 min"."""
        line = self.caller.screen.buffer[row]
        cells = [line[column + i] for i in range(len(text))]
        self.assertEqual("".join(c.data for c in cells).replace("61 min", "60 min"), text)
        for c in cells:
            self.assertEqual((c.data, c.fg, c.bg, c.bold), (c.data, fg, "default", True))



class DemoOverTelnet(TelnetCall):
    def test_menu_help_listing_and_more_prompt(self):
        # The client's own three lines, the form feed (a line feed to a terminal),
        # then the first prompt; Enter at the prompt's end would be column 37.
        self.screen({0: ["Trying 127.0.0.1...", "Connected to 127.0.0.1.", "Escape character is '^]'.",
                         "", "", "Enter the name of a Zipfile to view:"]}, cursor=(37, 5))
        self.assertColour(5, 0, "Enter the name of a Zipfile to view:", "brown")

        # Character mode: each key goes at once and the door alone echoes it.
        self.caller.send("demo\r")
        self.screen({5: ["Enter the name of a Zipfile to view: DEMO", "", "Searching.", ""] + LISTING},
                    cursor=(len(MENU) + 1, 21))
        self.assertColour(5, 37, "DEMO", "white")
        self.assertColour(7, 0, "Searching.", "cyan")
        self.assertColour(9, 0, "Displaying contents of", "magenta")
        self.assertColour(11, 0, "Press", "green")
        self.assertColour(11, 6, "S", "white")
        self.assertColour(13, 2, "Length", "brown")
        self.assertColour(14, 1, "-------", "magenta")
        self.assertColour(15, 60, "README.TXT", "cyan")
        self.assertColour(19, 3, "16514", "brown")
        # The menu prompt: green brackets and words, white minutes and keys.
        self.assertColour(21, 0, "[", "green")
        self.assertColour(21, 1, "60 min", "white")
        self.assertColour(21, 7, "] <", "green")
        self.assertColour(21, 10, "V", "white")
        self.assertColour(21, 11, ">iew, <", "green")
        self.assertColour(21, MENU.index("Q"), "Q", "white")

        # The help scrolls the screen up by nine rows: the whole screen is known.
        self.caller.send("H")
        self.screen({0: LISTING[:-1] + HELP}, cursor=(len(MENU) + 1, 24))
        self.assertColour(14, 0, "Descriptions of commands:", "magenta")
        self.assertColour(16, 0, "<", "green")
        self.assertColour(16, 1, "V", "white")
        self.assertColour(16, 2, ">iew", "green")
        self.assertColour(16, 6, " ....... ", "cyan")
        self.assertColour(16, 15, "View the contents of DEMO.ZIP", "brown")
        self.assertColour(22, 15, "Return to Brovale Demo Board", "brown")

        # A long text read page by page: 23 lines, then More on the last row.
        self.caller.send("N")
        self.screen({24: ["Enter the name of a Zipfile to view:"]})
        self.caller.send("LONG\r")
        self.screen({22: ["    8760               396                                       1", "", MENU]})
        self.caller.send("P")
        self.screen({24: ["Specify a filename or press [Enter] for all:"]})
        self.caller.send("\r")
        self.screen({24: ["    8760  03-15-96  LONG.TXT      :"]})
        self.caller.send("R")
        more = "More <Y/n/c>?"
        self.screen({1: [line_of_long_text(n) for n in range(1, 24)] + [more]}, cursor=(len(more) + 1, 24))
        self.assertColour(1, 0, line_of_long_text(1), "cyan")
        self.assertColour(24, 0, "More <", "brown")
        self.assertColour(24, 6, "Y", "white")
        self.assertColour(24, 7, "/", "brown")
        self.assertColour(24, 8, "n", "white")

        # Y: the next page.
        self.caller.send("Y")
        self.screen({0: [line_of_long_text(n) for n in range(23, 47)] + [more]})

        # N ends the reading; S leaves the member; Q ends the call, and the server's
        # end of the connection ends the client.
        self.caller.send("N")
        self.screen({24: ["    8760  03-15-96  LONG.TXT      :"]})
        self.caller.send("S")
        self.screen({24: [MENU]})
        self.caller.send("Q")
        self.assertEqual(self.caller.ended(), 0)
        self.screen({20: [MENU + " Q", "", "Brovale 2.5 - a look inside Zipfiles before you download",
                          "Connection closed by foreign host.", ""]})
        self.assertColour(22, 0, "Brovale 2.5", "magenta")



class DemoOverTelnetInUtf8(TelnetCall):
    """A caller whose terminal speaks UTF-8, the doors set to match."""

    charset = "utf8"

    def test_cp437_art_utf8_names_and_typed_accents(self):
        self.screen({5: ["Enter the name of a Zipfile to view:"]}, cursor=(37, 5))
        # A letter typed in UTF-8 is one key to the door, its CP437 code: its echo
        # comes back as the letter, and one backspace takes it away again. The
        # e acute of "cafe" is 82h, and the search finds the zipfile whose name
        # holds 82h, in the members' area.
        self.caller.send("\u00f1")
        self.screen({5: ["Enter the name of a Zipfile to view: \u00f1"]}, cursor=(38, 5))
        self.caller.send("\b")
        self.screen({5: ["Enter the name of a Zipfile to view:"]}, cursor=(37, 5))
        self.caller.send("caf\u00e9\r")
        self.screen({5: ["Enter the name of a Zipfile to view: CAF\u00e9", "", "Searching..", "",
                         "Displaying contents of CAF\u00e9.ZIP:", "", "Press S to Stop, P to Pause.", "",
                         "  Length   Method    Size   Att   CRC-32     Date    Time    Name",
                         " -------  --------  ------  ---  --------  --------  -----  ------",
                         "     204  New Type     104  --w  FB25BC31  03-15-96  14:30  BOXES.TXT",
                         # Stored in UTF-8: shown as it is stored, not encoded again.
                         "      30  New Type      32  --w  98F2D83C  03-15-96  14:30  Caf\u00e9-cr\u00e8me.txt",
                         " -------            ------                                  ------",
                         "     234               136                                       2", "", MENU]})
        self.assertColour(15, 60, "BOXES.TXT", "cyan")

        # Reading the CP437 text: box lines, shades and accented letters arrive as such.
        self.caller.send("P")
        self.screen({22: ["Specify a filename or press [Enter] for all:"]})
        self.caller.send("\r")
        self.screen({24: ["     204  03-15-96  BOXES.TXT     :"]})
        self.caller.send("R")
        self.screen({17: ["\u2554" + "\u2550" * 30 + "\u2557",
                          "\u2551   Brovale Demo Board         \u2551",
                          "\u255f" + "\u2500" * 30 + "\u2562",
                          "\u2551 \u2591\u2592\u2593\u2588 shades   \u250c\u252c\u2510 lines      \u2551",
                          "\u2551 caf\u00e9, cr\u00e8me, \u00fcber, se\u00f1or     \u2551",
                          "\u255a" + "\u2550" * 30 + "\u255d",
                          "", "Press [Enter] to continue:"]})
        self.assertColour(18, 0, "\u2551   Brovale Demo Board         \u2551", "cyan")

        # The UTF-8 name fills the 14 columns of its field with its 14 characters
        # (16 bytes): the member's prompt follows in column 35.
        self.caller.send("\r")
        self.screen({24: ["     204  03-15-96  BOXES.TXT     :"]})
        self.caller.send("N")
        self.screen({23: ["     204  03-15-96  BOXES.TXT       Next",
                          "      30  03-15-96  Caf\u00e9-cr\u00e8me.txt:"]}, cursor=(36, 24))
        self.caller.send("S")
        self.screen({24: [MENU]})
        self.caller.send("Q")
        self.assertEqual(self.caller.ended(), 0)

if __name__ == "__main__":
    unittest.main()
