"""Callers who hang up at any moment, against the real door and archivers.

Each call plays a random caller: it answers whatever prompt the door shows
with a key that prompt takes (zipfile names and patterns, listing pages,
the Process menu's Read, Extract and Test, the whole-archive test, help),
and drops the line (a socket pair, a TCP connection with telnet, or a pty)
at a random moment: at a prompt, right after a key, or while the answer is
still arriving. Then:

- the door ends within a bounded time, with exit code 0;
- no child of the door (an archiver) outlives it;
- the work directory is empty (a whole-archive report cut off by the end of
  the call included);
- EXTRACT.ZIP is the one from before the call, or absent, or a sound archive
  whose members are those this call placed in it (perhaps with the one being
  added when the line dropped), each holding its member's bytes.

The calls run several at a time. BROVALE_HANGUP_SEED repeats a run (the seed
is printed on failure); BROVALE_HANGUP_CALLS changes the number of calls;
BROVALE_E2E_END_WITHIN the seconds a door may take to end (1 by default).
"""

import concurrent.futures
import ctypes
import io
import os
import random
import shutil
import signal
import tempfile
import time
import unittest
import zipfile

from harness import Board, binary

CALLS = int(os.environ.get("BROVALE_HANGUP_CALLS", "300"))
AT_ONCE = 8
END_WITHIN = float(os.environ.get("BROVALE_E2E_END_WITHIN", "1.0"))
PROMPT_TIMEOUT = 30.0  # a prompt that never comes is a fault, not a slow door

VIEW = b"Enter the name of a Zipfile to view: "
MENU = b"<Q>uit: "
MORE = b"More <Y/n/c>? "
AGAIN = b"<Y/n>? "             # the next occurrence of a pattern
ANYWAY = b"<y/N>? "            # reading a member not flagged as text
PATTERN = b"for all: "
ENTER = b"Press [Enter] to continue: "
COMMAND = b"Command: "         # EXTRACT.ZIP over its limit

# The archives of the shared file area: zipfile name -> [(stored name, data, text flag)].
# Every member's name without directories is unique, so that a member found in
# EXTRACT.ZIP names the bytes it must hold.
_rng = random.Random(20)
AREA = {
    "TEXTS.ZIP": [
        ("docs/long.txt", "".join("line %d of a long text\r\n" % n for n in range(1, 150)).encode(), True),
        ("short.txt", b"a short text\r\n", True),
        ("plain.dat", b"plain words without the text flag\r\n" * 4, False),
        ("-dash.txt", b"the member with a dash\r\n", True),
        ("xdash.txt", b"its lookalike\r\n", True),
    ],
    "BIG.ZIP": [
        ("big.txt", "".join("%05d %s\r\n" % (n, "x" * (n % 70)) for n in range(3000)).encode(), True),
        ("noise.bin", bytes(_rng.randrange(256) for _ in range(1 << 20)), False),
    ],
    "MANY.ZIP": [("m%02d.txt" % n, b"member %d\r\n" % n, True) for n in range(70)],
    "BAD.ZIP": [("crc.txt", b"a member whose stored CRC is wrong\r\n" * 8, True)],
}
MEMBER_DATA = {name.rsplit("/", 1)[-1]: data for members in AREA.values() for name, data, _ in members}
MEMBER_PROMPTS = {b"%-14s: " % name.encode(): name for name in MEMBER_DATA}

NAMES = [b"TEXTS", b"BIG", b"MANY", b"BAD", b"*", b"?A*", b"t*.zip", b"NOSUCH", b"B*.*", b""]
PATTERNS = [b"", b"", b"*.TXT", b"big.*", b"?dash.txt", b"-dash.txt", b"m1?.txt", b"nothing"]


