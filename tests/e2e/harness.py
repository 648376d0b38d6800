"""End-to-end dialogues with the real door.

A dialogue starts build/brovale in a temporary board, with a socket pair (or
a pty) as its standard input and output, and then alternates "send these
keys" with "expect exactly these bytes", each wait bounded by a timeout:

    from harness import Board

    class MyDialogue(unittest.TestCase):
        def test_quit_at_first_prompt(self):
            with Board() as board:
                board.add_zip("FILES1", "DEMO.ZIP", data)     # optional
                door = board.start()
                door.expect(b"\\f")                      # the form feed
                door.read_until(b"to view: ")
                door.send(b"\\r")
                door.read_until(board.SIGN_OFF)
                self.assertEqual(door.wait(), 0)

The board (all under one temporary directory, which is drive C:):

    root/NODE       the door's current directory: BROVALE.CFG
    root/BBS        DORINFO1.DEF and FLSEARCH.CTL
    root/WORK       the work directory          (C:\\WORK\\)
    root/EXTRACT    where EXTRACT.ZIP is made   (C:\\EXTRACT\\)
    root/FILES1     a file area of level 10     (C:\\FILES1)

Board() writes a good BROVALE.CFG (brovale-zip and brovale-unzip from the
build directory as the archivers), a drop file for a remote caller on COM1
with graphics off, 60 minutes and security level 10, and an FLSEARCH.CTL
naming FILES1. write_config(), write_dropfile() and write_areas() replace
them; remove() deletes a file of the board.

Door.expect(b) reads exactly len(b) bytes and fails with what did arrive
(shown with repr) when they differ or time out; read_until(b) returns
everything up to and including b, and read_until_any(list) up to the first
of several that arrives. Door.hang_up() closes the caller's end;
Door.wait() returns the exit code (a signal death fails the test), and
Door.local() gives what the door wrote for the sysop on standard error.

The build directory comes from BROVALE_BUILD_DIR (set by CTest), else
../../build relative to this file.
"""

import io
import os
import pty
import select
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import tty
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD_DIR = os.environ.get("BROVALE_BUILD_DIR") or os.path.join(HERE, "..", "..", "build")

DEFAULT_TIMEOUT = 5.0

# Board.start(clock_speed=FAST_CLOCK): the call clock at twelve times real
# time, so a minute of the call passes in five seconds.
FAST_CLOCK = 12


def binary(name="brovale"):
    return os.path.join(BUILD_DIR, name)


def read_some(fd, deadline):
    """What arrives on fd before the deadline: bytes, None when nothing came in
    time, or b"" at the end of the line (also a pty whose other side has gone)."""
    remaining = deadline - time.monotonic()
    if remaining <= 0:
        return None
    ready, _, _ = select.select([fd], [], [], remaining)
    if not ready:
        return None
    try:
        return os.read(fd, 65536)
    except OSError:
        return b""


class DialogueError(AssertionError):
    pass


