# SPDX-License-Identifier: GPL-3.0-or-later
"""The end-to-end steps on a real desktop: Quendrix under window managers
(openbox, and xfwm4 with its compositor) and read by a screen reader (Orca, speaking through
speech-dispatcher's dummy module, so its announcements are read from its
debug log). Both run on an X server of their own at 1024 x 768, where a
window a third wider than designed still fits on the screen."""
import ctypes
import os
import re
import subprocess
import threading
import time
import tty

import desk
import modal_dialog
import screen_reader
from desk import Failure, check, check_equal, wait_for

TITLE = "QUENDRIX 11/96"
MENU = ["Hilfe", "Info", "Verzeichniswechsel", "Leeren", "Setup", "Ende"]
# Design rows: result list 14, directory list 16 pixels.
ROWS = {"Gefundene Dateien": 14, "Verzeichnisse": 16}


# --- X11 facts, read with the X tools -------------------------------------

def x_window():
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(TITLE)}$"],
                         capture_output=True, text=True).stdout.split()
    return out[0] if out else None


def client_geometry(window):
    """The client window's position on the screen and its size."""
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, check=True).stdout
    value = lambda key: int(re.search(rf"{key}:\s+(-?\d+)", info).group(1))
    return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"))


def frame_extents(window):
    out = subprocess.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], capture_output=True, text=True).stdout
    numbers = [int(n) for n in re.findall(r"\d+", out.split("=", 1)[-1])] if "=" in out else []
    check(len(numbers) == 4, f"the window manager set no frame extents: {out!r}")
    return tuple(numbers)  # left, right, top, bottom


def frame_geometry(window):
    x, y, w, h = client_geometry(window)
    left, right, top, bottom = frame_extents(window)
    return (x - left, y - top, w + left + right, h + top + bottom)


def maximised(window):
    out = subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], capture_output=True, text=True).stdout
    return "_NET_WM_STATE_MAXIMIZED_VERT" in out and "_NET_WM_STATE_MAXIMIZED_HORZ" in out


def settled(probe, what, timeout=10.0):
    """Waits until probe() returns the same value twice in a row, 0.3 s
    apart, and returns it."""
    last = [object()]

    def same():
        now = probe()
        if now == last[0]:
            return now
        last[0] = now
        return None
    return wait_for(same, what, timeout, interval=0.3)


def settled_after(probe, what, since):
    """As settled(), and how long after `since` the value it settled on was
    first seen: the time the program took, without the probe's own."""
    seen = {}

    def noted():
        now = probe()
        seen.setdefault(repr(now), time.monotonic())
        return now
    value = settled(noted, what)
    return value, seen[repr(value)] - since


# --- the layout as the accessibility bus shows it -------------------------

class Layout:
    """Client area, menu bar, controls and rows of the main window, in
    screen coordinates."""

    def __init__(self, main):
        bar = desk.must_find(main, "menu bar")
        self.menu = desk.extents(bar)
        self.items = {i.name: desk.extents(i) for i in desk.children(bar)}
        self.item_showing = {i.name: desk.showing(i) for i in desk.children(bar)}
        client = [c for c in desk.children(main) if desk.role(c) != "menu bar"]
        check(len(client) == 1, f"the main window holds {len(client)} areas besides the menu bar")
        self.client = desk.extents(client[0])
        self.controls = {}
        for role, name in [("list", "Gefundene Dateien"), ("list", "Verzeichnisse"), ("combo box", "Laufwerk"),
                           ("check box", "Unterverzeichnisse durchsuchen"), ("push button", "Suchen")]:
            self.controls[name] = desk.extents(desk.must_find(main, role, name))
        self.controls["DirSetlabel"] = desk.extents(
            desk.must_find(main, "label", lambda n: n.endswith("\\*.txt")))
        self.rows = {}
        for name in ROWS:
            lst = desk.must_find(main, "list", name)
            heights = [desk.extents(c)[3] for c in desk.children(lst)[:3]]
            check(heights, f"the list {name!r} has no entries")
            self.rows[name] = max(heights)

    def relative(self, bounds):
        """Bounds within the client area."""
        return (bounds[0] - self.client[0], bounds[1] - self.client[1], bounds[2], bounds[3])

    def describe(self):
        lines = [f"    client area {self.client[2]} x {self.client[3]} at {self.client[0]},{self.client[1]};"
                 f" menu bar height {self.menu[3]}"]
        for name, bounds in self.controls.items():
            lines.append(f"    {name}: {self.relative(bounds)}")
        lines.append("    rows: " + ", ".join(f"{n} {h}" for n, h in self.rows.items()))
        return "\n".join(lines)