def write_area(path):
    for zipname, members in AREA.items():
        with zipfile.ZipFile(os.path.join(path, zipname), "w") as z:
            for name, data, text in members:
                info = zipfile.ZipInfo(name, date_time=(2024, 5, 6, 7, 8, 10))
                info.compress_type = zipfile.ZIP_DEFLATED
                info.internal_attr = 1 if text else 0
                z.writestr(info, data)
    # BAD.ZIP: one byte of the deflated data changed.
    with open(os.path.join(path, "BAD.ZIP"), "r+b") as f:
        data = bytearray(f.read())
        data[30 + len("crc.txt") + 5] ^= 0x55
        f.seek(0)
        f.write(data)


def one_member_zip():
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(zipfile.ZipInfo("short.txt", date_time=(2024, 5, 6, 7, 8, 10)), b"a short text\r\n")
    return out.getvalue()


AREA_ZIP_ONE = one_member_zip()


def old_extract_zip():
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        z.writestr("old.txt", b"left from an earlier call\r\n")
    return out.getvalue()


def become_subreaper():
    """Orphans of the doors (an archiver whose door has gone) become our children."""
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_CHILD_SUBREAPER = 36
    return libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0


def stray_children():
    """Our children that are not doors: archivers left behind. Zombies among them are reaped."""
    me = os.getpid()
    strays = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        # A door still running (or not yet reaped by its thread), or one being started.
        if int(fields[1]) != me or comm == "brovale" or comm.startswith("python"):
            continue
        strays.append("%s %s (%s)" % (entry, comm, fields[0]))
        if fields[0] == "Z":
            try:
                os.waitpid(int(entry), os.WNOHANG)
            except ChildProcessError:
                pass
    return strays


class CallFault(AssertionError):
    pass


