"""Archives of other formats through the door (BROVALE_FORMATS): the search,
the listing's columns against 7-Zip's own listing, Read, Test and Extract of
members, and archives inside archives, on a socket line with graphics off,
with the real brovale-unzip and brovale-zip."""

import gzip
import io
import os
import shutil
import socket
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

sys.dont_write_bytecode = True  # run as a script from CTest: no __pycache__ in the source tree

from harness import Board, binary  # noqa: E402
from lha import lzh_archive  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = os.path.join(HERE, "..", "fixtures", "libarchive")
MENU_END = b"<Q>uit: "
ALL = {"BROVALE_FORMATS": "all"}


def make(tool_args, files, cwd):
    """Runs an archiver of another project on the files in cwd."""
    subprocess.run(tool_args + files, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)


def seven_zip_listing(path):
    """7zz's technical listing: one dict a file (directories left out)."""
    out = subprocess.run(["7zz", "l", "-slt", path], capture_output=True, text=True, check=True).stdout
    entries, entry = [], {}
    for line in out.split("\n----------\n", 1)[1].splitlines() + [""]:
        if line.strip():
            key, _, value = line.partition(" = ")
            entry[key] = value
            continue
        directory = entry.get("Folder") == "+" or "D" in entry.get("Attributes", "").split(" ")[0]
        if entry and not directory:
            entries.append(entry)
        entry = {}
    return entries


def member_lines(listing):
    """The member lines of the door's listing, between the two dash lines."""
    lines = listing.decode("latin-1").split("\r\n")
    start = next(i for i, l in enumerate(lines) if l.startswith(" -------  --------"))
    end = next(i for i in range(start + 1, len(lines)) if lines[i].startswith(" -------    "))
    return lines[start + 1:end]


def columns(line):
    return {"size": line[0:8].strip(), "method": line[10:18].strip(), "packed": line[18:26].strip(),
            "att": line[28:31], "crc": line[33:41].strip(), "date": line[43:51], "time": line[53:58],
            "name": line[60:]}


class FormatsBoard(unittest.TestCase):
    def setUp(self):
        self.board = Board()
        self.src = tempfile.mkdtemp(prefix="brovale-formats-")
        self.text = "".join("Line %d of the text member.\r\n" % n for n in range(15))
        for name, data in (("readme.txt", self.text), ("notes.doc", "notes\r\n"), ("data.bin", bytes(range(256)) * 9)):
            with open(os.path.join(self.src, name), "wb") as f:
                f.write(data.encode("latin-1") if isinstance(data, str) else data)

    def tearDown(self):
        self.board.cleanup()
        shutil.rmtree(self.src, ignore_errors=True)

    def archive(self, name, tool_args):
        path = os.path.join(self.src, name)
        make(tool_args + [path], ["readme.txt", "notes.doc", "data.bin"], self.src)
        return path

    def start(self, env=ALL):
        door = self.board.start(env=env)
        door.read_until(b"to view: ")
        return door

    def view(self, door, typed):
        door.send(typed + b"\r")
        return door.read_until(MENU_END)