def check_menu_bar(layout, what):
    check_equal(list(layout.items), MENU, f"menu bar {what}")
    for name, (x, y, w, h) in layout.items.items():
        check(layout.item_showing[name] and w > 0 and h > 0, f"{what}: the command {name!r} is not on the bar")
        check(x + w <= layout.menu[0] + layout.menu[2], f"{what}: the command {name!r} runs past the bar")
    check_equal(layout.client[1], layout.menu[1] + layout.menu[3], f"{what}: client area right below the menu bar")


def check_scaled(before, after, s, what):
    """Every control a factor s bigger and s further from the client
    area's corner; rows too. A pixel or two of rounding is allowed."""
    for name, b in before.controls.items():
        a = after.relative(after.controls[name])
        b = before.relative(b)
        for i, part in enumerate(("left", "top", "width", "height")):
            # A check box reports its box and text, so only its corner counts.
            if name.startswith("Unterverzeichnisse") and i >= 2:
                continue
            check(abs(a[i] - b[i] * s) <= 2, f"{what}: {name} {part} {a[i]} is not {b[i]} x {s:.3f}")
    for name, height in before.rows.items():
        check(abs(after.rows[name] - height * s) <= 2,
              f"{what}: rows of {name} are {after.rows[name]} pixels, not {height} x {s:.3f}")


# --- processes -------------------------------------------------------------

class Processes:
    """What a step starts; ended by its own pid when the step is over."""

    def __init__(self, run):
        self.run = run
        self.started = []

    def start(self, name, argv, **kwargs):
        log = open(os.path.join(self.run.artifacts, f"{name}.log"), "ab")
        proc = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, **kwargs)
        self.started.append(proc)
        return proc

    def end(self):
        for proc in reversed(self.started):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        self.started = []


def use_desktop_display(run):
    os.environ["DISPLAY"] = run.desktop_display


def start_quendrix(run, procs):
    run.proc = procs.start("quendrix-desktop", [run.program], cwd=os.path.join(run.drive, "work"))
    run.app = desk.application(run.proc.pid)
    run.main = desk.window(run.app, TITLE, timeout=20)
    run.controls = {}
    run.wait_idle("the start-up search to end")


def end_quendrix_by_close_box(run, window, close_box_from_right):
    """A click on the close box of the window manager's title bar ends the
    program with exit code 0."""
    fx, fy, fw, fh = frame_geometry(window)
    left, right, top, bottom = frame_extents(window)
    # The window managers' default layouts put the close box last, at the
    # right end.
    desk.click(fx + fw - right - close_box_from_right, fy + top // 2)
    desk.expect_end(run, "a click on the close box")


# --- the steps -------------------------------------------------------------

def window_manager_name():
    """The name the running window manager gives itself (EWMH)."""
    root = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True).stdout
    m = re.search(r"window id # (0x[0-9a-f]+)", root)
    if not m:
        return None
    name = subprocess.run(["xprop", "-id", m.group(1), "_NET_WM_NAME"], capture_output=True, text=True).stdout
    m = re.search(r'= "(.*)"', name)
    return m.group(1) if m else None


def compositing():
    """Whether a compositing manager owns the screen's compositing
    selection."""
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XGetSelectionOwner.restype = ctypes.c_ulong
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(os.environ["DISPLAY"].encode())
    check(display, "cannot open the X display")
    try:
        return x.XGetSelectionOwner(display, x.XInternAtom(display, b"_NET_WM_CM_S0", 0)) != 0
    finally:
        x.XCloseDisplay(display)


def step_openbox(run):
    """Under openbox: a real drag of the bottom-right corner makes the
    window a third wider; the frame stays put, the window settles at the
    designed proportion within a second of the release and holds it for 3 s,
    every control and row is a third bigger
    and all six commands stay on the menu bar. Maximise and restore by the
    title bar, end by the close box."""
    under_window_manager(run, "openbox", ["openbox", "--sm-disable"], "Openbox")


def step_xfwm4(run):
    """The same under xfwm4 with its compositor, which leaves the
    proportion to the window while the user drags and sets the maximised
    state after the new size."""
    under_window_manager(run, "xfwm4", ["xfwm4", "--compositor=on", "--sm-client-disable"], "Xfwm4",
                         compositor=True)