class RandomCaller:
    """One call: answers the door's prompts at random and hangs up at a random moment."""

    def __init__(self, area, seed):
        self.rng = random.Random(seed)
        self.area = area
        self.log = []            # what happened, for the failure message
        self.quit = False        # the caller asked the door to end
        self.extract_asked = False
        self.placed = set()      # members this call has seen placed in EXTRACT.ZIP since it was last new
        self.placed_ever = False
        self.adding = None       # the member of an Extract whose outcome has not been seen

    def note(self, text):
        self.log.append(text)

    def run(self):
        board = Board()
        try:
            return self._run(board)
        finally:
            board.cleanup()

    def _run(self, board):
        rng = self.rng
        limit = rng.choice(["500", "500", "0"])
        board.write_config([
            "C:\\BBS\\DORINFO1.DEF", "Test Board", binary("brovale-zip"), binary("brovale-unzip"),
            "C:\\WORK", "C:\\EXTRACT", limit,
        ])
        extract_zip = os.path.join(board.extract, "EXTRACT.ZIP")
        before = None
        if rng.random() < 0.5:
            before = old_extract_zip()
            with open(extract_zip, "wb") as f:
                f.write(before)
        self.note("limit %sK, EXTRACT.ZIP before: %s" % (limit, "yes" if before else "no"))

        line = rng.choice(["socket", "socket", "tcp", "pty"])
        self.note("line: %s" % line)
        door = board.start(args=[self.area + "/"], line=line)
        if rng.random() < 0.05:
            self.note("hang up during start-up")
            time.sleep(rng.uniform(0, 0.02))
        else:
            self.dialogue(door)
        door.hang_up()
        try:
            code = door.process.wait(END_WITHIN)
        except Exception:
            raise CallFault("the door did not end within %.1f s of the hang-up" % END_WITHIN)
        if code != 0:
            raise CallFault("exit code %d" % code)
        strays = stray_children()
        if strays:
            raise CallFault("left behind: %s" % ", ".join(strays))
        if not self.quit and "No carrier!" not in door.local():
            raise CallFault("the door did not see the carrier go: %r" % door.local()[-300:])

        left = sorted(os.listdir(board.work))
        if left:
            raise CallFault("left in the work directory: %r" % left)
        others = sorted(set(os.listdir(board.extract)) - {"EXTRACT.ZIP"})
        if others:
            raise CallFault("left in the extract directory: %r" % others)
        self.check_extract_zip(extract_zip, before)

    def check_extract_zip(self, path, before):
        try:
            with open(path, "rb") as f:
                now = f.read()
        except FileNotFoundError:
            now = None
        if now == before and not self.placed_ever:
            return
        if now is None:
            if self.placed or not (before is None or self.extract_asked):
                raise CallFault("EXTRACT.ZIP is gone, but held %r" % sorted(self.placed))
            return
        if not self.extract_asked:
            raise CallFault("EXTRACT.ZIP changed without an Extract")
        try:
            with zipfile.ZipFile(io.BytesIO(now)) as z:
                bad = z.testzip()
                names = set(z.namelist())
                if bad is not None:
                    raise CallFault("EXTRACT.ZIP: %s fails its CRC" % bad)
                for name in names:
                    if z.read(name) != MEMBER_DATA.get(name):
                        raise CallFault("EXTRACT.ZIP: %s does not hold its member's bytes" % name)
        except zipfile.BadZipFile as e:
            raise CallFault("EXTRACT.ZIP is not sound: %s" % e)
        allowed = [self.placed] + ([self.placed | {self.adding}] if self.adding else [])
        if names not in allowed:
            raise CallFault("EXTRACT.ZIP holds %r; expected one of %r" % (sorted(names), allowed))

    # -- the dialogue --------------------------------------------------------

    @staticmethod
    def at_prompt(door):
        """The prompt the door is waiting at, or None."""
        for prompt in (VIEW, MENU, MORE, AGAIN, ANYWAY, PATTERN, ENTER, COMMAND, *MEMBER_PROMPTS):
            if door.buffer.endswith(prompt):
                return prompt
        return None

    def next_prompt(self, door):
        """Reads until the door waits at a prompt; returns it, or None at the end of the line."""
        deadline = time.monotonic() + PROMPT_TIMEOUT
        while True:
            prompt = self.at_prompt(door)
            if prompt:
                return prompt
            if time.monotonic() >= deadline:
                raise CallFault("no prompt came; the door sent %r" % door.buffer[-400:])
            if not door._fill(deadline):
                return None

    def answer(self, prompt):
        rng = self.rng
        if prompt == VIEW:
            return rng.choice(NAMES) + b"\r"
        if prompt == MENU:
            key = rng.choice(b"VPPPPTNHQ"[:9 if rng.random() < 0.1 else 8])
            return bytes([key])
        if prompt == MORE:
            return rng.choice([b"Y", b"N", b"C", b"\r", b"S"])
        if prompt == AGAIN:
            return rng.choice([b"Y", b"N", b"\r"])
        if prompt == ANYWAY:
            return rng.choice([b"Y", b"N", b"\r"])
        if prompt == PATTERN:
            return rng.choice(PATTERNS) + b"\r"
        if prompt == ENTER:
            return b"\r"
        if prompt == COMMAND:
            return rng.choice([b"R", b"D", b"\r", b"D", b"R", b"Q"])
        return rng.choice([b"R", b"E", b"E", b"T", b"N", b"N", b"S"])  # a member of the Process menu

    def follow(self, prompt, keys, received):
        """Keeps the model of the call in step with the keys sent and what the door said."""
        if prompt in MEMBER_PROMPTS and keys == b"E":
            self.extract_asked = True
            self.adding = MEMBER_PROMPTS[prompt]
        elif prompt == COMMAND and keys == b"D":
            self.placed = set()  # deleted; the member then goes into a new one
        elif prompt == COMMAND and keys == b"R":
            self.adding = None
        if keys == b"Q" and prompt in (MENU, COMMAND):
            self.quit = True
        if prompt == VIEW and keys == b"\r" and not self.seen_zipfile:
            self.quit = True  # no zipfile yet: an empty answer ends the call
        if self.adding and b"%s has been placed in EXTRACT.ZIP" % self.adding.encode() in received:
            self.placed.add(self.adding)
            self.placed_ever = True
            self.adding = None
        elif self.adding and b"Aborting Request - " in received:
            self.adding = None

    def dialogue(self, door):
        rng = self.rng
        self.seen_zipfile = False
        for step in range(rng.randrange(1, 60)):
            prompt = self.next_prompt(door)
            if prompt is None:
                self.note("the door ended the call")
                return
            if prompt == MENU:
                self.seen_zipfile = True
            keys = self.answer(prompt)
            moment = rng.random()
            if moment < 0.04:
                self.note("%r: hang up at the prompt" % prompt)
                return
            self.note("%r: %r" % (prompt, keys))
            door.buffer = b""
            try:
                door.send(keys)
            except OSError:
                self.note("the line is gone")
                return
            if moment < 0.10:
                # Right after the key, or while the answer arrives.
                if rng.random() < 0.5:
                    time.sleep(rng.uniform(0, 0.03))
                else:
                    want = rng.randrange(1, 3000)
                    deadline = time.monotonic() + 2
                    while len(door.buffer) < want and not self.at_prompt(door) and time.monotonic() < deadline:
                        if not door._fill(deadline):
                            break
                self.note("hang up %d bytes into the answer" % len(door.buffer))
                self.follow(prompt, keys, door.buffer)
                return
            following = self.next_prompt(door)
            self.follow(prompt, keys, door.buffer)
            if following is None:
                self.note("the door ended the call")
                return
        self.note("hang up after the last step")


