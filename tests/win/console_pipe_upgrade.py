#!/usr/bin/env python3
"""The console wizard under wine, driven by a script through pipes, upgrades
both chips of the simulated receiver on COM5.

Standard input and output are plain pipes of the Linux side, as a script
that starts the program gives them. Nothing is written to the program until
the start page has been read whole: a program that waited for its input
before drawing the page would never show it. Then the script answers as a
user would, line by line, closes its end of standard input once the program
has asked its last question, and the program must end by itself with 0.

Run twice: the window program with --console, and the console program
(qen-upgrade-console.exe, for cmd.exe and PowerShell) without it.

usage: console_pipe_upgrade.py UNIT_SIM WINE EXE WORK_DIR [ARG...]
"""
import os
import re
import select
import subprocess
import sys
import time

unit_sim, wine, exe, work = sys.argv[1:5]
extra = sys.argv[5:]
os.makedirs(work, exist_ok=True)
if os.path.exists(os.path.join(work, "log.txt")):
    os.remove(os.path.join(work, "log.txt"))
link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "com5")


def fail(why, text=""):
    print("FAIL:", why)
    if text:
        print(text[-3000:])
    sys.exit(1)


unit = subprocess.Popen(
    [unit_sim, "--model=K450S", "--model-code=88", "--write-ms=1", "--erase-ms=200"],
    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
slave = unit.stdout.readline().strip()
if not slave.startswith("/dev/"):
    fail("qen-unit-sim gave no terminal: " + slave)


def ask(command):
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

program = subprocess.Popen([wine, exe, "--port=COM5"] + extra, cwd=work,
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT)
out = b""
seen = 0  # what has been looked at already


def wait_for(text, limit_s=180):
    """Reads the program's output until text appears after what was seen."""
    global out, seen
    deadline = time.time() + limit_s
    while True:
        at = out.decode("utf-8", "replace").find(text, seen)
        if at >= 0:
            seen = at + len(text)
            return True
        if time.time() > deadline:
            return False
        ready, _, _ = select.select([program.stdout], [], [], 0.2)
        if ready:
            chunk = os.read(program.stdout.fileno(), 65536)
            if not chunk:
                return text in out.decode("utf-8", "replace")[seen:]
            out += chunk


def send(line):
    program.stdin.write((line + "\r\n").encode())
    program.stdin.flush()


def shown():
    return out.decode("utf-8", "replace")


state = ""
status = None
try:
    # The start page, with nothing written to the program yet.
    if not wait_for("Next >"):
        fail("the start page was not shown while standard input waited empty", shown())
    if "\x1b[" in shown():
        fail("escape sequences in the output of a pipe", shown())
    send("next")
    if not wait_for("Programming complete.", 840):
        fail("no \"Programming complete.\"", shown())
    state = ask("dump")
    send("exit")
    # Whether Exit asks first is the wizard's business; a "y" nobody asked
    # for is only answered with a line.
    wait_for("Yes", 30)
    send("y")
    program.stdin.close()
    try:
        status = program.wait(timeout=60)
    except subprocess.TimeoutExpired:
        fail("the program did not end", shown())
    rest = program.stdout.read()
    out += rest or b""
finally:
    if program.poll() is None:
        program.kill()
    unit.stdin.close()
    unit.terminate()
    unit.wait()
    if os.path.lexists(link):
        os.remove(link)

print(state)
if status != 0:
    fail("exit status %s" % status, shown())
for chip in ("VFD", "AVR"):
    if not re.search(r"^%s: .*boot status 0x00" % chip, state, re.M):
        fail(chip + " boot status is not 0", state)
log = open(os.path.join(work, "log.txt"), encoding="utf-8", errors="replace").read()
if "End Logging." not in log:
    fail("the log has no closing banner", log)
print("both chips upgraded through pipes")
