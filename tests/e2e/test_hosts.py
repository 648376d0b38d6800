"""The door as real Unix BBS hosts start it.

Hosts that run a door on a pty make it the door's controlling terminal
(forkpty, node-pty); others pass a socket, or have the door connect to a port
of theirs (tcp:). Whichever way, the caller receives only the door's own
bytes, and the last of them (the sign-off) reaches a host that stops reading
the moment the door exits.
"""

import io
import os
import re
import select
import shutil
import socket
import time
import unittest
import zipfile

from harness import Board, Door, binary
from test_console_tmux import KEYS, Pane, shell_quote

PROMPT = b"Enter the name of a Zipfile to view: "
MENU_END = b">uit: "
LOOK_EVERY = 0.1  # how often the slow host below looks at the door's line


def one_member_zip():
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(zipfile.ZipInfo("README.TXT", date_time=(2024, 5, 6, 7, 8, 10)), b"hello\r\n")
    return out.getvalue()


def call(board, line, env=None):
    """A call that lists a zipfile, reads the help and quits; everything the caller received."""
    door = board.start(line=line, env=env)
    door.read_until(PROMPT)
    door.send(b"demo\r")
    door.read_until(MENU_END)
    door.send(b"h")
    door.read_until(MENU_END)
    door.send(b"q")
    door.read_until(Board.SIGN_OFF)
    assert door.expect_end() == 0
    # The first tick may still show the whole hour as one minute more.
    return re.sub(rb"\[6[01] min\]", b"[60 min]", door.received)


def take(fd):
    """What the line holds now, without waiting."""
    if not select.select([fd], [], [], 0)[0]:
        return b""
    try:
        return os.read(fd, 65536)
    except OSError:
        return b""


class Lines(unittest.TestCase):
    def test_every_line_carries_the_socket_pairs_bytes(self):
        with Board() as board:
            board.add_file("FILES1", "DEMO.ZIP", one_member_zip())
            reference = call(board, "socket")
        self.assertIn(b"README.TXT", reference)
        # The console left to choose itself: on the forkpty line the controlling
        # terminal is the caller's pty, which must never become the sysop's screen.
        for line in ("forkpty", "listen"):
            with self.subTest(line), Board() as board:
                board.add_file("FILES1", "DEMO.ZIP", one_member_zip())
                self.assertEqual(call(board, line, env={"BROVALE_CONSOLE": "auto"}), reference)

    def test_the_sign_off_reaches_a_host_that_stops_reading_at_the_exit(self):
        # The host looks at the door's line every LOOK_EVERY seconds and stops
        # as soon as it sees that the door has ended, as WWIV does.
        for line in ("forkpty", "socket"):
            with self.subTest(line), Board() as board:
                door = board.start(line=line)
                door.read_until(PROMPT)
                door.send(b"\r")
                received = b""
                started = time.monotonic()
                while door.process.poll() is None:
                    time.sleep(LOOK_EVERY)
                    if door.process.poll() is not None:
                        break
                    received += take(door.fd)
                    self.assertLess(time.monotonic() - started, 5, "the door did not end")
                self.assertEqual(door.process.returncode, 0)
                self.assertTrue(received.endswith(b"\r\n\r\n" + Board.SIGN_OFF), received)


def closed_port():
    with socket.create_server(("127.0.0.1", 0)) as listener:
        return listener.getsockname()[1]