class Listing(FormatsBoard):
    # 7z keeps names in Unicode: on a UTF-8 line they go out as UTF-8, made
    # safe as a ZIP entry's UTF-8 name is (a bidi control shows as "?").
    def test_unicode_names_on_a_utf8_line(self):
        for name in ("na\u00efve\u2013x.txt", "evil\u202etxt.exe"):
            with open(os.path.join(self.src, name), "w") as f:
                f.write("x\r\n")
        make(["7zz", "a", os.path.join(self.src, "u.7z")], ["na\u00efve\u2013x.txt", "evil\u202etxt.exe"], self.src)
        shutil.copy(os.path.join(self.src, "u.7z"), self.board.path("FILES1", "U.7Z"))
        door = self.start(env=dict(ALL, BROVALE_CHARSET="utf8"))
        names = [columns(l.encode("latin-1").decode("utf-8"))["name"] for l in member_lines(self.view(door, b"U.7Z"))]
        self.assertEqual(sorted(names), ["evil?txt.exe", "na\u00efve\u2013x.txt"])
        door.send(b"Q")

    # Each format's columns: size, date, time and name as 7zz lists them;
    # the method, packed size and check value where the format stores them.
    def test_columns_match_seven_zip(self):
        cases = [
            ("A.7Z", self.archive("a.7z", ["7zz", "a", "-m0=LZMA2"])),
            ("B.CAB", self.archive("b.cab", ["gcab", "-c", "-z"])),
            ("C.TGZ", self.archive("c.tgz", ["tar", "czf"])),
            ("D.LZH", os.path.join(SAMPLES, "lha_lh6.lzh")),
            ("E.CAB", os.path.join(SAMPLES, "cab_3.cab")),
        ]
        for name, path in cases:
            shutil.copy(path, self.board.path("FILES1", name))
        door = self.start()
        for name, path in cases:
            with self.subTest(archive=name):
                listing = self.view(door, name.encode())
                self.assertIn(("Displaying contents of %s: " % name).encode(), listing)
                got = [columns(l) for l in member_lines(listing)]
                if name.endswith(".TGZ"):
                    theirs = [{"Path": p, "Size": str(os.path.getsize(os.path.join(self.src, p)))}
                              for p in ("readme.txt", "notes.doc", "data.bin")]
                else:
                    theirs = seven_zip_listing(path)
                self.assertEqual([g["name"] for g in got], [t["Path"] for t in theirs])
                for g, t in zip(got, theirs):
                    self.assertEqual(g["size"], t["Size"])
                    if "Modified" in t and not t["Modified"].startswith("19"):
                        y, m, d = t["Modified"][:10].split("-")
                        self.assertEqual(g["date"], "%s-%s-%s" % (m, d, y[2:]))
                        self.assertEqual(g["time"], t["Modified"][11:16])
                    if name.endswith(".LZH"):
                        self.assertEqual(g["method"], t["Method"])
                        self.assertEqual(g["crc"], t["CRC"][-4:])
                        self.assertEqual(g["packed"], t["Packed Size"])
                    if name.endswith(".CAB"):
                        self.assertEqual(g["method"].upper(), t["Method"].upper().replace("MSZIP", "MSZIP"))
                        self.assertEqual(g["crc"], "")
                    if name.endswith(".TGZ"):
                        self.assertEqual((g["method"], g["crc"]), ("gzip", ""))
            door.send(b"N")
            door.read_until(b"to view: ")
        door.send(b"\r")
        door.read_until(MENU_END)
        door.send(b"Q")

    # RAR: Debian's 7zz reads no RAR, so the columns are those of the
    # headers, checked once; bsdtar -tv agrees on names and sizes.
    def test_rar_columns(self):
        shutil.copy(os.path.join(SAMPLES, "rar_compress_best.rar"), self.board.path("FILES1", "BEST.RAR"))
        door = self.start()
        lines = member_lines(self.view(door, b"BEST.RAR"))
        self.assertEqual(lines[0][:58], "   20111  RAR v29     5874  --w  5E05A663  06-26-11  22:25")
        names = [columns(l)["name"] for l in lines]
        tv = subprocess.run(["bsdtar", "-tvf", os.path.join(SAMPLES, "rar_compress_best.rar")],
                            capture_output=True, text=True, check=True).stdout.splitlines()
        files = [l.split()[-1] for l in tv if l.startswith("-")]
        self.assertEqual(names, files)
        door.send(b"Q")

    # The contents decide: a .ZIP that is a 7z lists as 7z; a .LZH that is no
    # archive gives the reader's message; with ZIP alone, nothing changes.
    def test_contents_decide_the_format(self):
        shutil.copy(self.archive("a.7z", ["7zz", "a"]), self.board.path("FILES1", "SEVEN.ZIP"))
        self.board.add_file("FILES1", "JUNK.LZH", b"-lh5- this is no archive at all" * 20)
        with open(self.archive("b.7z", ["7zz", "a"]), "rb") as f:
            self.board.add_file("FILES1", "CUT.7Z", f.read()[:60])
        door = self.start()
        listing = self.view(door, b"SEVEN")
        self.assertEqual(len(member_lines(listing)), 3)
        self.assertIn(b"Displaying contents of SEVEN.ZIP: ", listing)
        door.send(b"N")  # the main menu's New
        door.read_until(b"to view: ")
        door.send(b"JUNK.LZH\r")
        self.assertIn(b"JUNK.LZH is not a valid Zipfile!\r\n", door.read_until(MENU_END))
        door.send(b"N")
        door.read_until(b"to view: ")
        door.send(b"CUT.7Z\r")
        self.assertIn(b"Error in CUT.7Z!\r\n", door.read_until(MENU_END))
        door.send(b"Q")

        door = self.start(env={})
        door.send(b"SEVEN\r")
        self.assertIn(b"SEVEN.ZIP is not a valid Zipfile!\r\n", door.read_until(MENU_END))
        door.send(b"N")
        door.read_until(b"to view: ")
        door.send(b"JUNK.LZH\r")
        self.assertIn(b"Sorry, the file extension must be .ZIP or .EXE\r\n", door.read_until(b"to view: "))
        door.send(b"\r")
        door.read_until(MENU_END)
        door.send(b"Q")


