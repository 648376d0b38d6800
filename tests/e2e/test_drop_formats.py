"""Every drop-file format that today's boards write, and the files real boards
wrote (tests/fixtures/dropfiles/), start a call with the caller's particulars
on the sysop's status bar (a tmux pane as the console) and the caller's time
in the menu prompt.

Beside the boards' own files, the forms Synchronet and Mystic document:
DOOR32.SYS naming the caller's socket by its descriptor, in lower and upper
case, with LF and CR LF line ends, and the older 31-line DOOR.SYS."""

import io
import os
import re
import shutil
import unittest
import zipfile

from harness import Board, binary
from test_console_tmux import KEYS, Pane

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "fixtures", "dropfiles")
PROMPT = b"Enter the name of a Zipfile to view: "
MENU_END = b">uit: "
HANDLE = "{handle}"  # stands for the descriptor of the caller's socket


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


def door32(comm, handle, speed, name, level, minutes, emulation, end):
    lines = [comm, handle, speed, "Synchronet", "7", name, "jcaller", level, minutes, emulation, "1"]
    return (end.join(lines) + end).encode()


def dorinfo(port, speed, first, last, city, graphics, level, minutes):
    lines = ["Envy Board", "Sam", "Sysop", port, speed, "0", first, last, city, graphics, level, minutes]
    return ("\r\n".join(lines) + "\r\n").encode()


def door_sys_31(port, name, city, level, minutes, graphics, end):
    lines = ["0"] * 31
    lines[0], lines[1], lines[9], lines[10] = port, "19200", name, city
    lines[14], lines[18], lines[19] = level, minutes, graphics
    return (end.join(lines) + end).encode()


# what, where the board writes it, its bytes, the line, extra settings;
# then the status bar (name, city, speed and level, graphics) and the minutes.
CASES = [
    ("WWIV's DORINFO1.DEF", "BBS/dorinfo1.def", fixture("wwiv/dorinfo1.def"), "socket", {},
     "CALLER", "Springfield, IL", "B=38400  S=30", "On", 28),
    ("WWIV's DOOR.SYS", "BBS/door.sys", fixture("wwiv/door.sys"), "socket", {},
     "Joe Caller", "Springfield, IL", "B=38400  S=30", "On", 28),
    # Comm type 0 is a local call and line 9 counts minutes: WWIV's own
    # seconds are taken as they are written.
    ("WWIV's DOOR32.SYS", "BBS/door32.sys", fixture("wwiv/door32.sys"), "local", {},
     "Joe Caller", "", "B=38400  S=30", "On", 1680),
    # Magicka's socket mode: its DOOR32.SYS names the caller's socket (4 when
    # Magicka wrote it; here the descriptor the door inherits).
    ("Magicka's door32.sys", "BBS/door32.sys",
     fixture("magicka/door32.sys").replace(b"\r\n4\r\n", b"\r\n%s\r\n" % HANDLE.encode(), 1), "inherited",
     {"BROVALE_LINE": None}, "Joe Caller", "", "B=38400  S=30", "On", 45),
    ("Magicka's dorinfo1.def", "BBS/dorinfo1.def", fixture("magicka/dorinfo1.def"), "socket", {},
     "Joe Caller", "Springfield", "B=38400  S=30", "On", 45),
    ("Magicka's door.sys", "BBS/door.sys", fixture("magicka/door.sys"), "socket", {},
     "Joe Caller", "Springfield", "B=38400  S=30", "On", 45),
    # ENiGMA's drop directory cannot hold FLSEARCH.CTL: BROVALE_BBSDIR finds it.
    ("ENiGMA's DORINFO3.DEF", "drop/node3/DORINFO3.DEF", fixture("enigma/DORINFO3.DEF"), "socket",
     {"BROVALE_BBSDIR": "BBS"}, "Joe Caller", "Town", "B=57600  S=30", "On", 60),
    ("door32.sys naming the socket, LF", "BBS/door32.sys",
     door32("2", HANDLE, "57600", "Jane Q Caller", "50", "45", "1", "\n"), "inherited", {"BROVALE_LINE": None},
     "Jane Q Caller", "", "B=57600  S=50", "On", 45),
    ("DOOR32.SYS naming the socket, CR LF, plain text", "BBS/DOOR32.SYS",
     door32("2", HANDLE, "38400", "Jane", "20", "15", "0", "\r\n"), "inherited", {"BROVALE_LINE": None},
     "Jane", "", "B=38400  S=20", "Off", 15),
    # BROVALE_LINE says where the caller is, whatever the drop file names.
    ("DOOR32.SYS overruled by BROVALE_LINE", "BBS/DOOR32.SYS",
     door32("2", "99", "38400", "Jane Caller", "20", "15", "1", "\n"), "socket", {},
     "Jane Caller", "", "B=38400  S=20", "On", 15),
    # Speeds past 16 bits, from boards that start the door on a pty of theirs:
    # Envy writes DORINFO1.DEF, and a DOOR32.SYS that says local on that pty.
    ("ENiGMA's DOOR32.SYS at 115200", "drop/node3/DOOR32.SYS",
     door32("2", HANDLE, "115200", "Joe Caller", "30", "60", "1", "\r\n"), "inherited",
     {"BROVALE_LINE": None, "BROVALE_BBSDIR": "BBS"}, "Joe Caller", "", "B=115200  S=30", "On", 60),
    ("Envy's DORINFO1.DEF on its pty", "BBS/DORINFO1.DEF",
     dorinfo("COM1", "115200 BAUD,N,8,1", "Joe", "Caller", "Springfield", "1", "30", "45"), "forkpty",
     {"BROVALE_LINE": None}, "Joe Caller", "Springfield", "B=115200  S=30", "On", 45),
    ("Envy's DOOR32.SYS, local on its pty", "BBS/DOOR32.SYS",
     door32("0", "0", "115200", "Joe Caller", "30", "45", "1", "\n"), "forkpty",
     {"BROVALE_LINE": None}, "Joe Caller", "", "B=115200  S=30", "On", 45),
    ("the older 31-line DOOR.SYS", "BBS/DOOR.SYS",
     door_sys_31("COM2:", "Ann Other", "Duluth, MN", "40", "33", "NG", "\r\n"), "socket", {},
     "Ann Other", "Duluth, MN", "B=19200  S=40", "Off", 33),
]


