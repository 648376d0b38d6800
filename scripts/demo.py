#!/usr/bin/env python3
"""A demonstration board for Brovale, made on the spot.

    demo.py setup  [--build DIR]          make the board under DIR/demo
    demo.py local  [--build DIR]          make it and start a local call in this terminal
    demo.py remote [--build DIR] [--port N] [--charset utf8]
                                          make it and answer telnet callers on 127.0.0.1:N,
                                          one fresh door process per connection (N = 0:
                                          any free port, which the first line printed names)

--demo-dir DIR puts the board in DIR instead of under the build directory; the
programs still come from --build.

--charset utf8 tells the doors that the callers' terminals speak UTF-8
(BROVALE_CHARSET=utf8), as the terminals of Linux and macOS do: the box lines
of a CP437 text then arrive as box lines, and accented letters typed there
reach the door as CP437. Leave it out (cp437) for a CP437 terminal program
such as SyncTERM, or a host that translates for the door itself.

The board has three file areas at security levels 0, 50 and 200, with real
archives made by Info-ZIP zip and Python's zipfile: text members with and
without the text flag, a long text for paging, a self-extractor-like archive
with a prefix, a damaged archive and a file that is not a zip at all.
TEXTART.ZIP holds a text drawn with CP437 box lines and shades and a member
whose name is stored in UTF-8; CAF\x82.ZIP, among the members' files, is the
same archive under a name holding the CP437 letter e acute (82h), found when a
caller types "cafe" with the accent. The members' area also holds HTMLDOCS.RAR,
OLDDISK.LZH, TOOLS.7Z and DISKS.ZIP (a zipfile holding an LZH, opened with V in
the Process menu): the demo runs with BROVALE_FORMATS=all. Every member carries the same fixed date,
so that every demo lists alike.
"""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import zipfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(TOP, "tests", "e2e"))
from lha import lzh_archive  # noqa: E402  (the tests' LHA writer: Debian has none but a Java one)

AREAS = [("public", 0), ("members", 50), ("sysop", 200)]

# The date and time every member of the demo's archives carries.
MEMBER_DATE = (1996, 3, 15, 14, 30, 0)

# What a telnet host says before it hands a caller to a door: it will echo and
# suppress go-ahead, which puts the caller's client into character mode with no
# local echo. The door itself only filters telnet commands out.
TELNET_CHARACTER_MODE = bytes([255, 251, 1, 255, 251, 3])  # IAC WILL ECHO, IAC WILL SGA


def write_lines(path, lines, ending="\r\n"):
    with open(path, "w", newline="") as f:
        f.write("".join(line + ending for line in lines))


# A screen drawn the way DOS boards draw them: CP437 box lines and shades.
BOXES = [
    "\u2554" + "\u2550" * 30 + "\u2557",
    "\u2551   Brovale Demo Board         \u2551",
    "\u255f" + "\u2500" * 30 + "\u2562",
    "\u2551 \u2591\u2592\u2593\u2588 shades   \u250c\u252c\u2510 lines      \u2551",
    "\u2551 caf\u00e9, cr\u00e8me, \u00fcber, se\u00f1or     \u2551",
    "\u255a" + "\u2550" * 30 + "\u255d",
]
# A member name stored in UTF-8 (Python's zipfile sets the UTF-8 flag for it).
UTF8_NAME = "Caf\u00e9-cr\u00e8me.txt"


def long_text(lines):
    return "".join(
        f"Line {n:3}: the quick brown fox jumps over the lazy dog, again and again.\r\n"
        for n in range(1, lines + 1))


def info_zip(archive, directory, names):
    """Archives names from directory with Info-ZIP zip, which sets the text flag on text."""
    subprocess.run(["zip", "-q", "-X", archive] + names, cwd=directory, check=True)


