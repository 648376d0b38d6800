"""Drop files as Unix BBS hosts write them. Each host has its habits: the file
name in lower case, LF line ends, 2 for ANSI graphics, a line after the twelfth.
Every variant must start a call that reads the caller's level (line 11), time
(line 12) and graphics (line 10) as they were meant."""

import io
import os
import re
import unittest
import zipfile

from harness import Board, binary

HOSTILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "dropfiles", "hostile")
PROMPT = b"Enter the name of a Zipfile to view: "
MENU_END = b">uit: "
BOLD = b"\x1b[1m"

# host, file name, line end, graphics, lines after the twelfth
VARIANTS = [
    ("Synchronet", "dorinfo1.def", "\n", 2, []),                 # lower case, LF, 2 for ANSI
    ("Mystic", "dorinfo1.def", "\n", 1, []),                     # lower case, LF
    ("ENiGMA", "DORINFO1.DEF", "\r\n", 1, ["0"]),                # a 13th line
    ("WWIV", "DORINFO1.DEF", "\r\n", 2, ["-1"]),                 # 2 for ANSI and a 13th line
    ("plain text caller", "dorinfo1.def", "\n", 0, ["0"]),       # no graphics at all
]


def dropfile(end, graphics, extra):
    lines = ["MY BBS", "JOE", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "JANE", "CALLER", "Springfield",
             str(graphics), "50", "60"] + extra
    return end.join(lines) + end


def one_member_zip():
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        z.writestr("README.TXT", b"hello\r\n")
    return out.getvalue()


class DropFileVariants(unittest.TestCase):
    def call(self, board, graphics):
        """A call that lists the level-50 area's zipfile and quits; returns what the caller got."""
        door = board.start()
        first = door.read_until(PROMPT)
        door.send(b"demo\r")
        menu = door.read_until(MENU_END)
        door.send(b"Q")
        door.read_until(Board.SIGN_OFF.rstrip())
        self.assertEqual(door.wait(), 0)
        # With graphics the call opens bold, before the form feed, and the menu is coloured.
        if graphics:
            self.assertTrue(first.startswith(BOLD + b"\f"), first)
            self.assertRegex(menu, rb"\x1b\[1m\x1b\[32m\[\x1b\[37m6[01] min\x1b\[32m\] <\x1b\[37mV")
        else:
            self.assertTrue(first.startswith(b"\f"), first)
            self.assertNotIn(b"\x1b", door.received)
            self.assertRegex(menu, rb"\[6[01] min\] <V>iew")
        # Line 11 gave level 50, enough for the area: the zipfile was found and listed.
        self.assertIn(b"DEMO.ZIP", menu)
        self.assertIn(b"README.TXT", menu)

    def test_each_host_starts_a_call(self):
        for host, name, end, graphics, extra in VARIANTS:
            with self.subTest(host), Board() as board:
                board.remove("BBS/DORINFO1.DEF")
                board.write("BBS/" + name, dropfile(end, graphics, extra))
                board.write_config(end=end)
                board.write_areas([("C:\\FILES1", 50)], end=end)
                board.add_file("FILES1", "DEMO.ZIP", one_member_zip())
                self.call(board, graphics)

    def test_config_naming_the_drop_file_by_its_unix_path(self):
        # The guide's set-up: line 1 of BROVALE.CFG is the path the host writes, in lower case.
        with Board() as board:
            board.remove("BBS/DORINFO1.DEF")
            path = board.write("BBS/dorinfo1.def", dropfile("\n", 2, ["0"]))
            board.write_config([path, "Test Board", binary("brovale-zip"), binary("brovale-unzip"),
                                board.work, board.extract, "500"], end="\n")
            board.write_areas([(board.path("FILES1"), 50)], end="\n")
            board.add_file("FILES1", "DEMO.ZIP", one_member_zip())
            self.call(board, 2)

    def test_a_cr_typed_into_a_field_does_not_raise_the_level(self):
        # The callers of tests/fixtures/dropfiles/hostile/ are at level 10, with
        # "200" typed into a field behind carriage returns: the level-200 area
        # stays closed to them, the level-10 one open.
        for name in ("DOOR.SYS", "DOOR32.SYS"):
            with self.subTest(name), Board() as board:
                with open(os.path.join(HOSTILE, name), "rb") as f:
                    path = board.write("BBS/" + name, f.read())
                board.write_config([path, "Test Board", binary("brovale-zip"), binary("brovale-unzip"),
                                    board.work, board.extract, "500"], end="\n")
                board.write_areas([(board.path("FILES1"), 10), (board.path("SYSOP"), 200)], end="\n")
                board.add_file("FILES1", "DEMO.ZIP", one_member_zip())
                board.add_file("SYSOP", "SECRET.ZIP", one_member_zip())
                door = board.start()
                door.read_until(PROMPT)
                door.send(b"secret\r")
                refused = door.read_until(PROMPT)
                self.assertIn(b"Searching.\r\n", refused)  # one dot: the one area the level opens
                self.assertIn(b"No Zipfile was found as SECRET.ZIP", refused)
                door.send(b"demo\r")
                menu = door.read_until(MENU_END)
                self.assertIn(b"README.TXT", menu)
                self.assertRegex(menu, rb"\[6[01] min\]")  # line 19 or 9: the minutes stayed in place
                door.send(b"Q")
                door.read_until(Board.SIGN_OFF.rstrip())
                self.assertEqual(door.wait(), 0)


if __name__ == "__main__":
    unittest.main()