def step_mutter(run):
    """The same under mutter (GNOME's window manager, on X11), which applies
    the proportion the window asks for to its whole size: after the drag
    the size holds for 3 s, with no resize of its own."""
    under_window_manager(run, "mutter", ["mutter", "--x11", "--replace", "--sm-disable"], "Mutter",
                         close_box_from_right=19)


def still_for(probe, seconds, what):
    """The value probe() gives stays the same for that long."""
    first = probe()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        now = probe()
        check(now == first, f"{what} changed by itself from {first} to {now}")
        time.sleep(0.1)
    return first


def under_window_manager(run, name, argv, wm_name, compositor=False, close_box_from_right=9):
    use_desktop_display(run)
    procs = Processes(run)
    try:
        wm = procs.start(name, argv)
        wait_for(lambda: window_manager_name() == wm_name or None, f"{name} to run")
        check(wm.poll() is None, f"{name} ended at once")
        if compositor:
            check(compositing(), f"{name} runs without its compositor")
        start_quendrix(run, procs)
        window = wait_for(x_window, "the main window on the X server")
        frame0 = settled(lambda: frame_geometry(window), "the window to be placed")
        check_equal(frame0[:2], (0, 0), "the frame's top-left corner at start")
        before = Layout(run.main)
        # The first mapped size is the one laid out: no margin cut off, no strip.
        mapped = client_geometry(window)
        check_equal(mapped[2:], (before.client[2], before.client[3] + before.menu[3]), "the mapped window's size")
        check_menu_bar(before, "at start")
        print("  before the drag: frame", frame0, flush=True)
        print(before.describe(), flush=True)
        run.shot(f"{name}-start", tree=False)
        modal_dialog.check_info_stays_modal(run, window, name)

        # The real drag: press in the bottom-right corner of the frame, move
        # in steps as a hand does, release.
        cx, cy, cw, ch = client_geometry(window)
        target_width = round(cw * 4 / 3)
        grab = (cx + cw - 2, cy + ch + 2)
        steps = 8
        moves = []
        for i in range(1, steps + 1):
            moves += ["mousemove", grab[0] + (target_width - cw) * i // steps,
                      grab[1] + (round(ch * 4 / 3) - ch) * i // steps, "sleep", 0.05]
        desk.xdotool("mousemove", *grab, "mousedown", 1, "sleep", 0.2, *moves)
        during = client_geometry(window)
        desk.xdotool("sleep", 0.2, "mouseup", 1)
        released = time.monotonic()
        after_client, took = settled_after(lambda: client_geometry(window), "the window to settle after the drag",
                                           released)
        # At the proportion within 1 s of the release, seen by a probe every
        # 0.3 s.
        check(took < 1.3, f"the window took {took:.1f} s to settle after the release")
        still_for(lambda: client_geometry(window), 3.0, "the window after the drag")
        frame1 = frame_geometry(window)
        print(f"  during the drag: client {during}; after: client {after_client}, frame {frame1}", flush=True)
        check_equal(frame1[:2], frame0[:2], "the frame's top-left corner after the drag")
        check_equal(after_client[:2], (cx, cy), "the client window's position after the drag")
        run.main = desk.window(run.app, TITLE)
        after = wait_for(lambda: Layout(run.main), "the layout after the drag")
        s = after.client[2] / before.client[2]
        check(abs(s - 4 / 3) < 0.02, f"the drag made the client area {s:.3f} times as wide, not a third wider")
        check_equal(after.client[3], round(after.client[2] * before.client[3] / before.client[2]),
                    "client height after the drag (the designed proportion)")
        check_equal(after.menu[3], before.menu[3], "menu bar height after the drag")
        check_menu_bar(after, "after the drag")
        check_scaled(before, after, s, "after the drag")
        print(after.describe(), flush=True)
        run.shot(f"{name}-dragged", tree=False)

        # Maximise and restore with a double click on the title bar.
        left, right, top, bottom = frame_extents(window)
        title = (frame1[0] + 60, frame1[1] + top // 2)
        desk.click(*title, repeat=2)
        wait_for(lambda: maximised(window) or None, "the window to be maximised")
        full = settled(lambda: client_geometry(window), "the maximised window to settle")
        maxed = wait_for(lambda: Layout(run.main), "the layout when maximised")
        # The result list keeps its share of the width, now of the whole screen.
        lst = maxed.relative(maxed.controls["Gefundene Dateien"])
        share = sum(before.relative(before.controls["Gefundene Dateien"])[0::2]) / before.client[2]
        check(abs(lst[0] + lst[2] - share * maxed.client[2]) <= 3,
              f"the result list does not reach across the maximised window: {lst}, client {maxed.client}")
        check_menu_bar(maxed, "when maximised")
        print(f"  maximised: client {full}", flush=True)
        run.shot(f"{name}-maximised", tree=False)
        mx, my, mw, mh = frame_geometry(window)
        desk.click(mx + 60, my + frame_extents(window)[2] // 2, repeat=2)
        wait_for(lambda: not maximised(window) or None, "the window to be restored")
        restored = settled(lambda: client_geometry(window), "the restored window to settle")
        check_equal(restored, after_client, "client window after restoring")
        still_for(lambda: client_geometry(window), 1.0, "the restored window")
        check_equal(frame_geometry(window)[:2], frame0[:2], "the frame's corner after restoring")
        run.shot(f"{name}-restored", tree=False)

        end_quendrix_by_close_box(run, window, close_box_from_right)
    finally:
        procs.end()
        run.proc = None
        run.app = None


SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'(?:\s*\{[^}]*\}|None)?\s*$")


class TerminalLog:
    """A file for a program that buffers what it writes to files: handed a
    terminal instead, it writes line by line. What arrives is copied into
    the log file as it comes."""

    def __init__(self, path):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)
        self.out = open(path, "wb")
        self.lock = threading.Lock()
        self.text = b""
        self.reader = threading.Thread(target=self._copy, daemon=True)
        self.reader.start()

    def _copy(self):
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            self.out.write(chunk)
            self.out.flush()
            with self.lock:
                self.text += chunk

    def lines(self):
        with self.lock:
            return self.text.decode("utf-8", errors="replace").splitlines()

    def close(self):
        # With the last writer gone, reading ends with an error.
        os.close(self.slave)
        self.reader.join(timeout=5)
        os.close(self.master)
        self.out.close()


def spoken(log, start=0):
    """What Orca has said, line by line, from its debug output."""
    out = []
    for line in log.lines():
        m = SPEECH.search(line)
        if m:
            out.append(m.group(1))
    return out[start:]


def step_screen_reader(run):
    """With Orca: start-up, Tab through the main window, a list's current
    entry and its movement, the drive box's value, a run's start and count,
    the marked total and the setup panel as they change, the Info dialog's
    texts in reading order when it opens and row by row on Tab, and every
    text of it through Orca's flat review, read from what Orca says."""
    use_desktop_display(run)
    procs = Processes(run)
    speech_log = TerminalLog(os.path.join(run.artifacts, "orca-debug.log"))
    said_file = os.path.join(run.artifacts, "orca-speech.txt")
    runtime = os.environ["XDG_RUNTIME_DIR"]
    conf = os.path.join(runtime, "speechd-conf")
    os.makedirs(os.path.join(conf, "modules"), exist_ok=True)
    with open(os.path.join(conf, "speechd.conf"), "w") as f:
        # libao falls back to its null output where there is no sound card;
        # the default methods (PulseAudio, ALSA) would leave no module.
        f.write('AddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\nAudioOutputMethod "libao"\n')
    os.makedirs(os.path.join(runtime, "speech-dispatcher"), exist_ok=True)
    socket = os.path.join(runtime, "speech-dispatcher", "speechd.sock")
    marks = []

    def hear(what, *expected, timeout=10.0):
        """Waits until Orca has said each expected text, in order, since
        the last mark; notes what it said."""
        start = marks[-1] if marks else 0

        def probe():
            said = spoken(speech_log, start)
            i = 0
            for line in said:
                while i < len(expected) and expected[i] in line:
                    line = line[line.index(expected[i]) + len(expected[i]):]
                    i += 1
            return said if i == len(expected) else None
        try:
            said = wait_for(probe, f"Orca to say {list(expected)} ({what})", timeout)
        finally:
            now = spoken(speech_log)
            with open(said_file, "a", encoding="utf-8") as f:
                f.write(f"--- {what}\n" + "".join(f"{line}\n" for line in now[start:]))
            marks.append(len(now))
        print(f"  Orca, {what}: {said}", flush=True)
        return said

    try:
        procs.start("openbox-orca", ["openbox", "--sm-disable"])
        procs.start("speech-dispatcher", ["speech-dispatcher", "-s", "-t", "0", "-c", "unix_socket", "-S", socket,
                                          "-C", conf, "-L", run.artifacts])
        wait_for(lambda: os.path.exists(socket) or None, "speech-dispatcher's socket")
        prefs = os.path.join(runtime, "orca-prefs")
        os.makedirs(prefs, exist_ok=True)
        procs.start("orca", ["orca", "--replace", "-u", prefs, f"--debug-file={speech_log.path}"])
        hear("Orca starts", "Screen reader on.", timeout=30)

        start_quendrix(run, procs)
        work = desk.list_entries(desk.must_find(run.main, "list", "Verzeichnisse"))
        hear("at start-up", "QUENDRIX 11/96 frame.", "Verzeichnisse.", "List with", "work.")
        entries = desk.list_entries(desk.must_find(run.main, "list", "Gefundene Dateien"))
        check(len(entries) >= 2, f"the start-up search found {entries}")
        desk.key("Tab")
        hear("Tab to the check box", "Unterverzeichnisse durchsuchen check box not checked.")
        desk.key("Tab")
        hear("Tab to the result list", "Gefundene Dateien.", "List with", entries[0])
        desk.key("Down")
        hear("Down in the result list", entries[1])
        desk.key("Tab")
        hear("Tab to the mask drop-down", "Dateimaske", "combo box", "*.txt")
        desk.key("Tab")
        hear("Tab to the drive box", "Laufwerk combo box", "c:")
        desk.key("Tab")
        hear("Tab back to the directory list", "Verzeichnisse.", "List with", "work.")
        desk.key("Up")
        hear("Up in the directory list", work[0])
        desk.key("Down")
        screen_reader.hear_changes(run, hear, entries, speech_log)

        desk.key("alt+i")
        find = lambda: [w for w in desk.windows(run.app) if w.name == "Info"]
        info = wait_for(find, "the information dialog")[0]
        program_dos = run.dos(os.path.realpath(run.program))
        size = os.path.getsize(run.program)
        hear("Info opens", "Info dialog QUENDRIX 11/96, © 1996, Softwarewerkstatt Quendel, Am Lindenhang 7, "
             "99999 Musterstadt, Tel. 0000 / 12 34 56, quendel@post.example, "
             f"Programmverzeichnis : {program_dos}, Version vom : {run.program_stamp_text}, "
             f"Dateigröße: {size}  Bytes", "OK push button.")
        check_info_tree(run, info)
        screen_reader.hear_info_on_tab(run, hear, program_dos, size)
        # Orca's flat review reads the whole window, line by line (the
        # numeric keypad's plus, twice).
        desk.xdotool("key", "--delay", 150, "KP_Add", "KP_Add")
        hear("flat review of the Info dialog", "QUENDRIX 11/96", "Softwarewerkstatt Quendel",
             "Am Lindenhang 7", "99999 Musterstadt", "Tel. 0000 / 12 34 56", "quendel@post.example",
             "Programmverzeichnis :", program_dos, "Version vom :", run.program_stamp_text,
             "Dateigröße:", f"{size}  Bytes", "OK")
        desk.key("Escape")
        wait_for(lambda: not find() or None, "the information dialog to close")
        desk.click_on(run.menu_item("Ende"))
        check_equal(run.proc.wait(timeout=10), 0, "exit code after Ende")
        run.proc = None
    finally:
        procs.end()
        speech_log.close()
        run.proc = None
        run.app = None


def check_info_tree(run, info):
    """Containers of the Info dialog are panels, every text a label with
    that text, no label blank."""
    labels = []
    for acc in desk.descendants(info):
        r = desk.role(acc)
        if r == "label":
            check(acc.name.strip() != "", f"a blank label in the information dialog at {desk.extents(acc)}")
            check(acc.childCount == 0, f"the label {acc.name!r} holds {acc.childCount} controls")
            labels.append(acc.name)
    panels = [a for a in desk.descendants(info) if desk.role(a) == "panel" and a.childCount > 0]
    check(panels, "no panel holds the picture and the maker's details")
    for text in (TITLE, "Softwarewerkstatt Quendel", "99999 Musterstadt", "quendel@post.example",
                 " Programmverzeichnis : ", " Dateigröße:"):
        check(text in labels, f"the information dialog shows no label {text!r}: {labels}")
