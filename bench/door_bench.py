"""What the door benchmarks share: a board, a call on a socket line with an
optional sysop console on a pty, a caller that reads fast, and the accounting
of a finished process (wait4) or a running one (/proc).

The board comes from the end-to-end harness (tests/e2e/harness.py); the
build directory from BROVALE_BUILD_DIR, which the wrappers CMake writes set.
"""

import os
import pty
import select
import socket
import statistics
import subprocess
import sys
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import harness  # noqa: E402

Board = harness.Board
DrainedConsole = harness.DrainedConsole
MENU_END = b"<Q>uit: "
MORE = b"More <Y/n/c>? "
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")




class Usage:
    """Elapsed and processor seconds of one finished process (its waited-for children included)."""

    def __init__(self, elapsed, rusage):
        self.elapsed = elapsed
        self.user = rusage.ru_utime
        self.system = rusage.ru_stime
        self.cpu = self.user + self.system
        self.max_rss_kib = rusage.ru_maxrss


LINES = ("socket", "pty", "telnet")


class Call:
    """The door on a line, started in a board's node directory. line: "socket"
    (a socket pair), "pty" (the door on a pty's slave side) or "telnet" (a TCP
    connection over the loopback, telnet on as for any TCP line)."""

    def __init__(self, board, console=None, args=(), line="socket", binary=None):
        env = dict(os.environ, BROVALE_DRIVE_C=board.root, BROVALE_LINE="stdio",
                   BROVALE_CONSOLE=console.path if console else "none", TERM="xterm-256color")
        env.pop("BROVALE_TELNET", None)
        if line == "socket":
            ours, theirs = socket.socketpair()
        elif line == "telnet":
            with socket.create_server(("127.0.0.1", 0)) as listener:
                ours = socket.create_connection(listener.getsockname())
                theirs, _ = listener.accept()
        elif line == "pty":
            master, slave = pty.openpty()
            tty.setraw(master)
            ours, theirs = None, None
        else:
            raise ValueError(line)
        child = theirs.fileno() if theirs else slave
        self.started = time.monotonic()
        self.process = subprocess.Popen([binary or harness.binary()] + list(args), cwd=board.node, stdin=child,
                                        stdout=child, stderr=subprocess.DEVNULL, env=env, close_fds=True)
        if theirs:
            theirs.close()
            self.sock, self.fd = ours, ours.fileno()
        else:
            os.close(slave)
            self.sock, self.fd = None, master
        self.pid = self.process.pid
        self.buffer = bytearray()
        self.received = 0

    def send(self, keys):
        view = memoryview(keys)
        while view:
            view = view[os.write(self.fd, view):]

    def _read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return None
        try:
            return os.read(self.fd, 1 << 20)
        except OSError:  # a pty whose door has gone
            return b""

    def until(self, marker, timeout=120):
        """Reads until marker; what came before it is dropped (only counted)."""
        deadline = time.monotonic() + timeout
        while True:
            at = self.buffer.find(marker)
            if at >= 0:
                del self.buffer[: at + len(marker)]
                return
            # Only the tail can still hold the start of the marker.
            if len(self.buffer) > len(marker):
                del self.buffer[: len(self.buffer) - len(marker)]
            chunk = self._read(max(0.01, deadline - time.monotonic()))
            if chunk is None:
                raise RuntimeError("waited for %r" % marker)
            if not chunk:
                raise RuntimeError("the line closed waiting for %r" % marker)
            self.received += len(chunk)
            self.buffer += chunk

    def finish(self):
        """Reads on to the end of the line, as a terminal would, so that the
        door's last output can leave; then waits for the door's end: its Usage."""
        while True:
            chunk = self._read(1.0)
            if not chunk:  # the end of the line, or a second without a byte
                break
            self.received += len(chunk)
        _, status, rusage = os.wait4(self.pid, 0)
        elapsed = time.monotonic() - self.started
        self.process.returncode = os.waitstatus_to_exitcode(status)
        if self.sock:
            self.sock.close()
        else:
            os.close(self.fd)
        if self.process.returncode != 0:
            raise RuntimeError("the door ended with %d" % self.process.returncode)
        return Usage(elapsed, rusage)


def peer(argv):
    """Runs argv with its output into a pipe that is read to the end: its Usage."""
    started = time.monotonic()
    process = subprocess.Popen(argv, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
    while process.stdout.read(1 << 20):
        pass
    _, status, rusage = os.wait4(process.pid, 0)
    elapsed = time.monotonic() - started
    process.returncode = os.waitstatus_to_exitcode(status)
    process.stdout.close()
    if process.returncode != 0:
        raise RuntimeError("%s ended with %d" % (argv[0], process.returncode))
    return Usage(elapsed, rusage)


def wakeups(pid):
    """How often a running process has given up the processor (its voluntary context switches)."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    """User plus system seconds of a running process, from /proc/PID/stat."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def peak_rss_kib(pid):
    """VmHWM of a running process."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def need(program):
    for directory in os.environ.get("PATH", "").split(os.pathsep):
        if os.access(os.path.join(directory, program), os.X_OK):
            return
    sys.exit("%s is not installed: it is the peer this benchmark measures against" % program)


def median(values):
    return statistics.median(values)


def header(what):
    print("%s (nproc %d, build %s)" % (what, len(os.sched_getaffinity(0)), harness.BUILD_DIR))