class SetUpFaultsInTheLog(unittest.TestCase):
    """On a forkpty line standard error is the caller's pty: a set-up fault
    shows nowhere but in the system log (here the board's own log socket),
    and the caller sees nothing at all."""

    def test_every_set_up_fault_is_logged(self):
        door32_cut = "2\n12\n38400\n"  # a DOOR32.SYS that ends at line 3
        cases = [
            ("no BROVALE.CFG", lambda b: b.remove("NODE/BROVALE.CFG"), {}, "Could not find BROVALE.CFG"),
            ("a line without a word", lambda b: b.write("NODE/BROVALE.CFG", "A\r\n\r\n"), {},
             "Incorrect format in BROVALE.CFG"),
            ("no work directory", lambda b: os.rmdir(b.work), {}, "C:\\WORK\\ is not a directory"),
            ("no drop file", lambda b: b.remove("BBS/DORINFO1.DEF"), {}, "Could not find DORINFO1.DEF"),
            ("a DOOR32.SYS without its lines", lambda b: (b.write("BBS/DOOR32.SYS", door32_cut), b.write_config(
                ["C:\\BBS\\DOOR32.SYS", "B", "Z", "U", "C:\\WORK", "C:\\EXTRACT", "500"])), {},
             "Could not find DOOR32.SYS"),
            ("no FLSEARCH.CTL", lambda b: b.remove("BBS/FLSEARCH.CTL"), {},
             "FLSEARCH.CTL was not found in the BBS directory!"),
            ("an unusable line", lambda b: None, {"BROVALE_LINE": "fd:57"}, "Fossil Driver not detected"),
            ("a refused connection", lambda b: None, {"BROVALE_LINE": "tcp:127.0.0.1:%d" % closed_port()},
             "Fossil Driver not detected"),
        ]
        for what, spoil, env, message in cases:
            with self.subTest(what), Board() as board:
                log = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
                try:
                    log.bind(board.log_path)
                except OSError as e:
                    self.skipTest("no Unix datagram socket to stand for the system log: %s" % e)
                with log:
                    spoil(board)
                    door = board.start(line="forkpty", env=env)
                    self.assertEqual(door.expect_end(), 0)
                    self.assertEqual(door.received, b"")
                    log.settimeout(1)
                    entry = log.recv(4096).decode("latin-1")
                node = os.path.realpath(board.node)
                self.assertRegex(entry, r"^<11>\w{3} [ \d]\d \d\d:\d\d:\d\d brovale\[%d\]: " % door.process.pid)
                self.assertTrue(entry.endswith(": %s: Aborting - %s" % (node, message)), entry)


def ffh_member_zip():
    """A zipfile whose one member's name holds the byte FFh (CP437's last character)."""
    return one_member_zip().replace(b"README.TXT", b"READ\xffE.TXT")


class RelayedLines(unittest.TestCase):
    """A board that relays the caller to the door over a socket of its own
    (ENiGMA's io socket, to which the door connects: a tcp: line) has decoded
    telnet already and escapes FFh on its way to the caller itself. The door's
    bytes cross such a line as they are, and so do the caller's, unless
    BROVALE_TELNET=on says the relay passes telnet through."""

    def test_ffh_crosses_a_tcp_relay_once(self):
        # telnet setting, the caller's FFh as sent, its echo, the member as listed
        cases = [(None, b"\xff", b"\xff", b"READ\xffE.TXT"),
                 ("on", b"\xff\xff", b"\xff\xff", b"READ\xff\xffE.TXT")]
        for telnet, typed, echo, listed in cases:
            with self.subTest(telnet=telnet), Board() as board:
                board.add_file("FILES1", "DEMO.ZIP", ffh_member_zip())
                door = board.start(line="listen", telnet=telnet)
                door.read_until(PROMPT)
                door.send(typed)
                door.expect(echo)
                door.send(b"\bdemo\r")
                menu = door.read_until(MENU_END)
                self.assertIn(listed, menu)
                self.assertEqual(menu.count(b"\xff"), listed.count(b"\xff"), menu)
                door.send(b"q")
                door.read_until(Board.SIGN_OFF)
                self.assertEqual(door.expect_end(), 0)


FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "dropfiles")