class Search(FormatsBoard):
    # A name without an extension: BASE.ZIP first in an area, else BASE in
    # any enabled format; the messages name BASE.*.
    def test_name_without_extension(self):
        self.board.write_areas([("C:\\FILES1", 10), ("C:\\FILES2", 10)])
        os.makedirs(self.board.path("FILES2"))
        seven = self.archive("a.7z", ["7zz", "a"])
        shutil.copy(seven, self.board.path("FILES1", "GAME.7Z"))
        zipped = io.BytesIO()
        with zipfile.ZipFile(zipped, "w") as z:
            z.writestr("zip.txt", "zip\r\n")
        self.board.add_file("FILES1", "BOTH.LZH", lzh_archive([("lzh.txt", "lzh\r\n")]))
        self.board.add_file("FILES1", "BOTH.ZIP", zipped.getvalue())
        self.board.add_file("FILES2", "LATER.LZH", lzh_archive([("later.txt", "later\r\n")]))
        door = self.start()
        self.assertIn(b"Displaying contents of GAME.7Z: ", self.view(door, b"GAME"))
        door.send(b"N")
        door.read_until(b"to view: ")
        self.assertIn(b"Displaying contents of BOTH.ZIP: ", self.view(door, b"BOTH"))
        door.send(b"N")
        door.read_until(b"to view: ")
        listing = self.view(door, b"LATER")
        self.assertIn(b"Searching..\r\n", listing)  # the second area holds it
        self.assertIn(b"Displaying contents of LATER.LZH: ", listing)
        door.send(b"N")
        door.read_until(b"to view: ")
        door.send(b"NONE\r")
        self.assertIn(b"No Zipfile was found as NONE.*\r\n", door.read_until(MENU_END))
        # A pattern lists every offered format, in the order of the names.
        door.send(b"N")
        door.read_until(b"to view: ")
        door.send(b"BOTH.*\r")
        first = door.read_until(b"<Y/n>? ")
        self.assertIn(b"Displaying contents of BOTH.LZH: ", first)
        door.send(b"Y")
        self.assertIn(b"Displaying contents of BOTH.ZIP: ", door.read_until(b"<Y/n>? "))
        door.send(b"N")
        door.read_until(MENU_END)
        door.send(b"Q")


