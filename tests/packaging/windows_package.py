#!/usr/bin/env python3
"""The zip and the installer a Windows user gets, made by CPack from this
build: the zip holds the program and a README.txt written for that user
(CRLF line ends, plain text, nothing of the developer's Linux world); the
installer's script shows no licence placeholder and no "Run" at its finish
page, puts a README shortcut in the Start-menu folder, and its uninstaller
removes everything it installed and the log the program may have written
beside itself, before it removes the folder.

usage: windows_package.py CPACK CPACK_CONFIG WORK_DIR VERSION
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import zipfile

cpack, config, work, version = sys.argv[1:5]

# The window program, the console program that cmd.exe and PowerShell wait
# for, and the read-me.
PACKAGED = ["README.txt", "qen-upgrade-console.exe", "qen-upgrade.exe"]

failures = []


def check(ok, why):
    if not ok:
        failures.append(why)
    return ok


def make(generator):
    """Runs CPack for one generator into the work folder; its output."""
    run = subprocess.run([cpack, "--config", config, "-G", generator, "-B", work],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if run.returncode != 0:
        print(run.stdout[-4000:])
        sys.exit("FAIL: cpack -G %s ended with %d" % (generator, run.returncode))
    return run.stdout


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)

# The zip and its README.txt.
make("ZIP")
zips = glob.glob(os.path.join(work, "*.zip"))
if len(zips) != 1:
    sys.exit("FAIL: expected one zip in %s, found %s" % (work, zips))
with zipfile.ZipFile(zips[0]) as z:
    names = {os.path.basename(n): n for n in z.namelist() if not n.endswith("/")}
    check(sorted(names) == PACKAGED,
          "the zip holds %s, not the two programs and README.txt" % sorted(names))
    readme = z.read(names["README.txt"]) if "README.txt" in names else b""

check(len(readme) > 0, "README.txt is empty or missing")
check(readme.endswith(b"\r\n"), "README.txt does not end with CRLF")
lone_lf = [i for i in range(len(readme)) if readme[i:i + 1] == b"\n" and readme[i - 1:i] != b"\r"]
lone_cr = [i for i in range(len(readme)) if readme[i:i + 1] == b"\r" and readme[i + 1:i + 2] != b"\n"]
check(not lone_lf, "README.txt has %d lines ending in LF alone (first at byte %d)"
      % (len(lone_lf), lone_lf[0] if lone_lf else -1))
check(not lone_cr, "README.txt has %d CR without LF" % len(lone_cr))
check(all(b < 0x80 for b in readme), "README.txt is not plain ASCII")

text = readme.decode("ascii", errors="replace")
# Lines split at LF whatever ends them, so that a file with the wrong line
# ends is still read line by line (the line ends are checked above).
lines = [line.rstrip("\r") for line in text.split("\n")]
check(str(version) in lines[0], "README.txt's first line does not name version %s: %r"
      % (version, lines[0][:80]))
check(not re.search(r"@[A-Za-z_]+@", text), "README.txt holds an unfilled @NAME@")

# Plain text: nothing a Markdown reader would render and Notepad shows raw.
markdown = [
    (r"^\s{0,3}#", "a Markdown heading"),
    (r"^\s*(=+|-{3,})\s*$", "a heading underline or rule"),
    (r"```|`", "a code quote"),
    (r"\*\*|__", "bold"),
    (r"\]\(", "a link"),
    (r"^\s*\|.*\|\s*$", "a table row"),
]
for number, line in enumerate(lines, 1):
    for pattern, what in markdown:
        check(not re.search(pattern, line),
              "README.txt line %d is %s: %r" % (number, what, line[:80]))

# Nothing of the developer's machine: a Windows user has none of it.
for word in ["apt-get", "sudo", "cmake", "mingw", "wine", "Debian", "scripts/", "/dev/",
             "cross-build", "ctest"]:
    check(word.lower() not in text.lower(), "README.txt mentions %r" % word)

# What a Windows owner needs to find.
for needed in ["qen-upgrade --console", "--port=COM", "Device Manager",
               "%LOCALAPPDATA%\\qen-upgrade\\log.txt",
               "%LOCALAPPDATA%\\qen-upgrade\\journal-<MODEL>.txt", "PowerShell"]:
    check(needed in text, "README.txt does not say %r" % needed)

# The installer: its exe, and the NSIS script it was made from.
make("NSIS")
check(len(glob.glob(os.path.join(work, "*.exe"))) == 1, "no installer was made")
scripts = glob.glob(os.path.join(work, "_CPack_Packages", "*", "NSIS", "project.nsi"))
if len(scripts) != 1:
    sys.exit("FAIL: expected one project.nsi, found %s" % scripts)
with open(scripts[0], encoding="latin-1") as f:
    nsi = f.read()
# Comments say nothing about what the installer does.
code = [l.strip() for l in nsi.splitlines() if l.strip() and not l.strip().startswith(";")]

check(not any("MUI_PAGE_LICENSE" in l for l in code), "the installer shows a licence page")
check("No license provided" not in nsi and "CPack.GenericLicense" not in nsi,
      "the installer carries CPack's licence placeholder")
# Started from the finish page, the program would run as administrator in
# Program Files.
check(not any(re.match(r"!define\s+MUI_FINISHPAGE_RUN\b", l) for l in code),
      "the finish page offers to run the program (as administrator)")

publisher = re.search(r'Push\s+"Publisher"\s*\n\s*Push\s+"([^"]*)"', nsi)
check(publisher and publisher.group(1) not in ("", "Humanity"),
      "the publisher is empty or CPack's placeholder: %r" % (publisher and publisher.group(1)))


def norm(line):
    """One quoting for NSIS strings, so that "a" and 'a' compare equal."""
    return line.replace("'", '"')


code = [norm(l) for l in code]
check(r'CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\README.lnk" "$INSTDIR\README.txt"' in code,
      "no README shortcut in the Start-menu folder")

# The uninstaller's own section.
start = next((i for i, l in enumerate(code) if l == 'Section "Uninstall"'), None)
if check(start is not None, "no uninstall section"):
    end = next(i for i in range(start, len(code)) if code[i] == "SectionEnd")
    uninstall = code[start:end]
    check(r'Delete "$SMPROGRAMS\$MUI_TEMP\README.lnk"' in uninstall,
          "the uninstaller leaves the README shortcut")
    rmdir = [i for i, l in enumerate(uninstall) if l == 'RMDir "$INSTDIR"']
    if check(rmdir, "the uninstaller does not remove the install folder"):
        before = uninstall[:rmdir[-1]]
        # Everything installed goes, and the log the program writes in its
        # working folder when started there, or the folder stays behind.
        # The installer copies the whole staged folder CPack made.
        staged = re.search(r'^\s*!define\s+INST_DIR\s+"([^"]+)"', nsi, re.M)
        installed = []
        if check(staged, "the installer names no staged folder"):
            for folder, _, files in os.walk(staged.group(1)):
                rel = os.path.relpath(folder, staged.group(1))
                installed += [f if rel == "." else os.path.join(rel, f).replace("/", "\\")
                              for f in files]
        check(sorted(installed) == PACKAGED,
              "the installer installs %s" % sorted(installed))
        for name in installed + ["log.txt"]:
            check('Delete "$INSTDIR\\%s"' % name in before,
                  "the uninstaller does not delete %s before removing the folder" % name)

if failures:
    for why in failures:
        print("FAIL:", why)
    sys.exit(1)
print("the zip's README.txt (%d lines) and the installer's script are as a Windows user needs"
      % len(lines))
