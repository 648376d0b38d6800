"""A board that runs in the sysop's terminal and hands each caller's own
socket to the door, as Magicka's socket mode does: the door runs through the
shell (system()), in the board's terminal, with the socket that DOOR32.SYS
names by its descriptor and nothing else of the call.

    socket_board.py [--args] PORT DOOR NODEDIR...

For each node directory in turn, once a file named GO appears in it (the
test says when), the board connects to 127.0.0.1:PORT (the caller), writes
door32.sys there naming that socket, and starts DOOR in that directory; with
--args, as Magicka starts a native door, with the node number and the
socket's descriptor as its arguments. It exits when every door has ended.
"""

import os
import socket
import subprocess
import sys
import time


def door32(handle, node):
    """DOOR32.SYS as Magicka writes it, for the caller named after the node."""
    name = "Caller%s Node%s" % (node, node)
    lines = ["2", str(handle), "38400", "Magicka 0.9", "2", name, "caller", "30", "45", "1", str(node)]
    return "".join(line + "\r\n" for line in lines)


def main():
    args = sys.argv[1:]
    with_args = args[0] == "--args"
    if with_args:
        args = args[1:]
    port, door, nodes = int(args[0]), args[1], args[2:]
    doors = []
    for number, node in enumerate(nodes, 1):
        while not os.path.exists(os.path.join(node, "GO")):
            time.sleep(0.02)
        caller = socket.create_connection(("127.0.0.1", port))
        with open(os.path.join(node, "door32.sys"), "w", newline="") as f:
            f.write(door32(caller.fileno(), number))
        command = "%s %d %d" % (door, number, caller.fileno()) if with_args else door
        doors.append(subprocess.Popen(["/bin/sh", "-c", command], cwd=node, pass_fds=[caller.fileno()]))
        caller.close()
    for process in doors:
        process.wait()


if __name__ == "__main__":
    main()
