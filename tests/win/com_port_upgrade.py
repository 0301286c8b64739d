#!/usr/bin/env python3
"""qen-upgrade.exe under wine upgrades both chips of the simulated receiver
through a COM port.

The Linux program qen-unit-sim serves the unit on a pseudo-terminal; COM5 of
the wine prefix is made a link to it, which is how wine maps a COM name to
a device. The program runs in a console (a pseudo-terminal of its own, which
wine turns into a Windows console), where Enter presses "Next >" and x the
Exit button, as a user at the keyboard would. Passes when the wizard reached "Programming complete.",
exited with 0, both chips' boot statuses are 0 and the log and the trace
were written.

usage: com_port_upgrade.py UNIT_SIM WINE QEN_UPGRADE_EXE WORK_DIR
"""
import os
import pty
import re
import select
import subprocess
import sys
import time

unit_sim, wine, exe, work = sys.argv[1:5]
os.makedirs(work, exist_ok=True)
for name in ("log.txt", "trace.txt"):
    if os.path.exists(os.path.join(work, name)):
        os.remove(os.path.join(work, name))
prefix = os.environ["WINEPREFIX"]
link = os.path.join(prefix, "dosdevices", "com5")


def fail(why, text=""):
    print("FAIL:", why)
    if text:
        print(text[-3000:])
    sys.exit(1)


# The unit: fast flash timings, so that the run takes seconds, not minutes.
unit = subprocess.Popen(
    [unit_sim, "--model=K450S", "--model-code=88", "--write-ms=1", "--erase-ms=200"],
    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
slave = unit.stdout.readline().strip()
if not slave.startswith("/dev/"):
    fail("qen-unit-sim gave no terminal: " + slave)


def ask(command):
    """The unit console's reply to a command (its lines up to a lone '.')."""
    unit.stdin.write(command + "\n")
    unit.stdin.flush()
    lines = []
    while True:
        line = unit.stdout.readline()
        if not line or line.strip() == ".":
            return "".join(lines)
        lines.append(line)


if os.path.lexists(link):
    os.remove(link)
os.symlink(slave, link)

# Wine draws its console with cursor movements: plain text is what is left
# once a move to the right is a space and every other sequence is dropped.
ESCAPE = re.compile(r"\x1b\[(\??[0-9;]*)([A-Za-z])")


def plain(raw):
    def one(m):
        if m.group(2) == "C":
            return " " * int(m.group(1) or "1")
        if m.group(2) == "H" or m.group(2) == "E":
            return "\n"
        return ""
    return ESCAPE.sub(one, raw).replace("\r", "")


pid, fd = pty.fork()
if pid == 0:
    os.chdir(work)
    os.execvp(wine, [wine, exe, "--console", "--status", "--port=COM5", "--trace=trace.txt"])

raw = ""
started = time.time()


def wait_for(text, limit_s=180):
    global raw
    deadline = time.time() + limit_s
    while time.time() < deadline:
        if text in plain(raw):
            return True
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                raw += os.read(fd, 65536).decode("utf-8", "replace")
            except OSError:
                break
    return text in plain(raw)


def press(keys):
    global raw
    raw = ""  # what comes next is looked at, not what the screen held
    os.write(fd, keys.encode())


try:
    if not wait_for("Next >"):
        fail("no start page", plain(raw))
    press("\r")
    # The VFD chip is restarted with a soft reset and the AVR chip follows
    # without a press.
    if not wait_for("Programming K450S VFD done."):
        fail("the VFD chip was not programmed", plain(raw))
    if not wait_for("Programming complete."):
        fail("no \"Programming complete.\"", plain(raw))
    state = ask("dump")
    press("x\r")
    wait_for("Yes", 30)
    press("y\r")
    status = None
    deadline = time.time() + 60
    while time.time() < deadline:
        done, code = os.waitpid(pid, os.WNOHANG)
        if done:
            status = os.waitstatus_to_exitcode(code)
            break
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                raw += os.read(fd, 65536).decode("utf-8", "replace")
            except OSError:
                pass
finally:
    unit.stdin.close()
    unit.terminate()
    unit.wait()
    if os.path.lexists(link):
        os.remove(link)

print(state)
if status != 0:
    fail("exit status %s" % status, plain(raw))
for chip in ("VFD", "AVR"):
    if not re.search(r"^%s: .*boot status 0x00" % chip, state, re.M):
        fail(chip + " boot status is not 0")
log = open(os.path.join(work, "log.txt"), encoding="utf-8", errors="replace").read()
trace = open(os.path.join(work, "trace.txt"), encoding="utf-8", errors="replace").read()
if "Start Logging." not in log or "End Logging." not in log:
    fail("the log has no opening or closing banner", log)
# COM5 is there: the start-up check of --port names has nothing to say.
if "Command line: --port=COM5" in log:
    fail("COM5 was reported missing at start", log)
if len(trace) < 10000:
    fail("the trace is too short", trace)
print("both chips upgraded in %.1f s; log %d bytes, trace %d bytes"
      % (time.time() - started, len(log), len(trace)))