def make_archives(area_dirs, scratch):
    os.makedirs(scratch, exist_ok=True)
    texts = {
        "README.TXT": "Welcome to the demonstration board.\r\nEverything here was made for you.\r\n",
        "WHATSNEW.TXT": "Version 2.5: archives are read before you download them.\r\n",
        "LONG.TXT": long_text(120),
    }
    for name, body in texts.items():
        with open(os.path.join(scratch, name), "w", newline="") as f:
            f.write(body)
    with open(os.path.join(scratch, "PICTURE.BIN"), "wb") as f:
        f.write(bytes(range(256)) * 64)
    stamp = time.mktime(MEMBER_DATE + (0, 0, -1))
    for name in list(texts) + ["PICTURE.BIN"]:
        os.chmod(os.path.join(scratch, name), 0o644)
        os.utime(os.path.join(scratch, name), (stamp, stamp))

    public, members, sysop = area_dirs
    # Text members flagged as text by Info-ZIP, and a binary member.
    info_zip(os.path.join(public, "DEMO.ZIP"), scratch, ["README.TXT", "WHATSNEW.TXT", "PICTURE.BIN"])
    # A long text for paging.
    info_zip(os.path.join(public, "LONG.ZIP"), scratch, ["LONG.TXT"])
    # Python's zipfile leaves the text flag clear: the door asks before showing these.
    with zipfile.ZipFile(os.path.join(public, "NOFLAG.ZIP"), "w", zipfile.ZIP_DEFLATED) as z:
        for name, body in [("notes/plain.txt", "Plain text, but nobody said so.\r\n"),
                           ("-dash.txt", "A name that begins with a dash.\r\n")]:
            member = zipfile.ZipInfo(name, MEMBER_DATE)
            member.compress_type = zipfile.ZIP_DEFLATED
            member.external_attr = 0o644 << 16
            z.writestr(member, body)
    # A self-extractor: a program stub before the archive, offsets fixed up by zip -A.
    sfx = os.path.join(members, "SETUP.EXE")
    with open(sfx, "wb") as out:
        out.write(b"MZ" + b"\0" * 1022)
        with open(os.path.join(public, "DEMO.ZIP"), "rb") as z:
            out.write(z.read())
    subprocess.run(["zip", "-q", "-A", sfx], check=True)
    # A damaged archive: the middle of its member data overwritten.
    damaged = os.path.join(members, "DAMAGED.ZIP")
    shutil.copy(os.path.join(public, "LONG.ZIP"), damaged)
    with open(damaged, "r+b") as f:
        f.seek(200)
        f.write(b"\xff" * 64)
    # A file named like an archive that is not one.
    with open(os.path.join(members, "NOTAZIP.ZIP"), "w") as f:
        f.write("This is just text with a .ZIP name.\r\n")
    # CP437 text art, and a name stored in UTF-8; the same archive under a CP437 name.
    art = os.path.join(public, "TEXTART.ZIP")
    with zipfile.ZipFile(art, "w", zipfile.ZIP_DEFLATED) as z:
        for name, body in [("BOXES.TXT", "".join(line + "\r\n" for line in BOXES).encode("cp437")),
                           (UTF8_NAME, "Its name is stored in UTF-8.\r\n".encode("ascii"))]:
            member = zipfile.ZipInfo(name, MEMBER_DATE)
            member.compress_type = zipfile.ZIP_DEFLATED
            member.external_attr = 0o644 << 16
            member.internal_attr = 1  # text
            z.writestr(member, body)
    shutil.copy(art, os.path.join(os.fsencode(members), b"CAF\x82.ZIP"))
    # Other formats (the demo runs with BROVALE_FORMATS=all): a RAR from
    # libarchive's samples (no free tool writes RAR), an LZH, a 7z, and a
    # zipfile holding an LZH, which the Process menu opens with V.
    shutil.copy(os.path.join(TOP, "tests", "fixtures", "libarchive", "rar_compress_best.rar"),
                os.path.join(members, "HTMLDOCS.RAR"))
    lzh = lzh_archive([(name, open(os.path.join(scratch, name), "rb").read())
                       for name in ("README.TXT", "WHATSNEW.TXT")], date_time=MEMBER_DATE)
    with open(os.path.join(members, "OLDDISK.LZH"), "wb") as f:
        f.write(lzh)
    subprocess.run(["7zz", "a", "-bd", "-bso0", os.path.join(members, "TOOLS.7Z"), "LONG.TXT", "PICTURE.BIN"],
                   cwd=scratch, check=True)
    with zipfile.ZipFile(os.path.join(members, "DISKS.ZIP"), "w", zipfile.ZIP_DEFLATED) as z:
        member = zipfile.ZipInfo("DISK1.LZH", MEMBER_DATE)
        member.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(member, lzh)
    # Out of the demo caller's reach (level 100).
    info_zip(os.path.join(sysop, "SYSOP.ZIP"), scratch, ["README.TXT"])
    # An ARJ and an ARC, as the file areas of DOS boards hold them, made by
    # Debian's arj and arc; the door offers them when BROVALE_FORMATS does.
    dos_archivers = [("DOSDEMO.ARJ", ["arj", "a", "-y", "-m1"]), ("DOSDEMO.ARC", ["arc", "aw"])]
    for archive, command in dos_archivers:
        if shutil.which(command[0]):
            subprocess.run(command + [os.path.join(public, archive), "README.TXT", "LONG.TXT", "PICTURE.BIN"],
                           cwd=scratch, check=True, stdout=subprocess.DEVNULL)
            os.chmod(os.path.join(public, archive), 0o644)