class Door:
    """A running door and the caller's end of its line."""

    def __init__(self, process, fd, closer, stderr_path):
        self.process = process
        self.fd = fd
        self._closer = closer
        self._stderr_path = stderr_path
        self.buffer = b""      # received and not yet consumed by expect/read_until
        self.received = b""    # everything received
        self.closed = False

    # -- sending -------------------------------------------------------------

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        view = memoryview(data)
        while view:
            n = os.write(self.fd, view)
            view = view[n:]

    # -- receiving -----------------------------------------------------------

    def _fill(self, deadline):
        """Reads what arrives before the deadline; False at the end of the line."""
        chunk = read_some(self.fd, deadline)
        if chunk is None:
            return True
        if not chunk:
            return False
        self.buffer += chunk
        self.received += chunk
        return True

    def expect(self, data, timeout=DEFAULT_TIMEOUT):
        """The next bytes received must be exactly data."""
        if isinstance(data, str):
            data = data.encode("latin-1")
        deadline = time.monotonic() + timeout
        while len(self.buffer) < len(data) and data.startswith(self.buffer):
            if time.monotonic() >= deadline or not self._fill(deadline):
                break
        got = self.buffer[: len(data)]
        if got != data:
            raise DialogueError("expected %r\n     got %r\n   local %r" % (data, self.buffer, self.local_so_far()))
        self.buffer = self.buffer[len(data):]

    def read_until(self, marker, timeout=DEFAULT_TIMEOUT):
        """Everything up to and including marker."""
        if isinstance(marker, str):
            marker = marker.encode("latin-1")
        deadline = time.monotonic() + timeout
        while marker not in self.buffer:
            if time.monotonic() >= deadline or not self._fill(deadline):
                raise DialogueError("waited for %r\n     got %r\n   local %r" % (marker, self.buffer, self.local_so_far()))
        end = self.buffer.index(marker) + len(marker)
        text, self.buffer = self.buffer[:end], self.buffer[end:]
        return text

    def read_until_any(self, markers, timeout=DEFAULT_TIMEOUT):
        """Everything up to and including whichever of markers is complete
        first in what arrives (the longest of those ending at the same byte)."""
        markers = [m.encode("latin-1") if isinstance(m, str) else m for m in markers]
        deadline = time.monotonic() + timeout
        while True:
            ends = [(self.buffer.index(m) + len(m), -len(m)) for m in markers if m in self.buffer]
            if ends:
                end = min(ends)[0]
                text, self.buffer = self.buffer[:end], self.buffer[end:]
                return text
            if time.monotonic() >= deadline or not self._fill(deadline):
                raise DialogueError("waited for one of %r\n     got %r\n   local %r"
                                    % (markers, self.buffer, self.local_so_far()))

    def read_quiet(self, quiet=0.3, timeout=DEFAULT_TIMEOUT):
        """Everything that arrives until nothing has come for `quiet` seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            before = len(self.buffer)
            if not self._fill(min(deadline, time.monotonic() + quiet)):
                break
            if len(self.buffer) == before:
                break
        text, self.buffer = self.buffer, b""
        return text

    def expect_end(self, timeout=DEFAULT_TIMEOUT):
        """Nothing more arrives; the door ends; returns its exit code."""
        deadline = time.monotonic() + timeout
        while self._fill(deadline) and time.monotonic() < deadline:
            pass
        if self.buffer:
            raise DialogueError("expected the end, got %r" % self.buffer)
        return self.wait(max(0.1, deadline - time.monotonic()))

    # -- the call ------------------------------------------------------------

    def hang_up(self):
        """The caller drops the line."""
        if not self.closed:
            self.closed = True
            self._closer()

    def wait(self, timeout=DEFAULT_TIMEOUT):
        """The exit code once the door has ended; a signal or a timeout fails."""
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise DialogueError("the door did not end within %.1f s" % timeout)
        if code < 0:
            raise DialogueError("the door was killed by signal %d" % -code)
        return code

    def local(self):
        """What the door wrote for the sysop on standard error (after it ended)."""
        return self.local_so_far()

    def local_so_far(self):
        try:
            with open(self._stderr_path, "rb") as f:
                return f.read().decode("cp437", "replace")
        except OSError:
            return ""

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.hang_up()


class ForkedProcess:
    """A door started with pty.fork(), answering as much of Popen as Door uses."""

    def __init__(self, pid):
        self.pid = pid
        self.returncode = None

    def poll(self):
        if self.returncode is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.returncode = os.waitstatus_to_exitcode(status)
        return self.returncode

    def wait(self, timeout=None):
        deadline = None if timeout is None else time.monotonic() + timeout
        while self.poll() is None:
            if deadline is not None and time.monotonic() >= deadline:
                raise subprocess.TimeoutExpired("brovale", timeout)
            time.sleep(0.01)
        return self.returncode

    def kill(self):
        if self.poll() is None:
            os.kill(self.pid, 9)

    def terminate(self):
        if self.poll() is None:
            os.kill(self.pid, 15)


def text_archive(members, date_time=(2024, 3, 4, 5, 6, 8)):
    """A zipfile's bytes: each (name, data) of members deflated, marked as
    text, with one fixed date so that listings repeat."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data in members:
            info = zipfile.ZipInfo(name, date_time=date_time)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.internal_attr = 1
            z.writestr(info, data)
    return out.getvalue()