def one_member_zip():
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        z.writestr("README.TXT", b"hello\r\n")
    return out.getvalue()


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class DropFormats(unittest.TestCase):
    def test_each_format_starts_a_call(self):
        for what, where, data, line, env, name, city, speed, graphics, minutes in CASES:
            with self.subTest(what), Board() as board:
                self.call(board, where, data, line, env)
                rows = self.pane.wait_for(KEYS)
                self.assertEqual(rows[23][:36].rstrip(), name)
                self.assertEqual(rows[23][36:63].rstrip(), city)
                self.assertEqual(rows[23][63:], speed)
                self.assertEqual(rows[24][63:], "(Graphics %s)" % graphics)
                self.assertIn(self.minutes_shown(line), (minutes, minutes + 1))  # the first tick may show one more
                self.quit(line)

    def call(self, board, where, data, line, env):
        self.pane = Pane("sleep 600", board.node)
        self.addCleanup(self.pane.close)
        settings = {"BROVALE_CONSOLE": self.pane.tty(), "TERM": "screen"}
        for key, value in env.items():
            settings[key] = board.path(value) if key == "BROVALE_BBSDIR" else value
        if HANDLE.encode() in data:
            data = data.replace(HANDLE.encode(), str(board.inherited_line()).encode())
        os.remove(board.path("BBS/DORINFO1.DEF"))
        path = board.write(where, data)
        board.write_config([path, "Test Board", binary("brovale-zip"), binary("brovale-unzip"),
                            board.work, board.extract, "500"], end="\n")
        board.write_areas([(board.path("FILES1"), 10)], end="\n")
        board.add_file("FILES1", "DEMO.ZIP", one_member_zip())
        self.door = board.start(line="socket" if line == "local" else line, env=settings)

    def minutes_shown(self, line):
        """The minutes in the main menu's prompt, once a zipfile is listed."""
        if line == "local":
            self.pane.text("demo")
            self.pane.keys("Enter")
            rows = self.pane.wait_for(" min]")
            return int(re.search(r"\[(\d+) min\]", "\n".join(rows)).group(1))
        self.door.read_until(PROMPT)
        self.door.send(b"demo\r")
        menu = self.door.read_until(MENU_END)
        self.assertIn(b"README.TXT", menu)
        return int(re.search(rb"(\d+) min", menu).group(1))

    def quit(self, line):
        if line == "local":
            self.pane.text("q")
            self.assertEqual(self.door.wait(), 0)
            self.assertEqual(self.door.received, b"")  # nothing on the line in a local call
        else:
            self.door.send(b"q")
            self.door.read_until(Board.SIGN_OFF.rstrip())
            self.door.read_until(b"\r\n")  # the sign-off's colour ends before its line end
            self.assertEqual(self.door.expect_end(), 0)


if __name__ == "__main__":
    unittest.main()