class Members(FormatsBoard):
    # Read, Test and Extract on a 7z member: the text as stored, the test's
    # line, and EXTRACT.ZIP holding it deflated, byte for byte.
    def test_read_test_extract(self):
        for archive, args in (("A.7Z", ["7zz", "a", "-m0=PPMd"]), ("B.CAB", ["gcab", "-c", "-z"])):
            shutil.copy(self.archive(archive.lower(), args), self.board.path("FILES1", archive))
        # A directory and a member in it come first: positions count them too.
        os.makedirs(os.path.join(self.src, "docs"))
        with open(os.path.join(self.src, "docs", "other.txt"), "w") as f:
            f.write("other\r\n")
        make(["tar", "cf", self.board.path("FILES1", "C.TAR")], ["docs", "notes.doc", "readme.txt", "data.bin"], self.src)
        door = self.start()
        for archive in ("A.7Z", "B.CAB", "C.TAR"):
            with self.subTest(archive=archive):
                self.view(door, archive.encode())
                door.send(b"P")
                door.read_until(b"for all: ")
                door.send(b"README.TXT\r")
                door.read_until(b"readme.txt    : ")
                door.send(b"T")
                self.assertIn(b"readme.txt passed the CRC test.\r\n", door.read_until(b"readme.txt    : "))
                # These formats keep no text flag: the first bytes show text.
                door.send(b"R")
                shown = door.read_until(b"Press [Enter] to continue: ")
                self.assertNotIn(b"probably not a text file", shown)
                self.assertIn(self.text.encode("latin-1"), shown)
                door.send(b"\r")
                door.read_until(b"readme.txt    : ")
                door.send(b"E")
                self.assertIn(b"readme.txt has been placed in EXTRACT.ZIP\r\n", door.read_until(b"readme.txt    : "))
                door.send(b"S")
                door.read_until(MENU_END)
                door.send(b"T")
                report = door.read_until(b"Press [Enter] to continue: ")
                self.assertIn(b"No errors: %d members tested.\r\n" % (4 if archive == "C.TAR" else 3), report)
                door.send(b"\r")
                door.read_until(MENU_END)
                door.send(b"N")
                door.read_until(b"to view: ")
        door.send(b"\r")
        door.read_until(MENU_END)
        door.send(b"Q")
        door.read_quiet()
        with zipfile.ZipFile(self.board.path("EXTRACT", "EXTRACT.ZIP")) as z:
            info = z.getinfo("readme.txt")
            self.assertEqual(info.compress_type, zipfile.ZIP_DEFLATED)
            self.assertEqual(z.read("readme.txt"), self.text.encode("latin-1"))
        self.assertEqual(os.listdir(self.board.work), [])


    # A binary member of a format with no text flag is still asked about.
    def test_binary_member_is_asked_about(self):
        shutil.copy(self.archive("a.7z", ["7zz", "a"]), self.board.path("FILES1", "A.7Z"))
        door = self.start()
        self.view(door, b"A.7Z")
        door.send(b"P")
        door.read_until(b"for all: ")
        door.send(b"DATA.BIN\r")
        door.read_until(b"data.bin      : ")
        door.send(b"R")
        self.assertIn(b"data.bin is probably not a text file.", door.read_until(b">? "))
        door.send(b"N")
        door.read_until(b"data.bin      : ")
        door.send(b"S")
        door.read_until(MENU_END)
        door.send(b"Q")
        door.read_quiet()
        self.assertEqual(os.listdir(self.board.work), [])


class Refusals(FormatsBoard):
    # An encrypted member: Read and Test say so, on one line, at once.
    def test_encrypted_member(self):
        shutil.copy(os.path.join(SAMPLES, "7zip_encryption.7z"), self.board.path("FILES1", "SECRET.7Z"))
        door = self.start()
        self.view(door, b"SECRET")
        door.send(b"P")
        door.read_until(b"for all: ")
        door.send(b"\r")
        door.read_until(b"bar.txt       : ")
        door.send(b"T")
        self.assertIn(b"Aborting Request - bar.txt is encrypted\r\n", door.read_until(b"bar.txt       : "))
        door.send(b"S")
        door.read_until(MENU_END)
        door.send(b"Q")
        door.read_quiet()


