# SPDX-License-Identifier: GPL-3.0-or-later
"""What Orca says of changes away from the focus (a run's start and count,
the marked total, the setup panel opening), the keys that reach the setup
panel's buttons, the Info dialog read on Tab; and Quendrix as one
application on the accessibility bus under GTK's platform theme."""
import glob
import os
import re
import subprocess
import time

import desk
from desk import check, check_equal, wait_for

TITLE = "QUENDRIX 11/96"


def notification(text):
    return f"notification {text}"


# Orca's debug log: what it says, with its clock, and where it stops its
# speech (every stop of its own presentation goes through that line).
SAID = re.compile(r"^(\d\d):(\d\d):(\d\d\.\d+) - SPEECH OUTPUT: '(.*)'")
INTERRUPT = "DEFAULT: Interrupting presentation"


def said_in_turn(log_lines, first, then):
    """Orca says `first` and then `then` with no stop of its speech between
    them, so that the second waits for the first: the seconds between the
    two."""
    start, stop = None, None
    for line in log_lines:
        m = SAID.match(line)
        if m and first in m.group(4):
            start, stop = m, None
        elif start and INTERRUPT in line:
            stop = line.strip()
        elif start and m and then in m.group(4):
            check(stop is None, f"Orca stopped its speech after {first!r} before {then!r}: {stop}")
            seconds = lambda g: int(g.group(1)) * 3600 + int(g.group(2)) * 60 + float(g.group(3))
            return seconds(m) - seconds(start)
    raise desk.Failure(f"Orca did not say {first!r}, then {then!r}")


def hear_changes(run, hear, entries, orca_log):
    """In the main window, with the focus in the directory list and the
    result list's second entry current (marked alone): Tab twice to the
    result list, Shift+Down marks two and Orca says the new entry's name and
    then the new total, queued after it, not cutting it off;
    Alt+S starts a run, and Orca says its start and its count; Setup opens
    the panel, which Orca names, and Tab reaches its two buttons, which
    Alt+A and Alt+P press."""
    sizes = {e: os.path.getsize(run.host(e)) for e in entries[1:3]}
    desk.key("Tab", "Tab")
    hear("Tab to the result list", "Gefundene Dateien.")
    pressed = time.monotonic()
    total = notification(f"Markiert: {sum(sizes.values()):,} Bytes")
    desk.key("shift+Down")
    hear("Shift+Down marks two entries", entries[2], total, timeout=10)
    heard = time.monotonic() - pressed
    after = said_in_turn(orca_log.lines(), entries[2], total)
    print(f"  the total was said {heard:.2f} s after Shift+Down, {after:.2f} s after the entry's name, "
          "with no stop of speech between them", flush=True)
    check(heard < 1.0, f"the total was said {heard:.2f} s after Shift+Down")

    started = time.monotonic()
    desk.key("alt+s")
    hear("Alt+S starts a run", notification("STOP"), notification(f"{len(entries)} Datei(en) gefunden !"))
    print(f"  the run's count was said {time.monotonic() - started:.2f} s after Alt+S", flush=True)

    desk.click_on(run.menu_item("Setup"))
    hear("Setup opens the panel", notification("Dateimasken, Speichern, Abbruch"))
    memo = wait_for(lambda: desk.find(run.main, "text", "Dateimasken"), "the setup memo to show")
    # From the result list: the mask drop-down, the memo, then the buttons.
    desk.key("Tab", "Tab")
    hear("Tab to the memo", "Dateimasken")
    desk.key("Tab")
    hear("Tab to Speichern", "Speichern push button")
    desk.key("Tab")
    hear("Tab to Abbruch", "Abbruch push button")
    desk.key("alt+a")
    wait_for(lambda: not desk.showing(memo) or None, "Alt+A to close the setup panel")
    desk.click_on(run.menu_item("Setup"))
    hear("Setup again", notification("Dateimasken, Speichern, Abbruch"))
    # Saved as the memo holds it: the same lines, each break CR LF.
    mask_file = os.path.join(run.drive, "work", "Quendrix.txt")
    with open(mask_file, "rb") as f:
        lines = f.read().replace(b"\r\n", b"\n").replace(b"\r", b"\n").split(b"\n")
    os.utime(mask_file, (0, 0))
    desk.key("alt+p")
    wait_for(lambda: not desk.showing(memo) or None, "Alt+P to save and close the setup panel")
    check(os.path.getmtime(mask_file) > 0, "Alt+P did not save the mask list file")
    with open(mask_file, "rb") as f:
        check_equal(f.read(), b"\r\n".join(lines), "the mask list file saved by Alt+P")


def hear_info_on_tab(run, hear, program_dos, size):
    """With the Info dialog open and OK focused: each Tab reads one value
    row with its label, the last one back to OK."""
    desk.key("Tab")
    hear("Tab to the program path", "Programmverzeichnis :", program_dos)
    desk.key("Tab")
    hear("Tab to the version date", "Version vom :", run.program_stamp_text)
    desk.key("Tab")
    hear("Tab to the size", "Dateigröße:", f"{size}  Bytes")
    desk.key("Tab")
    hear("Tab back to OK", "OK push button")


def step_one_application(run):
    """Under GTK's platform theme, which starts GTK and its own bridge to
    the accessibility bus inside the program, Quendrix is still one
    application there, with its window."""
    check(glob.glob("/usr/lib/*/qt6/plugins/platformthemes/libqgtk3.so"), "Qt's GTK platform theme is not installed (package qt6-gtk-platformtheme)")
    log = open(os.path.join(run.artifacts, "quendrix-gtk-theme.log"), "ab")
    env = dict(os.environ, QT_QPA_PLATFORMTHEME="gtk3")
    proc = subprocess.Popen([run.program], cwd=os.path.join(run.drive, "work"), env=env,
                            stdout=log, stderr=subprocess.STDOUT)
    try:
        app = desk.application(proc.pid)
        desk.window(app, TITLE, timeout=20)
        mine = [a for a in desk.desktop() if a is not None and a.get_process_id() == proc.pid]
        check_equal(len(mine), 1, f"applications of the program on the accessibility bus {[a.name for a in mine]}")
    finally:
        proc.terminate()
        proc.wait(timeout=10)
        log.close()
