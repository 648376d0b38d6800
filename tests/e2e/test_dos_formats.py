"""ARJ, ARC and ZOO through the door (BROVALE_FORMATS): the listing's columns
against arj's and arc's own listings, Read, Test and Extract of members,
a damaged member's failed test, and an ARJ inside a ZIP, on a socket line
with graphics off, with the real brovale-unzip and brovale-zip."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
import zlib

sys.dont_write_bytecode = True  # run as a script from CTest: no __pycache__ in the source tree

from harness import Board  # noqa: E402
from test_formats import MENU_END, columns, member_lines  # noqa: E402

ALL = {"BROVALE_FORMATS": "all"}
# 1996-03-15 14:30 local time, the members' modification time.
STAMP = time.mktime((1996, 3, 15, 14, 30, 0, 0, 0, -1))


def have(*programs):
    return all(shutil.which(p) for p in programs)


@unittest.skipUnless(have("arj", "arc"), "Debian's arj and arc make the archives")
class DosBoard(unittest.TestCase):
    def setUp(self):
        self.board = Board()
        self.src = tempfile.mkdtemp(prefix="brovale-dos-")
        self.text = "".join("Line %d of the text member.\r\n" % n for n in range(15))
        self.files = {"README.TXT": self.text.encode("latin-1"), "NOTES.DOC": b"notes\r\n",
                      "DATA.BIN": bytes(range(256)) * 9}
        for name, data in self.files.items():
            path = os.path.join(self.src, name)
            with open(path, "wb") as f:
                f.write(data)
            os.utime(path, (STAMP, STAMP))

    def tearDown(self):
        self.board.cleanup()
        shutil.rmtree(self.src, ignore_errors=True)

    def make(self, name, tool_args):
        path = os.path.join(self.src, name)
        subprocess.run(tool_args + [path] + list(self.files), cwd=self.src, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        shutil.copy(path, self.board.path("FILES1", name))
        return path

    def start(self):
        door = self.board.start(env=ALL)
        door.read_until(b"to view: ")
        return door

    def view(self, door, typed):
        door.send(typed + b"\r")
        return door.read_until(MENU_END)


class Listing(DosBoard):
    # Sizes, packed sizes, check values, dates and methods as arj and arc list them.
    def test_columns_match_the_archivers(self):
        arj = self.make("M1.ARJ", ["arj", "a", "-y", "-m1"])
        arc = self.make("A.ARC", ["arc", "aw"])
        arj_list = subprocess.run(["arj", "v", arj], capture_output=True, text=True, check=True).stdout
        packed = dict(re.findall(r"\d{3}\) (\S+)\n\s+\d+ \S+\s+\d+\s+(\d+)", arj_list))
        arc_list = subprocess.run(["arc", "v", arc], capture_output=True, text=True, check=True).stdout
        arc_rows = {f[0]: f for f in (l.split() for l in arc_list.splitlines()) if f and f[0] in self.files}
        door = self.start()
        for name in ("M1.ARJ", "A.ARC"):
            with self.subTest(archive=name):
                listing = self.view(door, name.encode())
                self.assertIn(("Displaying contents of %s: " % name).encode(), listing)
                got = [columns(l) for l in member_lines(listing)]
                self.assertEqual(sorted(g["name"] for g in got), sorted(self.files))
                for g in got:
                    data = self.files[g["name"]]
                    self.assertEqual(g["size"], str(len(data)))
                    self.assertEqual((g["date"], g["time"]), ("03-15-96", "14:30"))
                    self.assertEqual(g["att"], "--w")
                    if name.endswith(".ARJ"):
                        self.assertEqual(g["method"], "ARJ -m1" if len(data) > 10 else "Stored")
                        self.assertEqual(g["packed"], packed[g["name"]])
                        self.assertEqual(g["crc"], "%08X" % zlib.crc32(data))
                    else:
                        row = arc_rows[g["name"]]  # name, length, stowage, SF, size now, date (3), time, CRC
                        self.assertEqual(g["packed"], row[4])
                        self.assertEqual(g["crc"], row[-1].upper())
                        self.assertEqual(g["method"], {"--": "Stored"}.get(row[2], row[2]))
                door.send(b"N")
                door.read_until(b"to view: ")
        door.send(b"\r")
        door.read_until(MENU_END)
        door.send(b"Q")
        door.read_quiet()


class Members(DosBoard):
    # Read, Test and Extract on a member of each: the text as stored, the
    # test's line, and EXTRACT.ZIP holding it deflated, byte for byte.
    def test_read_test_extract(self):
        archives = (("M4.ARJ", ["arj", "a", "-y", "-m4"]), ("Q.PAK", ["arc", "awq"]))
        for name, args in archives:
            self.make(name, args)
        door = self.start()
        for name, _ in archives:
            with self.subTest(archive=name):
                self.view(door, name.encode())
                door.send(b"P")
                door.read_until(b"for all: ")
                door.send(b"README.TXT\r")
                door.read_until(b"README.TXT    : ")
                door.send(b"T")
                self.assertIn(b"README.TXT passed the CRC test.\r\n", door.read_until(b"README.TXT    : "))
                door.send(b"R")
                # The first bytes show text: the door does not ask.
                shown = door.read_until(b"Press [Enter] to continue: ")
                self.assertIn(self.text.encode("latin-1"), shown)
                door.send(b"\r")
                door.read_until(b"README.TXT    : ")
                door.send(b"E")
                self.assertIn(b"README.TXT has been placed in EXTRACT.ZIP\r\n", door.read_until(b"README.TXT    : "))
                door.send(b"S")
                door.read_until(MENU_END)
                door.send(b"T")
                self.assertIn(b"No errors: 3 members tested.\r\n", door.read_until(b"Press [Enter] to continue: "))
                door.send(b"\r")
                door.read_until(MENU_END)
                door.send(b"N")
                door.read_until(b"to view: ")
        door.send(b"\r")
        door.read_until(MENU_END)
        door.send(b"Q")
        door.read_quiet()
        with zipfile.ZipFile(self.board.path("EXTRACT", "EXTRACT.ZIP")) as z:
            info = z.getinfo("README.TXT")
            self.assertEqual(info.compress_type, zipfile.ZIP_DEFLATED)
            self.assertEqual(z.read("README.TXT"), self.text.encode("latin-1"))
        self.assertEqual(os.listdir(self.board.work), [])

    # A member whose data was changed fails its test, in red words, and the
    # others still pass.
    def test_damaged_member_fails_its_test(self):
        path = self.make("GOOD.ARJ", ["arj", "a", "-y", "-m1"])
        with open(path, "rb") as f:
            data = bytearray(f.read())
        # The README.TXT member's data: after its header, which ends before its name's CRC.
        at = data.index(b"README.TXT\0") + 40
        data[at] ^= 0x10
        with open(self.board.path("FILES1", "BAD.ARJ"), "wb") as f:
            f.write(data)
        door = self.start()
        self.view(door, b"BAD.ARJ")
        door.send(b"P")
        door.read_until(b"for all: ")
        door.send(b"\r")
        lines = b""
        for _ in self.files:
            door.read_until(b"    : ")
            door.send(b"T")
            lines += door.read_until(b"    : ")
            door.send(b"N")
        door.read_until(MENU_END)
        self.assertIn(b"README.TXT failed the CRC test!\r\n", lines)
        self.assertIn(b"DATA.BIN passed the CRC test.\r\n", lines)
        self.assertIn(b"NOTES.DOC passed the CRC test.\r\n", lines)
        door.send(b"Q")
        door.read_quiet()


class Nested(DosBoard):
    # An ARJ inside a ZIP: V opens it, and its member reads as stored.
    def test_arj_inside_zip(self):
        arj = self.make("INNER.ARJ", ["arj", "a", "-y", "-m2"])
        with zipfile.ZipFile(self.board.path("FILES1", "OUTER.ZIP"), "w", zipfile.ZIP_DEFLATED) as z:
            z.write(arj, "INNER.ARJ")
        door = self.start()
        self.view(door, b"OUTER.ZIP")
        door.send(b"P")
        door.read_until(b"for all: ")
        door.send(b"INNER.ARJ\r")
        door.read_until(b"INNER.ARJ     <V>iew: ")
        door.send(b"V")
        listing = door.read_until(MENU_END, timeout=10)
        self.assertIn(b"Displaying contents of OUTER.ZIP > INNER.ARJ: ", listing)
        self.assertEqual(sorted(columns(l)["name"] for l in member_lines(listing)), sorted(self.files))
        door.send(b"T")
        self.assertIn(b"No errors: 3 members tested.\r\n", door.read_until(b"Press [Enter] to continue: "))
        door.send(b"\r")
        door.read_until(MENU_END)
        door.send(b"Q")
        door.read_quiet()
        self.assertEqual(os.listdir(self.board.work), [])


if __name__ == "__main__":
    unittest.main()