def board_dropfile(board, name, fixture):
    """The board's drop file replaced by one a real board wrote (under FIXTURES)."""
    with open(os.path.join(FIXTURES, fixture), "rb") as f:
        data = f.read()
    board.remove("BBS/DORINFO1.DEF")
    board.write("BBS/" + name, data)
    board.write_config(["C:\\BBS\\" + name, "Test Board", binary("brovale-zip"), binary("brovale-unzip"),
                        "C:\\WORK", "C:\\EXTRACT", "500"])


class TheBoardsPtyIsTheCallers(unittest.TestCase):
    """A board that runs the door on a pty of its own making (forkpty) passes
    the caller through it, whatever its drop file says: WWIV's DOOR32.SYS
    (and Envy's, and Synchronet's for Standard I/O) says local, Magicka's
    names the caller's socket, which Magicka pumps to and from the pty. The
    caller sees the door's own bytes only: no sysop screen, no hot keys."""

    def call(self, board, fds=None):
        """A call that types the sysop's Alt-J, lists a zipfile and quits;
        everything the caller received."""
        marker = board.path("shell-ran")
        shell = board.write("shell.sh", "#!/bin/sh\ntouch '%s'\n" % marker)
        os.chmod(shell, 0o755)
        board.add_file("FILES1", "DEMO.ZIP", one_member_zip())
        door = board.start(line="forkpty", fds=fds,
                           env={"BROVALE_CONSOLE": "auto", "BROVALE_LINE": None, "COMSPEC": shell})
        door.expect(b"\x1b[1m\f")  # a remote call's form feed, after the bold of graphics on
        door.read_until(PROMPT)
        door.send(b"\x1bj")  # Esc j: Alt-J at the sysop's keyboard
        door.expect(b"\x1b[37mJ")  # from the caller, it is the letter J
        door.send(b"\bdemo\r")
        self.assertIn(b"README.TXT", door.read_until(MENU_END))
        door.send(b"q")
        door.read_until(Board.SIGN_OFF.rstrip())
        door.read_until(b"\r\n")
        self.assertEqual(door.expect_end(), 0)
        self.assertFalse(os.path.exists(marker), "the caller started the sysop's shell")
        self.assertNotIn(b"Alt --> C=Chat", door.received)
        self.assertNotIn(b"\x1b[?1049h", door.received)  # no curses screen
        return door.received

    def test_a_local_drop_file_on_the_boards_pty_is_a_remote_call(self):
        with Board() as board:
            board_dropfile(board, "door32.sys", "wwiv/door32.sys")
            self.assertRegex(self.call(board), rb"\[\x1b\[37m168[01] min")  # the first tick may show one more

    def test_the_boards_pty_is_the_line_though_door32_names_a_socket(self):
        # Magicka's pty mode: descriptor 4 is the caller's telnet socket, which
        # the board reads and pumps to the pty; the door must leave it alone.
        with Board() as board:
            board_dropfile(board, "door32.sys", "magicka/door32.sys")
            ours, theirs = socket.socketpair()
            with ours, theirs:
                self.assertRegex(self.call(board, fds={4: theirs}), rb"\[\x1b\[37m4[56] min")
                theirs.close()
                ours.setblocking(False)
                self.assertEqual(ours.recv(65536), b"")  # nothing was sent on the socket


HERE = os.path.dirname(os.path.abspath(__file__))


class EndsAtEof:
    """The process side of a door that a board started: the call is over when
    the caller's socket reaches its end."""

    def poll(self):
        return 0

    def wait(self, timeout=None):
        return 0