class HangUps(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not become_subreaper():
            raise unittest.SkipTest("cannot become a child subreaper, so stray archivers could not be seen")

    def test_hang_ups_at_random_moments(self):
        seed = int(os.environ.get("BROVALE_HANGUP_SEED") or random.SystemRandom().randrange(1 << 32))
        area = tempfile.mkdtemp(prefix="brovale-hangups-")
        self.addCleanup(shutil.rmtree, area, ignore_errors=True)
        write_area(area)

        def one(i):
            caller = RandomCaller(area, seed * 1000 + i)
            try:
                caller.run()
                return None
            except AssertionError as e:
                return "call %d: %s\n    %s" % (i, e, "\n    ".join(caller.log))

        with concurrent.futures.ThreadPoolExecutor(AT_ONCE) as pool:
            faults = [f for f in pool.map(one, range(CALLS)) if f]
        self.assertEqual(stray_children(), [])
        if faults:
            self.fail("%d of %d calls went wrong (BROVALE_HANGUP_SEED=%d):\n%s"
                      % (len(faults), CALLS, seed, "\n".join(faults[:5])))

    def test_hang_up_while_an_archiver_runs(self):
        """The line drops (or the host's hang-up signal comes) while an archiver
        runs: the door stops the archiver, and must still clean up after what
        the archiver made."""
        area = tempfile.mkdtemp(prefix="brovale-hangups-")
        self.addCleanup(shutil.rmtree, area, ignore_errors=True)
        write_area(area)
        # What the caller does, the text that shows the archiver has started, and the member.
        cases = [
            ("read a dash member", b"-dash.txt", b"R", b"[ Extracting ] "),  # its mask brings xdash.txt along
            ("extract", b"short.txt", b"E", b"[ Adding ] "),
            ("test a member", b"short.txt", b"T", b"[ Testing ] "),
        ]
        for (what, member, key, started), how in [(c, h) for c in cases for h in ("close", "SIGHUP")]:
            with self.subTest(what, hang_up=how), Board() as board:
                slow = {}
                for name in ("brovale-zip", "brovale-unzip"):
                    slow[name] = board.write("SLOW/" + name, "#!/bin/sh\nsleep 0.3\nexec %s \"$@\"\n" % binary(name))
                    os.chmod(slow[name], 0o755)
                board.write_config(["C:\\BBS\\DORINFO1.DEF", "Test Board", slow["brovale-zip"],
                                    slow["brovale-unzip"], "C:\\WORK", "C:\\EXTRACT", "500"])
                door = board.start(args=[area + "/"])
                door.read_until(VIEW)
                door.send(b"TEXTS\r")
                door.read_until(MENU)
                door.send(b"P")
                door.read_until(PATTERN)
                door.send(member + b"\r")
                door.read_until(b"%-14s: " % member)
                door.send(key)
                door.read_until(started)
                if how == "SIGHUP":
                    door.process.send_signal(signal.SIGHUP)
                door.hang_up()
                self.assertEqual(door.wait(END_WITHIN + 0.3), 0)
                self.assertIn("No carrier!", door.local())
                self.assertEqual(stray_children(), [])
                self.assertEqual(os.listdir(board.work), [])
                # Stopped before it replaced EXTRACT.ZIP, the archiver left none; else a sound one.
                extract_zip = os.path.join(board.extract, "EXTRACT.ZIP")
                if key == b"E" and os.path.exists(extract_zip):
                    with zipfile.ZipFile(extract_zip) as z:
                        self.assertIsNone(z.testzip())
                        self.assertEqual(z.namelist(), ["short.txt"])
                self.assertEqual([n for n in os.listdir(board.extract) if n != "EXTRACT.ZIP"], [])

    def test_what_an_archiver_starts_ends_with_it(self):
        """An archiver that leaves a process behind (in the background, on its
        output or not, or in a session of its own) and exits 0, or is stopped
        by a hang-up: nothing it started is left a second after the call, and
        a member test does not wait for what it left. A door SIGKILLed while
        a wrapper that execs the archiver runs leaves nothing either: the
        archiver is told to end when the door does."""
        left = "sh -c 'echo $$ > \"$LEFTOVER\"; exec sleep 20'"
        started = 'while [ ! -s "$LEFTOVER" ]; do sleep 0.01; done'
        cases = [
            ("in the background, on its output", "%s &\n%s\nexit 0" % (left, started), None),
            ("in a session of its own", "setsid %s >/dev/null 2>&1 &\n%s\nexit 0" % (left, started), None),
            ("in a session of its own, then a hang-up", "setsid %s >/dev/null 2>&1 &\nexec sleep 30" % left, "close"),
            ("the door SIGKILLed under a wrapper", "exec sleep 30", "SIGKILL"),
        ]
        for what, body, end in cases:
            with self.subTest(what), Board() as board:
                archiver = board.write("ARCHIVER", "#!/bin/sh\n%s\n" % body)
                os.chmod(archiver, 0o755)
                wrapper = board.write("WRAPPER", "#!/bin/sh\nexec %s \"$@\"\n" % archiver)
                os.chmod(wrapper, 0o755)
                board.write_config(["C:\\BBS\\DORINFO1.DEF", "Test Board", binary("brovale-zip"), wrapper,
                                    "C:\\WORK", "C:\\EXTRACT", "500"])
                board.add_file("FILES1", "ONE.ZIP", AREA_ZIP_ONE)
                door = board.start(env={"LEFTOVER": board.path("leftover.pid")})
                door.read_until(VIEW)
                door.send(b"ONE\r")
                door.read_until(MENU)
                door.send(b"P")
                door.read_until(PATTERN)
                door.send(b"\r")
                door.read_until(b"%-14s: " % b"short.txt")
                door.send(b"T")
                door.read_until(b"[ Testing ] ")
                if end is None:
                    # The test is over once the archiver is, whatever it left running.
                    door.read_until(b"short.txt passed the CRC test.")
                    door.read_until(b"%-14s: " % b"short.txt")
                    door.send(b"S")
                    door.read_until(MENU)
                    door.send(b"Q")
                    door.read_until(Board.SIGN_OFF)
                elif end == "SIGKILL":
                    door.process.kill()
                else:
                    deadline = time.monotonic() + 5
                    while not os.path.exists(board.path("leftover.pid")) and time.monotonic() < deadline:
                        time.sleep(0.01)
                    door.hang_up()
                if end == "SIGKILL":
                    door.process.wait()
                else:
                    self.assertEqual(door.wait(END_WITHIN + 0.3), 0)
                time.sleep(1)
                # An archiver of a killed door comes to this test, whose
                # subreaper it is, and has ended: a zombie here, reaped.
                self.assertEqual([s for s in stray_children() if not s.endswith("(Z)")], [])


if __name__ == "__main__":
    unittest.main()
