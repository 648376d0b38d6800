"""The sysop's console in a real terminal: tmux in a detached session, 80x25,
read back with capture-pane. A local call (drop file port COM0) runs inside
the pane; a remote call runs on the harness's socket with the pane's
terminal named as its console, so that the caller and the sysop both type."""

import os
import shutil
import subprocess
import time
import unittest
import uuid

from harness import Board, binary, DialogueError

PROMPT = b"Enter the name of a Zipfile to view: "
MENU_END = b"<Q>uit: "
SIGN_OFF = "Brovale 2.5 - a look inside Zipfiles before you download"
KEYS = "Alt --> C=Chat  J=Jump  H=HangUp"
EXIT_MARK = "door exit code "


class Pane:
    """One tmux server of our own with one 80x25 pane running command."""

    def __init__(self, command, cwd):
        self.server = "brovale-test-" + uuid.uuid4().hex[:8]
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "-s", "t", "-c", cwd,
                  command)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.server] + list(args), check=True,
                              capture_output=True, text=True).stdout

    def rows(self):
        """The pane's 25 rows as text, trailing blanks cut."""
        text = self.tmux("capture-pane", "-p", "-t", "t")
        rows = [r.rstrip() for r in text.split("\n")]
        return (rows + [""] * 25)[:25]

    def wait_for(self, text, timeout=5.0):
        """The rows once one of them holds text."""
        deadline = time.monotonic() + timeout
        while True:
            rows = self.rows()
            if any(text in r for r in rows):
                return rows
            if time.monotonic() > deadline:
                raise DialogueError("waited for %r on the screen:\n%s" % (text, "\n".join(rows)))
            time.sleep(0.05)

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def text(self, text):
        self.tmux("send-keys", "-t", "t", "-l", text)

    def tty(self):
        return self.tmux("display-message", "-p", "-t", "t", "#{pane_tty}").strip()

    def pid(self):
        return int(self.tmux("display-message", "-p", "-t", "t", "#{pane_pid}").strip())

    def ended(self, timeout=5.0):
        """The exit status of the door once it has ended (the pane's shell shows it)."""
        rows = self.wait_for(EXIT_MARK, timeout)
        line = next(r for r in rows if EXIT_MARK in r)
        return int(line.split(EXIT_MARK, 1)[1])

    def door_pid(self):
        """The door, the child of the pane's shell."""
        children = open("/proc/%d/task/%d/children" % (self.pid(), self.pid())).read().split()
        return int(children[0])

    def close(self):
        subprocess.run(["tmux", "-L", self.server, "kill-server"], capture_output=True)