def setup(demo, node="node1", port="COM0", graphics=1, level=100):
    """Makes the board in demo (once) and a node directory; returns the node directory."""
    board = os.path.join(demo, "board")
    area_dirs = [os.path.join(demo, "files", name) for name, _ in AREAS]
    areas = os.path.join(board, "FLSEARCH.CTL")
    # Made afresh when this script is newer than the board, so a changed demo never
    # shows archives left from an older one.
    if not os.path.exists(areas) or os.path.getmtime(areas) < os.path.getmtime(__file__):
        for d in ("board", "files", "scratch"):
            shutil.rmtree(os.path.join(demo, d), ignore_errors=True)
        for d in [board] + area_dirs:
            os.makedirs(d, exist_ok=True)
        make_archives(area_dirs, os.path.join(demo, "scratch"))
        write_lines(os.path.join(board, "FLSEARCH.CTL"),
                    [f"C:\\FILES\\{name.upper()}  {level}" for name, level in AREAS])
    node_dir = os.path.join(demo, node.lower())
    for sub in ("work", "extract"):
        os.makedirs(os.path.join(node_dir, sub), exist_ok=True)
    write_lines(os.path.join(node_dir, "DORINFO1.DEF"), [
        "BROVALE DEMO BOARD", "SYSOP", "DEMO", port, "0" if port == "COM0" else "38400 BAUD,N,8,1",
        "0", "DEMO", "CALLER", "Anytown, Somewhere", str(graphics), str(level), "60"])
    # Paths in the settings are DOS paths on two mapped drives (see drives()), so
    # that the board works wherever the build directory lies.
    n = node.upper()
    write_lines(os.path.join(node_dir, "BROVALE.CFG"), [
        f"C:\\{n}\\DORINFO1.DEF     the node's drop file",
        "Brovale Demo Board",
        "B:\\BROVALE-ZIP",
        "B:\\BROVALE-UNZIP",
        f"C:\\{n}\\WORK",
        f"C:\\{n}\\EXTRACT",
        "500                      kilobytes",
    ])
    # The drop file lives with the node; the board's area list beside it.
    shutil.copy(os.path.join(board, "FLSEARCH.CTL"), os.path.join(node_dir, "FLSEARCH.CTL"))
    return node_dir


def drives(build, demo):
    """The environment that maps drive C: to the demo board and B: to the build."""
    env = dict(os.environ, BROVALE_DRIVE_C=demo, BROVALE_DRIVE_B=build, BROVALE_FORMATS="all")
    # Remote callers can download EXTRACT.ZIP and members by ZMODEM (lrzsz's sz).
    if shutil.which("sz"):
        env["BROVALE_SEND"] = "zmodem"
    return env


def door(build):
    return os.path.join(os.path.abspath(build), "brovale")


def local(build, demo):
    node_dir = setup(demo)
    os.chdir(node_dir)
    argv, env = [door(build)], drives(build, demo)
    try:
        terminal = os.open("/dev/tty", os.O_RDWR)
    except OSError:
        os.execve(argv[0], argv, env)
    # The door takes a pty whose session it (or its parent) leads, with no job
    # control between, for a board's caller. This is the sysop's own terminal,
    # also when the command is a tmux pane's or an ssh session's own: run the
    # door as a shell runs a job, in a process group of its own in the
    # terminal's foreground, and take the terminal back when it ends.
    previous = signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    pid = os.fork()
    if pid == 0:
        os.setpgid(0, 0)
        os.tcsetpgrp(terminal, os.getpid())
        signal.signal(signal.SIGTTOU, previous)
        os.close(terminal)
        os.execve(argv[0], argv, env)
    try:
        os.setpgid(pid, pid)
    except OSError:  # the child has already done it, or has gone
        pass
    for stop in (signal.SIGINT, signal.SIGQUIT, signal.SIGTSTP):
        signal.signal(stop, signal.SIG_IGN)
    _, status = os.waitpid(pid, 0)
    os.tcsetpgrp(terminal, os.getpgrp())
    sys.exit(os.waitstatus_to_exitcode(status) & 0xFF)


def remote(build, demo, port, charset="cp437"):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(8)
    print(f"Brovale demo: telnet 127.0.0.1 {listener.getsockname()[1]}", flush=True)
    count = 0
    while True:
        conn, _ = listener.accept()
        count += 1
        node_dir = setup(demo, node=f"node{count + 1}", port="COM1")

        def serve(conn=conn, node_dir=node_dir):
            env = dict(drives(build, demo), BROVALE_LINE="stdio", BROVALE_CONSOLE="none",
                       BROVALE_CHARSET=charset)
            with conn:
                try:
                    conn.sendall(TELNET_CHARACTER_MODE)
                except OSError:
                    return  # the caller has gone already
                subprocess.run([door(build)], cwd=node_dir, stdin=conn, stdout=conn, env=env)

        threading.Thread(target=serve, daemon=True).start()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("mode", choices=["setup", "local", "remote"])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--demo-dir", help="where the board is made (default: BUILD/demo)")
    parser.add_argument("--port", type=int, default=2323)
    parser.add_argument("--charset", choices=["cp437", "utf8"], default="cp437",
                        help="what the callers' terminals speak (remote mode)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    demo = os.path.abspath(args.demo_dir or os.path.join(build, "demo"))
    if args.mode == "setup":
        print(setup(demo))
    elif args.mode == "local":
        local(build, demo)
    else:
        remote(build, demo, args.port, args.charset)


if __name__ == "__main__":
    sys.exit(main())