def door_in(node):
    """The process id of the door running in the node directory."""
    door = os.path.realpath(binary())
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink("/proc/%s/exe" % pid) == door and os.readlink("/proc/%s/cwd" % pid) == node:
                return int(pid)
        except OSError:
            pass
    raise AssertionError("no door runs in " + node)


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class ABoardInTheSysopsTerminal(unittest.TestCase):
    """A board that runs in the sysop's terminal and hands each door its
    caller's own socket (Magicka's socket mode: socket_board.py, here as a
    tmux pane's command, as a board is in a container's terminal) starts
    every node's door in that terminal, which serves one of them as its
    console."""

    def setUp(self):
        self.board = Board()
        self.addCleanup(self.board.cleanup)
        self.log = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.addCleanup(self.log.close)
        try:
            self.log.bind(self.board.log_path)
        except OSError as e:
            self.skipTest("no Unix datagram socket to stand for the system log: %s" % e)
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(self.listener.close)
        self.listener.settimeout(5)
        self.board.add_file("FILES1", "DEMO.ZIP", one_member_zip())

    def start_board(self, count, config=None, door=None):
        """The board in a pane, with count nodes (config: every node's
        BROVALE.CFG lines, else a good one); returns the pane and the nodes.
        door: the command that Magicka starts with NODE SOCKET, in place of
        the door itself."""
        nodes = []
        for n in range(1, count + 1):
            node = self.board.path("node%d" % n)
            for sub in ("work", "extract"):
                os.makedirs(os.path.join(node, sub))
            lines = config or [os.path.join(node, "door32.sys"), "Test Board", binary("brovale-zip"),
                               binary("brovale-unzip"), os.path.join(node, "work"), os.path.join(node, "extract"),
                               "500"]
            self.board.write("node%d/BROVALE.CFG" % n, "\n".join(lines) + "\n")
            self.board.write("node%d/FLSEARCH.CTL" % n, "%s 10\n" % self.board.path("FILES1"))
            # Magicka writes its drop files into a node directory of its own.
            nodes.append(self.board.path("magicka", "node%d" % n) if door else node)
            os.makedirs(nodes[-1], exist_ok=True)
        command = "env -u BROVALE_CONSOLE -u BROVALE_LINE -u BROVALE_TELNET -u BROVALE_CHARSET TERM=screen " \
                  "BROVALE_SYSLOG_SOCKET_FOR_TEST=%s python3 %s %s %d %s %s; exec sleep 600" % (
                      shell_quote(self.board.log_path), shell_quote(os.path.join(HERE, "socket_board.py")),
                      "--args" if door else "", self.listener.getsockname()[1],
                      shell_quote(shell_quote(door or binary())),
                      " ".join(shell_quote(n) for n in nodes))
        pane = Pane(command, self.board.root)
        self.addCleanup(pane.close)
        return pane, nodes

    def caller(self, node):
        """The caller of the node's door, which the board starts now."""
        open(os.path.join(node, "GO"), "w").close()
        sock, _ = self.listener.accept()
        door = Door(EndsAtEof(), sock.fileno(), sock.close, os.devnull)
        door._socket = sock
        self.addCleanup(door.hang_up)
        return door

    def no_log_entry(self):
        self.log.settimeout(0.3)
        with self.assertRaises(socket.timeout):
            self.fail("unexpected log entry: %r" % self.log.recv(4096))

    def test_one_console_for_the_nodes_of_one_terminal(self):
        pane, nodes = self.start_board(3)
        first = self.caller(nodes[0])
        first.read_until(PROMPT)
        rows = pane.wait_for(KEYS)
        self.assertEqual(rows[23][:19], "Caller1 Node1      ")
        # The second node's door finds the terminal taken: its call runs
        # without a console, and the log says so once.
        second = self.caller(nodes[1])
        second.read_until(PROMPT)
        self.log.settimeout(5)
        entry = self.log.recv(4096).decode("latin-1")
        self.assertIn("brovale[%d]: %s: Sysop: " % (door_in(nodes[1]), os.path.realpath(nodes[1])), entry)
        self.assertTrue(entry.endswith(" is another door's console: this call runs without one"), entry)
        second.send(b"\r")
        second.read_until(Board.SIGN_OFF.rstrip())
        second.read_until(b"\r\n")
        self.assertEqual(second.expect_end(), 0)
        self.no_log_entry()
        # Nothing of the second call reached the first one's screen, even at its end.
        time.sleep(0.3)
        screen = "\n".join(pane.rows())
        self.assertIn("Caller1 Node1", screen)
        self.assertNotIn("Caller2", screen)
        self.assertNotIn("Brovale 2.5", screen)
        # However the first door ends, the terminal is free for the next one.
        os.kill(door_in(nodes[0]), 9)
        first.read_quiet()
        third = self.caller(nodes[2])
        third.read_until(PROMPT)
        rows = pane.wait_for("Caller3 Node3")
        self.assertEqual(rows[23][:13], "Caller3 Node3")
        third.send(b"\r")
        third.read_until(Board.SIGN_OFF.rstrip())
        third.read_until(b"\r\n")
        self.assertEqual(third.expect_end(), 0)
        self.no_log_entry()

    def test_the_guides_magicka_wrappers(self):
        # The guide's two wrappers as they stand: Magicka's, given NODE SOCKET,
        # and the node wrapper it hands the call's door32.sys to.
        for name, second_line in (("brovale-node", "# /srv/bbs/brovale-node NODE DROPFILE"),
                                  ("brovale-magicka", "# Magicka's native door command")):
            os.chmod(self.board.write(name, guide_wrapper(self.board.root, second_line)), 0o755)
        self.board.write("FLSEARCH.CTL", "%s 10\n" % self.board.path("FILES1"))
        pane, nodes = self.start_board(1, door=self.board.path("brovale-magicka"))
        door = self.caller(nodes[0])
        door.read_until(PROMPT)
        door.send(b"demo\r")
        menu = door.read_until(MENU_END)
        self.assertIn(b"README.TXT", menu)
        self.assertRegex(menu, rb"4[56] min")  # Magicka's time left
        rows = pane.wait_for(KEYS)  # Magicka's terminal is the sysop screen
        self.assertEqual(rows[23][:13], "Caller1 Node1")
        door.send(b"q")
        door.read_until(Board.SIGN_OFF.rstrip())
        door.read_until(b"\r\n")
        self.assertEqual(door.expect_end(), 0)
        with open(self.board.path("node1", "BROVALE.CFG")) as f:
            self.assertEqual(f.readline(), os.path.join(nodes[0], "door32.sys") + "\n")

    def test_a_set_up_fault_shows_in_the_boards_terminal(self):
        # The door's standard error is the board's terminal, not the caller's line.
        pane, nodes = self.start_board(1, config=["A", ""])
        door = self.caller(nodes[0])
        self.assertEqual(door.expect_end(), 0)
        self.assertEqual(door.received, b"")
        pane.wait_for("Aborting - Incorrect format in BROVALE.CFG")
        self.log.settimeout(5)
        self.assertTrue(self.log.recv(4096).endswith(b"Aborting - Incorrect format in BROVALE.CFG"))
        time.sleep(0.5)  # and it stays there once the door has ended
        self.assertIn("Aborting - Incorrect format in BROVALE.CFG", "\n".join(pane.rows()))