def numbered_text(line, size):
    """size bytes of line repeated, "%07d" (or the like) in it numbering each copy."""
    return b"".join(line % n for n in range(size // len(line % 0) + 1))[:size]


class DrainedConsole:
    """A pty standing for the sysop's terminal (BROVALE_CONSOLE=path), drained as
    fast as the door draws on it, so the door never waits on it; drawn counts
    the bytes."""

    def __init__(self):
        self.master, self.slave = pty.openpty()
        tty.setraw(self.master)
        self.path = os.ttyname(self.slave)
        self.drawn = 0
        self.thread = threading.Thread(target=self._drain, daemon=True)
        self.thread.start()

    def _drain(self):
        try:
            while True:
                chunk = os.read(self.master, 65536)
                if not chunk:
                    return
                self.drawn += len(chunk)
        except OSError:
            pass

    def close(self):
        os.close(self.slave)
        os.close(self.master)


class Board:
    """A temporary board for one or more calls."""

    SIGN_OFF = b"Brovale 2.5 - a look inside Zipfiles before you download\r\n"

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="brovale-e2e-")
        self.node = self._dir("NODE")
        self.bbs = self._dir("BBS")
        self.work = self._dir("WORK")
        self.extract = self._dir("EXTRACT")
        self._dir("FILES1")
        self.doors = []
        self.log_path = self.path("log")  # where the door's system log entries go
        self._inherited = None
        self.write_config()
        self.write_dropfile()
        self.write_areas([("C:\\FILES1", 10)])

    def _dir(self, name):
        path = os.path.join(self.root, name)
        os.makedirs(path, exist_ok=True)
        return path

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.cleanup()

    def cleanup(self):
        for door in self.doors:
            door.close()
        shutil.rmtree(self.root, ignore_errors=True)

    # -- the settings files --------------------------------------------------

    def write(self, relative, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        path = self.path(relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def remove(self, relative):
        os.remove(self.path(relative))

    def write_config(self, lines=None, end="\r\n"):
        if lines is None:
            lines = [
                "C:\\BBS\\DORINFO1.DEF",
                "Test Board",
                binary("brovale-zip"),
                binary("brovale-unzip"),
                "C:\\WORK",
                "C:\\EXTRACT",
                "500",
            ]
        self.write("NODE/BROVALE.CFG", end.join(lines) + end)

    def write_dropfile(self, port="COM1", baud="38400 BAUD,N,8,1", first="JOHN", last="CALLER",
                       city="Springfield", graphics=0, security=10, minutes=60, end="\r\n"):
        lines = ["TEST BOARD", "SYSOP", "NAME", port, baud, "0", first, last, city,
                 str(graphics), str(security), str(minutes)]
        self.write("BBS/DORINFO1.DEF", end.join(lines) + end)

    def write_areas(self, areas, end="\r\n"):
        self.write("BBS/FLSEARCH.CTL", "".join("%s %d%s" % (d, level, end) for d, level in areas))

    def add_file(self, area, name, data):
        return self.write(os.path.join(area, name), data)

    # -- starting the door ---------------------------------------------------

    def inherited_line(self):
        """The descriptor number that the next start(line="inherited") hands
        the door its caller's socket at, as a board that names the socket in
        DOOR32.SYS does; the door's standard input and output are /dev/null."""
        if self._inherited is None:
            self._inherited = socket.socketpair()
        return self._inherited[1].fileno()

    def start(self, args=(), line="socket", env=None, telnet=None, command=None, clock_speed=None, fds=None):
        """Starts the door. line: "socket" (a socket pair on stdin/stdout),
        "tcp" (a TCP connection over the loopback, as a telnet host hands a
        caller over), "pty" (the slave side of a new pty), "forkpty" (as
        hosts start doors with forkpty or node-pty: the door in a session of
        its own whose controlling terminal is the pty, on its standard input,
        output and error, so door.local() has nothing), "inherited" (see
        inherited_line) or "listen" (the board
        listens on a loopback port and the door connects to it with
        BROVALE_LINE=tcp:127.0.0.1:PORT; "{port}" in a command's arguments
        stands for the port). fds ({number: socket}, forkpty only) hands
        the door each socket at that descriptor number besides the pty, as
        a board that names the caller's socket in DOOR32.SYS does. env entries override the defaults; a
        value of None removes the variable. command replaces the door and its
        args (a wrapper that starts the door). clock_speed runs the door's
        call clock that many times faster than real time, for a test that
        must see minutes pass (FAST_CLOCK: a minute in five seconds)."""
        argv = list(command) if command else [binary()] + list(args)
        environment = dict(os.environ)
        environment.update({
            "BROVALE_DRIVE_C": self.root,
            "BROVALE_CONSOLE": "none",
            "BROVALE_LINE": "stdio",
            # Set-up faults go to the board's own log socket, never the machine's.
            "BROVALE_SYSLOG_SOCKET_FOR_TEST": self.log_path,
        })
        for key in ("BROVALE_TELNET", "BROVALE_CHARSET"):
            environment.pop(key, None)
        if telnet is not None:
            environment["BROVALE_TELNET"] = telnet
        if clock_speed is not None:
            environment["BROVALE_CLOCK_SPEED_FOR_TEST"] = str(clock_speed)
        for key, value in (env or {}).items():
            if value is None:
                environment.pop(key, None)
            else:
                environment[key] = value
        stderr_path = self.path("stderr-%d.txt" % len(self.doors))
        if line == "forkpty":
            open(stderr_path, "wb").close()
            return self._start_forkpty(argv, environment, stderr_path, fds or {})
        if line == "listen":
            listener = socket.create_server(("127.0.0.1", 0))
            port = listener.getsockname()[1]
            if command:
                argv = [a.replace("{port}", str(port)) for a in argv]
            else:
                environment["BROVALE_LINE"] = "tcp:127.0.0.1:%d" % port
        stderr = open(stderr_path, "wb")
        if line == "inherited":
            ours, theirs = self._inherited
            self._inherited = None
            process = subprocess.Popen(argv, cwd=self.node, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=stderr, env=environment,
                                       pass_fds=[theirs.fileno()])
            stderr.close()
            theirs.close()
            door = Door(process, ours.fileno(), ours.close, stderr_path)
            door._socket = ours
            self.doors.append(door)
            return door
        if line == "listen":
            process = subprocess.Popen(argv, cwd=self.node, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=stderr, env=environment, close_fds=True)
            stderr.close()
            listener.settimeout(DEFAULT_TIMEOUT)
            with listener:
                ours, _ = listener.accept()
            door = Door(process, ours.fileno(), ours.close, stderr_path)
            door._socket = ours
            self.doors.append(door)
            return door
        if line in ("socket", "tcp"):
            if line == "socket":
                ours, theirs = socket.socketpair()
            else:
                with socket.create_server(("127.0.0.1", 0)) as listener:
                    ours = socket.create_connection(listener.getsockname())
                    theirs, _ = listener.accept()
            child = theirs.fileno()
            fd = ours.fileno()

            def closer(sock=ours):
                sock.close()
        elif line == "pty":
            master, slave = pty.openpty()
            tty.setraw(master)
            child = slave
            fd = master

            def closer(m=master):
                os.close(m)
        else:
            raise ValueError(line)
        process = subprocess.Popen(argv, cwd=self.node, stdin=child, stdout=child,
                                   stderr=stderr, env=environment, close_fds=True)
        stderr.close()
        if line in ("socket", "tcp"):
            theirs.close()
            door = Door(process, fd, closer, stderr_path)
            door._socket = ours
        else:
            os.close(slave)
            door = Door(process, fd, closer, stderr_path)
        self.doors.append(door)
        return door

    def _start_forkpty(self, argv, environment, stderr_path, fds):
        pid, master = pty.fork()
        if pid == 0:
            try:
                for number, sock in fds.items():
                    os.dup2(sock.fileno(), number)
                os.chdir(self.node)
                os.execve(argv[0], argv, environment)
            finally:
                os._exit(127)
        door = Door(ForkedProcess(pid), master, lambda: os.close(master), stderr_path)
        self.doors.append(door)
        return door