def nested_zip(inner_7z):
    """FILES.ZIP holding DISK1.LZH holding DISK1/DEEP.7Z."""
    lzh = lzh_archive([("DISK1/DEEP.7Z", inner_7z), ("note.txt", "a note\r\n")])
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("DISK1.LZH", lzh)
        z.writestr("readme.txt", "outer\r\n")
    return out.getvalue()


class Nested(FormatsBoard):
    def deep_7z(self):
        make(["7zz", "a", os.path.join(self.src, "deep.7z")], ["readme.txt"], self.src)
        with open(os.path.join(self.src, "deep.7z"), "rb") as f:
            return f.read()

    def process_all(self, door, until):
        door.send(b"P")
        door.read_until(b"for all: ")
        door.send(b"\r")
        return door.read_until(until)

    # ZIP > LZH > 7Z: the innermost member is read and extracted; N and Q
    # come back out, each inner archive deleted; nothing stays behind.
    def test_zip_lzh_7z(self):
        self.board.add_file("FILES1", "FILES.ZIP", nested_zip(self.deep_7z()))
        door = self.start()
        self.view(door, b"FILES")
        line = self.process_all(door, b"<V>iew: ")
        self.assertTrue(line.endswith(b"DISK1.LZH     <V>iew: "))
        door.send(b"V")
        listing = door.read_until(MENU_END)
        # The whole "<V>iew: " goes, and the word stands where Read or Next would.
        self.assertTrue(listing.startswith(b"\b \b" * 8 + b"  View\r\n"), listing[:40])
        self.assertIn(b"Displaying contents of FILES.ZIP > DISK1.LZH: ", listing)
        self.assertIn(b"   -lh0-   ", listing)
        self.process_all(door, b"DEEP.7Z       <V>iew: ")
        door.send(b"V")
        listing = door.read_until(MENU_END)
        self.assertIn(b"Displaying contents of FILES.ZIP > DISK1.LZH > DEEP.7Z: ", listing)
        door.send(b"H")  # inside, N and Q go back out, and the help says so
        shown = door.read_until(MENU_END)
        self.assertIn(b"<N>ew ........ Go back to the archive this one is in\r\n", shown)
        self.assertIn(b"<Q>uit ....... Go back to the archive this one is in\r\n", shown)
        door.send(b"T")  # the whole inner archive tested, under its own name
        report = door.read_until(b"Press [Enter] to continue: ")
        self.assertIn(b"Results from Pkunzip:\r\nTesting DEEP.7Z\r\n", report)
        self.assertIn(b"No errors: 1 member tested.\r\n", report)
        door.send(b"\r")
        door.read_until(MENU_END)
        self.process_all(door, b"readme.txt    : ")
        door.send(b"R")
        self.assertIn(self.text.encode("latin-1"), door.read_until(b"Press [Enter] to continue: "))
        door.send(b"\r")
        door.read_until(b"readme.txt    : ")
        door.send(b"E")
        self.assertIn(b"readme.txt has been placed in EXTRACT.ZIP\r\n", door.read_until(b"readme.txt    : "))
        door.send(b"S")
        door.read_until(MENU_END)
        door.send(b"Q")  # back to DISK1.LZH's Process menu, at DEEP.7Z
        self.assertTrue(door.read_until(b"<V>iew: ").endswith(b"DEEP.7Z       <V>iew: "))
        door.send(b"N")
        door.read_until(b"note.txt      : ")
        door.send(b"S")
        door.read_until(MENU_END)
        door.send(b"N")  # back to FILES.ZIP, at DISK1.LZH
        door.read_until(b"DISK1.LZH     <V>iew: ")
        door.send(b"N")
        door.read_until(b"readme.txt    : ")  # the walk goes on behind it
        door.send(b"T")  # and acts on the outer archive's own entry
        self.assertIn(b"readme.txt passed the CRC test.\r\n", door.read_until(b"readme.txt    : "))
        door.send(b"S")
        door.read_until(MENU_END)
        self.assertEqual(self.leftovers(), [])
        door.send(b"Q")
        door.read_quiet()
        with zipfile.ZipFile(self.board.path("EXTRACT", "EXTRACT.ZIP")) as z:
            self.assertEqual(z.read("readme.txt"), self.text.encode("latin-1"))
        self.assertEqual(os.listdir(self.board.work), [])

    def leftovers(self):
        found = []
        for root, _, files in os.walk(self.board.work):
            found += files
        return found

    # At most 4 levels; within BROVALE_NESTED_LIMIT.
    def test_bounds(self):
        level = lzh_archive([("in.txt", "x\r\n")])
        for n in range(4):
            out = io.BytesIO()
            with zipfile.ZipFile(out, "w") as z:
                z.writestr("L%d.ZIP" % (4 - n) if n else "L4.LZH", level)
            level = out.getvalue()
        self.board.add_file("FILES1", "TOP.ZIP", level)
        door = self.start()
        self.view(door, b"TOP")
        for n in (1, 2, 3):
            self.process_all(door, b"<V>iew: ")
            door.send(b"V")
            door.read_until(MENU_END)
        self.process_all(door, b"L4.LZH        <V>iew: ")
        door.send(b"V")
        self.assertIn(b"Sorry, archives open at most 4 deep\r\n", door.read_until(b"<V>iew: "))
        # Three archives deep, the caller hangs up: nothing of them outlives the call.
        door.hang_up()
        door.wait()
        self.assertEqual(os.listdir(self.board.work), [])

        # A name that says archive over contents that do not, which only
        # extracting shows (bzip2): V is offered, and refused once they are seen.
        fake = io.BytesIO()
        with zipfile.ZipFile(fake, "w", zipfile.ZIP_BZIP2) as z:
            z.writestr("FAKE.LZH", "just text\r\n")
        self.board.add_file("FILES1", "FAKE.ZIP", fake.getvalue())
        door = self.start()
        self.view(door, b"FAKE")
        self.process_all(door, b"FAKE.LZH      <V>iew: ")
        door.send(b"V")
        self.assertIn(b"Sorry, FAKE.LZH is not an archive\r\n", door.read_until(b"<V>iew: "))
        door.send(b"S")
        door.read_until(MENU_END)
        self.assertEqual(self.leftovers(), [])  # nothing of it stays during the call
        door.send(b"Q")
        door.read_quiet()
        door.wait()

        # A name too long for the path the door keeps it under: refused,
        # and the call goes on.
        long_name = "A_DISK_IMAGE_WITH_A_NAME_FAR_LONGER_THAN_MOST_ARCHIVES.LZH"
        holder = io.BytesIO()
        with zipfile.ZipFile(holder, "w") as z:
            z.writestr(long_name, lzh_archive([("in.txt", "x\r\n")]))
        self.board.add_file("FILES1", "LONG.ZIP", holder.getvalue())
        door = self.start()
        self.view(door, b"LONG")
        self.process_all(door, b"<V>iew: ")
        door.send(b"V")
        self.assertIn(b"Sorry, %s cannot be opened\r\n" % long_name.encode(), door.read_until(b"<V>iew: "))
        door.send(b"S")
        door.read_until(MENU_END)
        door.send(b"Q")
        door.read_quiet()
        self.assertEqual(door.wait(), 0)
        self.assertEqual(os.listdir(self.board.work), [])

        self.board.add_file("FILES1", "BIG.ZIP", nested_zip(os.urandom(5000)))
        door = self.start(env={"BROVALE_FORMATS": "zip,lha", "BROVALE_NESTED_LIMIT": "4"})
        self.view(door, b"BIG")
        self.process_all(door, b"<V>iew: ")
        door.send(b"V")
        self.assertIn(b"Sorry, there is no room to open DISK1.LZH\r\n", door.read_until(b"<V>iew: "))
        door.send(b"S")
        door.read_until(MENU_END)
        door.send(b"Q")
        door.read_quiet()

    def offers(self, door, count):
        """The Process walk over every member: each name and whether V is
        offered for it, the walk moved on with N."""
        seen = {}
        for n in range(count):
            line = door.read_until(b": ") if n else self.process_all(door, b": ")
            shown = line.rsplit(b"\r\n", 1)[-1][20:]
            seen[shown[:14].decode("latin-1").rstrip()] = shown[14:] == b"<V>iew: "
            if n < count - 1:
                door.send(b"N")
        return seen

    def open_member(self, door, outer, name):
        """Walks to the member, opens it with V and comes back out at it."""
        door.send(b"P")
        door.read_until(b"for all: ")
        door.send(name.encode() + b"\r")
        door.read_until(b"<V>iew: ")
        door.send(b"V")
        listing = door.read_until(MENU_END)
        self.assertIn(("Displaying contents of %s > %s: " % (outer, name)).encode(), listing)
        self.assertIn(b"in.txt", listing)
        door.send(b"Q")
        door.read_until(b"<V>iew: ")
        door.send(b"S")
        door.read_until(MENU_END)

    # V is offered by what a member's first bytes are: read where a stored
    # member lies, inflated for a deflated one, through the reader for a
    # member of another format; by the name only where just extracting would
    # show them (bzip2). Other members keep the plain line.
    def test_offer_by_contents(self):
        lzh = lzh_archive([("in.txt", "inside\r\n")])
        text = "just text, " * 40
        packed = io.BytesIO()
        with tarfile.open(fileobj=packed, mode="w:gz") as t:
            t.addfile(tarfile.TarInfo("in.txt"), io.BytesIO(b""))
        tgz = packed.getvalue()
        rows = [  # name, stored as, data, whether V is offered
            ("TEXT.LZH", zipfile.ZIP_STORED, text, False),     # a text named as an archive
            ("DEFL.LZH", zipfile.ZIP_DEFLATED, text, False),   # ... deflated
            ("DISK1.DAT", zipfile.ZIP_STORED, lzh, True),      # an LZH under another name
            ("DISK2.DAT", zipfile.ZIP_DEFLATED, lzh, True),    # ... deflated
            ("BZ.LZH", zipfile.ZIP_BZIP2, lzh, True),          # unseen: its name says archive
            ("BZ.DAT", zipfile.ZIP_BZIP2, lzh, False),         # unseen: its name does not
            ("SRC.TGZ", zipfile.ZIP_STORED, tgz, True),        # compressed whole: a tar's name says tar
            ("NOTES.GZ", zipfile.ZIP_STORED, gzip.compress(text.encode()), False),  # ... any other does not
            ("readme.txt", zipfile.ZIP_DEFLATED, text, False),
        ]
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w") as z:
            for name, method, data, _ in rows:
                z.writestr(zipfile.ZipInfo(name, (2024, 1, 2, 3, 4, 6)), data, compress_type=method)
        self.board.add_file("FILES1", "OUTER.ZIP", out.getvalue())
        for name, _, data, _ in rows:
            with open(os.path.join(self.src, name), "wb") as f:
                f.write(data.encode("latin-1") if isinstance(data, str) else data)
        names = [r[0] for r in rows if r[1] != zipfile.ZIP_BZIP2]
        make(["7zz", "a", "-ms=on", self.board.path("FILES1", "OUTER.7Z")], names, self.src)

        door = self.start()
        self.view(door, b"OUTER.ZIP")
        self.assertEqual(self.offers(door, len(rows)), {r[0]: r[3] for r in rows})
        door.send(b"S")
        door.read_until(MENU_END)
        for name in ("DISK1.DAT", "DISK2.DAT"):
            with self.subTest(name):
                self.open_member(door, "OUTER.ZIP", name)
        door.send(b"N")
        door.read_until(b"to view: ")
        self.view(door, b"OUTER.7Z")
        self.assertEqual(self.offers(door, len(names)), {r[0]: r[3] for r in rows if r[0] in names})
        door.send(b"S")
        door.read_until(MENU_END)
        self.open_member(door, "OUTER.7Z", "DISK2.DAT")
        door.send(b"Q")
        door.read_quiet()
        self.assertEqual(os.listdir(self.board.work), [])

    # A member of an inner archive named like the hidden directory the door
    # keeps that inner archive in is read like any other, and the walk goes on
    # over the inner archive as it was.
    def test_member_named_as_the_kept_archive(self):
        lzh = lzh_archive([(".NESTED1", "the member\r\n"), ("note.txt", "a note\r\n")])
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w") as z:
            z.writestr("DISK1.LZH", lzh)
        self.board.add_file("FILES1", "FILES.ZIP", out.getvalue())
        door = self.start()
        self.view(door, b"FILES")
        self.process_all(door, b"<V>iew: ")
        door.send(b"V")
        door.read_until(MENU_END)
        self.process_all(door, b".NESTED1      : ")
        door.send(b"R")
        self.assertIn(b"the member", door.read_until(b"Press [Enter] to continue: "))
        door.send(b"\r")
        door.read_until(b".NESTED1      : ")
        door.send(b"N")
        door.read_until(b"note.txt      : ")
        door.send(b"S")
        door.read_until(MENU_END)
        door.send(b"Q")
        door.read_until(b"DISK1.LZH     <V>iew: ")
        door.send(b"S")
        door.read_until(MENU_END)
        door.send(b"Q")
        door.read_quiet()
        self.assertEqual(os.listdir(self.board.work), [])

    # A hang-up while the inner archive is being extracted: the archiver is
    # stopped, the call ends, the work directory is empty.
    def test_hang_up_during_inner_extraction(self):
        self.board.add_file("FILES1", "FILES.ZIP", nested_zip(self.deep_7z()))
        slow = self.board.write("slow-unzip.sh", "#!/bin/sh\nsleep 1\nexec %s \"$@\"\n" % binary("brovale-unzip"))
        os.chmod(slow, 0o755)
        config = ["C:\\BBS\\DORINFO1.DEF", "Test Board", binary("brovale-zip"), slow, "C:\\WORK", "C:\\EXTRACT", "500"]
        self.board.write_config(config)
        door = self.start()
        self.view(door, b"FILES")
        self.process_all(door, b"<V>iew: ")
        door.send(b"V")
        door.read_until(b"[ Extracting ] ")
        door.hang_up()
        door.wait()
        self.assertEqual(os.listdir(self.board.work), [])


class SetUp(FormatsBoard):
    # Words that name no format, a limit that is no number: set-up faults,
    # in the system log, before the caller sees anything.
    def test_faults_in_the_settings(self):
        for env, message in (({"BROVALE_FORMATS": "zip,lzx"}, "BROVALE_FORMATS names no archive format lzx"),
                             ({"BROVALE_FORMATS": "all", "BROVALE_NESTED_LIMIT": "64M"},
                              "BROVALE_NESTED_LIMIT is not a number of kilobytes")):
            with self.subTest(message), Board() as board:
                log = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
                log.bind(board.log_path)
                with log:
                    door = board.start(line="forkpty", env=env)
                    self.assertEqual(door.expect_end(), 0)
                    self.assertEqual(door.received, b"")
                    log.settimeout(1)
                    self.assertTrue(log.recv(4096).decode("latin-1").endswith("Aborting - " + message))


if __name__ == "__main__":
    unittest.main()
