# SPDX-License-Identifier: GPL-3.0-or-later
"""The information dialog and a message box under a window manager: a
dialog transient for the main window, with no minimise or maximise box
asked for; minimised by the window manager anyway, it is back at once;
while it is open, a click on the main window's search button starts no
search."""
import re
import subprocess
import time

import desk
import real_desktop
from desk import check, check_equal, wait_for

# _MOTIF_WM_HINTS: flags, functions, decorations (Motif 2.0 numbering).
MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE = 1 << 3, 1 << 4
MWM_DECOR_ALL, MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 1 << 0, 1 << 5, 1 << 6


def xprop(window, name):
    return subprocess.run(["xprop", "-id", window, name], capture_output=True, text=True).stdout


def on_screen(run, main_window, acc):
    """The centre of a control of the main window in X screen coordinates.
    What the accessibility bus says is relative to where the program thinks
    its window is; under weston's Xwayland that is not where it is."""
    x, y, w, h = desk.extents(acc)
    mx, my = desk.extents(run.main)[:2]
    cx, cy = real_desktop.client_geometry(main_window)[:2]
    return (cx + x - mx + w // 2, cy + y - my + h // 2)


def viewable(window):
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    return "IsViewable" in info


def entry_count(run):
    return desk.must_find(run.main, "list", "Gefundene Dateien").childCount


def check_info_stays_modal(run, main_window, name, shot=None):
    """shot(name) takes the screenshot; run.shot where the X server shows
    its root window (Xwayland does not)."""
    check_stays_modal(run, main_window, name, lambda: desk.key("alt+i"), "Info", shot)


def check_question_stays_modal(run, main_window, name, shot=None):
    """The same for a message box: the question of "Leeren", asked by a
    click on the menu bar (after a dialog the keyboard focus may be the
    window manager's to give), which Escape answers with Nein."""
    run.find_main()
    leeren = on_screen(run, main_window, run.menu_item("Leeren"))
    check_stays_modal(run, main_window, name, lambda: desk.click(*leeren), "Information", shot)


def check_stays_modal(run, main_window, name, open_it, title, shot):
    entries = entry_count(run)
    open_it()
    dialog = wait_for(lambda: (subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                                            capture_output=True, text=True).stdout.split() or [None])[0],
                    f"{title} on the X server")
    check("_NET_WM_WINDOW_TYPE_DIALOG" in xprop(dialog, "_NET_WM_WINDOW_TYPE"), f"{name}: {title} is no dialog window")
    transient = re.search(r"window id # (0x[0-9a-f]+)", xprop(dialog, "WM_TRANSIENT_FOR"))
    check(transient is not None and int(transient.group(1), 16) == int(main_window),
          f"{name}: {title} is not transient for the main window")
    hints = [int(n, 16) for n in re.findall(r"0x[0-9a-f]+", xprop(dialog, "_MOTIF_WM_HINTS"))]
    check(len(hints) >= 3, f"{name}: {title} has no Motif hints")
    check(not hints[1] & (MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE),
          f"{name}: {title} offers to be minimised or maximised (functions {hints[1]:#x})")
    check(not hints[2] & (MWM_DECOR_ALL | MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE),
          f"{name}: {title} asks for a minimise or maximise box (decorations {hints[2]:#x})")
    actions = xprop(dialog, "_NET_WM_ALLOWED_ACTIONS")
    print(f"  {title} under {name}: {actions.split('=', 1)[-1].strip()}", flush=True)
    (shot or (lambda n: run.shot(n, tree=False)))(f"{name}-{title.lower()}")

    # Minimised by the window manager all the same, it comes back.
    subprocess.run(["xdotool", "windowminimize", dialog], check=True)
    time.sleep(0.5)
    wait_for(lambda: viewable(dialog) or None, f"{name}: the minimised {title} to be back", timeout=3)

    # A click on the search button of the blocked main window does nothing.
    desk.click(*on_screen(run, main_window, desk.must_find(run.main, "push button", "Suchen")))
    time.sleep(0.5)
    check(viewable(dialog), f"{name}: {title} closed on a click on the main window")
    desk.key("Escape")
    wait_for(lambda: not viewable(dialog) or None, f"{name}: {title} to close on Escape")
    run.wait_idle(f"no search after {title}")
    check_equal(entry_count(run), entries,
                f"{name}: entries after a click on the main window while {title} was open")