GUIDE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "sysop-guide.md")


def guide_wrapper(root, second_line="# /srv/bbs/brovale-node NODE DROPFILE"):
    """A wrapper as the sysop's guide prints it (the node wrapper, or the one
    whose second line begins with second_line), for a board under root."""
    with open(GUIDE) as f:
        guide = f.read()
    start = guide.index("    #!/bin/sh\n    " + second_line)
    lines = []
    for line in guide[start:].split("\n"):
        if line and not line.startswith("    "):
            break
        lines.append(line[4:])
    script = "\n".join(lines).strip() + "\n"
    return script.replace("/usr/bin/brovale", binary()).replace("/srv/bbs", root).replace(
        "/srv/magicka", os.path.join(root, "magicka"))


class TheGuidesWrapper(unittest.TestCase):
    """The guide's node wrapper, pasted as it stands, started the way ENiGMA
    starts a door: with io stdio on a pty (forkpty), and with io socket
    connecting to the port the board opened for the call."""

    def test_enigma_io_stdio_and_io_socket(self):
        dropfile = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "dropfiles",
                                "enigma", "DORINFO3.DEF")
        for line, extra in (("forkpty", []), ("listen", ["tcp:127.0.0.1:{port}"])):
            with self.subTest(line), Board() as board:
                wrapper = board.write("brovale-node", guide_wrapper(board.root))
                os.chmod(wrapper, 0o755)
                with open(dropfile, "rb") as f:
                    drop = board.write("drop/node3/DORINFO3.DEF", f.read())
                # The node's BROVALE.CFG: line 1 is the wrapper's to write.
                board.write("node3/BROVALE.CFG", "\n".join(
                    ["x", "Test Board", binary("brovale-zip"), binary("brovale-unzip"), board.path("node3", "work"),
                     board.path("node3", "extract"), "500"]) + "\n")
                os.makedirs(board.path("node3", "work"))
                os.makedirs(board.path("node3", "extract"))
                board.write("FLSEARCH.CTL", "%s 30\n" % board.path("FILES1"))
                board.add_file("FILES1", "DEMO.ZIP", one_member_zip())
                door = board.start(line=line, command=[wrapper, "3", drop] + extra,
                                   env={"BROVALE_CONSOLE": "auto", "BROVALE_LINE": None})
                door.read_until(PROMPT)
                door.send(b"demo\r")
                menu = door.read_until(MENU_END)
                self.assertIn(b"README.TXT", menu)
                self.assertRegex(menu, rb"6[01] min")  # ENiGMA's 60 minutes
                door.send(b"q")
                door.read_until(Board.SIGN_OFF.rstrip())
                door.read_until(b"\r\n")
                self.assertEqual(door.expect_end(), 0)
                with open(board.path("node3", "BROVALE.CFG")) as f:
                    self.assertEqual(f.readline(), drop + "\n")

    def test_synchronet_socket_io(self):
        # Synchronet relays the caller through a loopback TCP socket that
        # DOOR32.SYS names; the guide's notelnet keeps FFh single.
        for extra, member in (([], b"READ\xff\xffE.TXT"), (["notelnet"], b"READ\xffE.TXT")):
            with self.subTest(extra), Board() as board:
                wrapper = board.write("brovale-node", guide_wrapper(board.root))
                os.chmod(wrapper, 0o755)
                with socket.create_server(("127.0.0.1", 0)) as listener:
                    ours = socket.create_connection(listener.getsockname())
                    theirs, _ = listener.accept()
                board._inherited = (ours, theirs)
                drop = board.write("node1/door32.sys", "2\r\n%d\r\n38400\r\nSynchronet\r\n7\r\nJoe Caller\r\n"
                                   "joe\r\n30\r\n45\r\n0\r\n1\r\n" % theirs.fileno())
                board.write("node1/BROVALE.CFG", "\n".join(
                    ["x", "Test Board", binary("brovale-zip"), binary("brovale-unzip"), board.path("node1", "work"),
                     board.path("node1", "extract"), "500"]) + "\n")
                os.makedirs(board.path("node1", "work"))
                os.makedirs(board.path("node1", "extract"))
                board.write("FLSEARCH.CTL", "%s 30\n" % board.path("FILES1"))
                board.add_file("FILES1", "DEMO.ZIP", ffh_member_zip())
                door = board.start(line="inherited", command=[wrapper, "1", drop] + extra,
                                   env={"BROVALE_LINE": None})
                door.read_until(PROMPT)
                door.send(b"demo\r")
                self.assertIn(member, door.read_until(MENU_END))
                door.send(b"q")
                door.read_until(Board.SIGN_OFF)
                self.assertEqual(door.expect_end(), 0)


if __name__ == "__main__":
    unittest.main()