def shell_quote(s):
    return "'" + s.replace("'", "'\\''") + "'"


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class ConsoleInTmux(unittest.TestCase):
    def local_call(self, board, env=None):
        """The door in the pane as a local call; returns the pane at the first prompt."""
        board.write_dropfile(port="COM0", baud="0", first="SYSOP", last="HIMSELF", city="HERE")
        settings = {"BROVALE_DRIVE_C": board.root, "BROVALE_CONSOLE": "auto", "TERM": "screen"}
        settings.update(env or {})
        assignments = " ".join("%s=%s" % (k, shell_quote(v)) for k, v in settings.items())
        # The door is a job of the pane's shell, as when the sysop tries it by
        # hand (set -m: a process group of its own); a door that the pane's
        # shell ran without job control would be on a pty made for a caller.
        # The shell shows the door's exit code when it has ended.
        pane = Pane("set -m; env %s %s; echo %s$?; exec sleep 600" % (assignments, shell_quote(binary()), EXIT_MARK),
                    board.node)
        self.addCleanup(pane.close)
        pane.wait_for("Enter the name of a Zipfile to view:")
        return pane

    def remote_call(self, board, env=None):
        """A caller on the socket, the pane as the sysop's console."""
        pane = Pane("sleep 600", board.node)
        self.addCleanup(pane.close)
        settings = {"BROVALE_CONSOLE": pane.tty(), "TERM": "screen"}
        settings.update(env or {})
        door = board.start(env=settings)
        door.expect(b"\f")
        door.read_until(PROMPT)
        pane.wait_for("Enter the name of a Zipfile to view:")
        return pane, door

    def test_status_bar_and_alt_h_in_local_mode(self):
        with Board() as board:
            pane = self.local_call(board)
            rows = pane.wait_for(KEYS)
            self.assertEqual(rows[23][:12], "SYSOP HIMSELF"[:12])
            self.assertEqual(rows[23][36:40], "HERE")
            self.assertEqual(rows[23][63:], "Local  S=10")
            self.assertEqual(rows[24], KEYS + " " * 31 + "(Graphics Off)")
            self.assertIn("Enter the name of a Zipfile to view:", rows[0] + rows[1] + rows[2])
            pane.keys("M-h")
            self.assertEqual(pane.ended(), 0)
            rows = pane.rows()
            text = "\n".join(rows)
            # Hang-up in local mode: no message before the sign-off.
            self.assertIn(SIGN_OFF, text)
            self.assertNotIn("Carrier", text)
            self.assertNotIn("No carrier", text)

    def test_a_transfer_on_the_status_bar_and_alt_h_during_it(self):
        import test_send
        with Board() as board:
            board.add_file("FILES1", "BIG.ZIP", test_send.stored_zip([("big.bin", os.urandom(24 << 20))]))
            pane, door = self.remote_call(board, env={"BROVALE_SEND": "zmodem"})
            door.send("BIG\r")
            door.read_until(b"<Q>uit: ")
            door.send("P")
            door.read_until(b"for all: ")
            door.send("\r")
            door.read_until(b": ")
            door.send("D")
            door.read_until(test_send.CANCEL_HINT)
            into = board.path("received")
            os.makedirs(into)
            # A slow line, so that the transfer is still going when the sysop looks.
            terminal = test_send.Terminal(door, "zmodem", into, midway=300000, action="slow")
            rows = pane.wait_for(" cps")
            self.assertRegex(rows[24][34:62], r"^Sent \d+ at \d+ cps *$")
            self.assertEqual(rows[24][:32], KEYS)
            pane.keys("M-h")
            terminal.finish()
            self.assertEqual(door.wait(), 0)
            self.assertEqual(test_send.senders_of(board.root), [])

    def test_alt_h_on_a_socket_line_drops_the_caller(self):
        with Board() as board:
            pane, door = self.remote_call(board)
            rows = pane.wait_for(KEYS)
            self.assertEqual(rows[23][63:], "B=38400  S=10")
            pane.keys("M-h")
            rest = door.read_quiet()
            door.hang_up()
            self.assertEqual(door.wait(), 0)
            self.assertNotIn(b"No carrier!", rest)
            self.assertNotIn(SIGN_OFF.encode(), rest)
            pane.wait_for("No carrier!")

    def test_alt_c_chat_at_the_main_menu(self):
        with Board() as board:
            board.add_file("FILES1", "DEMO.ZIP", zip_of_one_member())
            pane, door = self.remote_call(board)
            door.send(b"DEMO\r")
            door.read_until(MENU_END)
            pane.wait_for("<Q>uit:")
            pane.keys("M-c")
            door.read_until(b"Entering chat mode with the sysop.\r\n\r\n")
            pane.wait_for("Sysop: Press <Esc> to end chat.")
            door.send(b"hello sysop\r")
            door.read_until(b"hello sysop\r\n")
            pane.text("hi caller")
            door.read_until(b"hi caller")
            pane.keys("Escape")
            door.read_until(b"The sysop has ended chat mode.\r\n\r\n")
            rows = pane.wait_for("The sysop has ended chat mode.")
            screen = "\n".join(rows)
            self.assertIn("hello sysop", screen)
            self.assertIn("hi caller", screen)
            # The menu prompt still waits for its key.
            door.send(b"Q")
            door.read_until(b"Q\r\n")
            door.read_until(Board.SIGN_OFF)
            self.assertEqual(door.wait(), 0)

    def test_alt_j_runs_comspec_and_comes_back(self):
        with Board() as board:
            script = board.write("shell.sh", "#!/bin/sh\necho in the shell\ncd /\nexit 0\n")
            os.chmod(script, 0o755)
            pane = self.local_call(board, env={"COMSPEC": script})
            before = os.readlink("/proc/%d/cwd" % pane.door_pid())
            pane.keys("M-j")
            rows = pane.wait_for("The sysop has returned!")
            self.assertEqual(os.readlink("/proc/%d/cwd" % pane.door_pid()), before)
            self.assertIn(KEYS, rows[24])
            self.assertNotIn("Could not execute", "\n".join(rows))
            # The door goes on: its prompt takes keys.
            pane.text("\r")
            self.assertEqual(pane.ended(), 0)

    def test_alt_j_shows_how_to_come_back_above_the_shell(self):
        with Board() as board:
            flag = os.path.join(board.root, "leave")
            script = board.write("shell.sh", "#!/bin/sh\necho in the shell\n"
                                 "while [ ! -e '%s' ]; do sleep 0.05; done\nexit 0\n" % flag)
            os.chmod(script, 0o755)
            pane = self.local_call(board, env={"COMSPEC": script})
            before = pane.rows()
            pane.keys("M-j")
            rows = pane.wait_for("in the shell")
            self.assertEqual(rows[:3], ["Type EXIT to return to Brovale!", "in the shell", ""])
            coloured = pane.tmux("capture-pane", "-p", "-e", "-t", "t").split("\n")[0]
            prefix = coloured.split("Type EXIT")[0]  # light cyan: bold cyan, or bright cyan
            self.assertTrue("\x1b[1m" in prefix and "\x1b[36m" in prefix or "\x1b[96m" in prefix, prefix)
            open(flag, "w").close()
            rows = pane.wait_for("The sysop has returned!")
            self.assertEqual(rows[24], before[24])
            self.assertNotIn("in the shell", "\n".join(rows))
            pane.text("\r")
            self.assertEqual(pane.ended(), 0)

    def test_alt_j_on_a_socket_line_with_the_caller_waiting(self):
        with Board() as board:
            script = board.write("shell.sh", "#!/bin/sh\ncd /\nexit 0\n")
            os.chmod(script, 0o755)
            pane, door = self.remote_call(board, env={"COMSPEC": script})
            pane.keys("M-j")
            door.read_until(b"The sysop has shelled to DOS. Please wait ... \r\n")
            door.read_until(b"The sysop has returned!\r\n")
            door.send(b"\r")
            door.read_until(Board.SIGN_OFF)
            self.assertEqual(door.wait(), 0)

    def test_alt_j_with_a_missing_program(self):
        with Board() as board:
            pane = self.local_call(board, env={"COMSPEC": "/nonexistent/command.com"})
            pane.keys("M-j")
            rows = pane.wait_for("The sysop has returned!")
            self.assertEqual(rows[0], "Could not execute COMMAND.COM")
            self.assertIn(KEYS, rows[24])
            pane.keys("M-h")
            self.assertEqual(pane.ended(), 0)


def zip_of_one_member():
    import io
    import zipfile
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        z.writestr("README.TXT", b"hello\r\n")
    return out.getvalue()


if __name__ == "__main__":
    unittest.main()
