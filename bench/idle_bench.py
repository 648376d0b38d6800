#!/usr/bin/env python3
"""A door waiting at the main menu for 20 seconds, headless and with a sysop
console attached, against `sleep 20` measured over the same 20 seconds: user
plus system time from each process's own accounting, as a share of one
processor, and how often each woke (its voluntary context switches).

    idle_bench [SECONDS]      (default 20)
"""

import io
import os
import subprocess
import sys
import time
import zipfile

from door_bench import MENU_END, Board, Call, DrainedConsole, cpu_seconds, header, wakeups


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 20.0
    header("Idle at the main menu for %g s" % seconds)
    with Board() as board:
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w") as z:
            z.writestr("a.txt", b"a\r\n")
        board.add_file("FILES1", "IDLE.ZIP", out.getvalue())
        results = []
        for console in (None, DrainedConsole()):
            call = Call(board, console)
            call.until(b"to view: ")
            call.send(b"IDLE\r")
            call.until(MENU_END)
            time.sleep(0.5)  # the last drawing and flushes are over
            sleeper = subprocess.Popen(["sleep", "%g" % seconds])
            before, woken, started = cpu_seconds(call.pid), wakeups(call.pid), time.monotonic()
            _, _, rusage = os.wait4(sleeper.pid, 0)
            sleeper.returncode = 0
            door = cpu_seconds(call.pid) - before
            woken = wakeups(call.pid) - woken
            elapsed = time.monotonic() - started
            sleeper_woken = rusage.ru_nvcsw
            call.send(b"Q")
            call.until(Board.SIGN_OFF)
            call.finish()
            if console:
                console.close()
            results.append(("with a sysop console" if console else "headless", door, rusage.ru_utime +
                            rusage.ru_stime, elapsed, woken, sleeper_woken))
        for what, door, sleep, elapsed, woken, sleeper_woken in results:
            print("  %-22s brovale %.3f s cpu in %.1f s = %.3f%% of a processor (aim: under 0.1%%)"
                  % (what, door, elapsed, 100 * door / elapsed))
            print("  %-22s brovale woke %d times = %.2f wakeups/s (aim: at most 1); sleep woke %d times"
                  % ("", woken, woken / elapsed, sleeper_woken))
            print("  %-22s sleep   %.3f s cpu in the same run; ratio brovale/sleep %s"
                  % ("", sleep, "%.1f" % (door / sleep) if sleep > 0 else "n/a (sleep used no measurable time)"))
        print("  (process times are counted in clock ticks of %g ms)" % (1000.0 / os.sysconf("SC_CLK_TCK")))


if __name__ == "__main__":
    main()
