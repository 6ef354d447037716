# SPDX-License-Identifier: GPL-3.0-or-later
"""The end-to-end steps on Wayland: Quendrix on weston, natively (Qt's
Wayland platform, at output scale 1 and 2) and through Xwayland. Weston runs
with its X11 backend inside an Xvfb of its own, so that real X input
(xdotool) reaches it and becomes Wayland pointer and keyboard input; the
screen is read from that Xvfb. Nothing on Wayland tells a client where its
window is: the windows are found on the screen by colours only they show
(the main window's green DirSetlabel, the navy stripe of the Info picture);
sizes are read through the accessibility bus."""
import os
import subprocess
import tempfile
import time

import desk
import modal_dialog
import real_desktop
from desk import Failure, check, check_equal, wait_for

GREEN = bytes((0, 128, 0))
STRIP = 20
# The title bar Qt draws on Wayland: 30 pixels high, its buttons close,
# maximise and minimise from the right, 14, 35 and 59 pixels from its right
# edge, 14 pixels down; a border of 3 pixels around. The menu bar is 19.
TITLE_BAR, BORDER, MENU_BAR = 30, 3, 19
CLOSE, MAXIMISE, MINIMISE = 14, 35, 59


class Screen:
    """A screenshot of an X display as rows of RGB bytes."""

    def __init__(self, display, path):
        subprocess.run(["import", "-display", display, "-window", "root", path], check=True)
        size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True,
                              check=True).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        self.raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                                  check=True).stdout

    def run_of(self, y, colour):
        """The longest run of that colour in row y: (start, length)."""
        best, start, length = (0, 0), 0, 0
        row = self.raw[y * self.width * 3:(y + 1) * self.width * 3]
        for x in range(self.width):
            if row[3 * x:3 * x + 3] == colour:
                if length == 0:
                    start = x
                length += 1
                if length > best[1]:
                    best = (start, length)
            else:
                length = 0
        return best


class Placed:
    """Where the main window's client area is on the screen, found by
    DirSetlabel's green bar (400 x 14 at 17, 64 of the client area, the only
    green of its kind), and the size of that area in screen pixels."""

    def __init__(self, screen, client, scale):
        top = None
        for y in range(screen.height):
            start, length = screen.run_of(y, GREEN)
            if length >= 100:
                top, left, width = y, start, length
                break
        check(top is not None, "no window on the screen (DirSetlabel's green bar not found)")
        k = width / 400
        self.left = left - round(17 * k)
        self.top = top - round(64 * k)
        self.width, self.height = client[0] * scale, client[1] * scale
        self.scale = scale

    def frame_right(self):
        return self.left + self.width - 1 + BORDER * self.scale

    def frame_bottom(self):
        return self.top + self.height - 1 + BORDER * self.scale

    def title_button(self, from_right):
        s = self.scale
        return (self.frame_right() - from_right * s, self.top - (MENU_BAR + TITLE_BAR - 14) * s)


def free_display():
    for n in range(300 + os.getpid() % 500, 999):
        if not os.path.exists(f"/tmp/.X{n}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{n}"):
            return n
    raise Failure("no free X display number")


def start_xvfb(procs, size, name):
    """An X server of its own for weston's window; its display name."""
    read, write = os.pipe()
    procs.start(name, ["Xvfb", f":{free_display()}", "-displayfd", str(write), "-screen", "0", f"{size}x24",
                       "-nolisten", "tcp", "-noreset"], pass_fds=(write,))
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    check(number.isdigit(), f"{name} did not start")
    return f":{number}"


class Weston:
    """weston with its X11 backend on an Xvfb of its own, output 1024 x 768
    at the given scale; with Xwayland where asked. Clients started with
    env() reach it."""

    def __init__(self, run, procs, scale, xwayland, size=(1024, 768)):
        self.scale = scale
        self.size = size
        self.runtime = tempfile.mkdtemp(prefix="weston-", dir=os.environ["XDG_RUNTIME_DIR"])
        os.chmod(self.runtime, 0o700)
        # A strip below weston's window, for the pointer to enter it from.
        self.display = start_xvfb(procs, f"{size[0] * scale}x{size[1] * scale + STRIP}", f"xvfb-weston-{scale}")
        self.socket = "quendrix-e2e"
        log = os.path.join(run.artifacts, f"weston-{scale}{'-xwayland' if xwayland else ''}.log")
        # No fading in or zooming: the screen shows the windows as they are.
        config = os.path.join(self.runtime, "weston.ini")
        with open(config, "w") as f:
            f.write("[shell]\nstartup-animation=none\nanimation=none\nclose-animation=none\n"
                    "focus-animation=none\n")
        argv = ["weston", f"--config={config}", "--backend=x11-backend.so", "--use-pixman", f"--width={size[0]}",
                f"--height={size[1]}",
                f"--scale={scale}", f"--socket={self.socket}", "--shell=desktop-shell.so", "--idle-time=0",
                f"--log={log}"] + (["--xwayland"] if xwayland else [])
        env = dict(os.environ, DISPLAY=self.display, XDG_RUNTIME_DIR=self.runtime)
        env.pop("WAYLAND_DISPLAY", None)
        procs.start(f"weston-{scale}", argv, env=env)
        wait_for(lambda: os.path.exists(os.path.join(self.runtime, self.socket)) or None, "weston to start")
        self.x_display = None
        if xwayland:
            # weston starts Xwayland when the first X client connects; the
            # display it listens on is in its log.
            def listening():
                with open(log, encoding="utf-8", errors="replace") as f:
                    for line in f:
                        if "xserver listening on display" in line:
                            return line.split()[-1]
                return None
            self.x_display = wait_for(listening, "weston's Xwayland display")

    def env(self):
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        if self.x_display:
            env.update(DISPLAY=self.x_display, QT_QPA_PLATFORM="xcb")
            env.pop("WAYLAND_DISPLAY", None)
        else:
            env.update(WAYLAND_DISPLAY=self.socket, QT_QPA_PLATFORM="wayland")
            env.pop("DISPLAY", None)
        return env

    def design_client(self):
        """The client area the resizer gives the window on this output."""
        w, h = self.size
        return (625 + round(7 * w / 800), 421 + round(13 * h / 600))

    def wake_pointer(self, x, y):
        """Weston's pointer follows the X pointer once it has entered its
        window; until then a press lands where weston's pointer was (its
        panel's launcher). The pointer enters from the strip below."""
        self.xdotool("mousemove", x, self.size[1] * self.scale + STRIP // 2, "sleep", 0.3,
                     "mousemove", x, y, "sleep", 0.3, "mousemove", x + 1, y + 1, "sleep", 0.3)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=dict(os.environ, DISPLAY=self.display), check=True,
                       timeout=30)

    def screen(self, run, name):
        path = os.path.join(run.artifacts, f"{name}.png")
        print(f"  screenshot {name}.png", flush=True)
        return Screen(self.display, path)


def client_size(run):
    """The client area's size as the program lays it out (Qt's pixels)."""
    layout = real_desktop.Layout(run.main)
    return layout.client[2:]


def still(probe, seconds, what):
    return real_desktop.still_for(probe, seconds, what)


def drag(weston, start, by, steps=8, pause=0.05):
    moves = []
    for i in range(1, steps + 1):
        moves += ["mousemove", start[0] + by[0] * i // steps, start[1] + by[1] * i // steps, "sleep", pause]
    weston.xdotool("mousemove", *start, "sleep", 0.3, "mousedown", 1, "sleep", 0.2, *moves, "sleep", 0.5,
                   "mouseup", 1)


def start_on(run, procs, weston, name):
    run.proc = procs.start(name, [run.program], cwd=os.path.join(run.drive, "work"), env=weston.env())
    run.app = desk.application(run.proc.pid)
    run.main = desk.window(run.app, real_desktop.TITLE, timeout=20)
    run.controls = {}
    run.wait_idle("the start-up search to end")


def end_by_ende(run, press):
    """press(key) gives Ende's key (Alt+E) or its click."""
    press("alt+e")
    desk.expect_end(run, "Ende")


def step_weston(run):
    """Natively on Wayland (weston, output scale 1 and 2): the window opens
    at the design client size times the scale; a drag of the corner of the
    title bar's frame Qt draws ends at the designed proportion and holds;
    maximise and restore by its buttons return to the dragged size; the
    minimise button of the Info dialog and of a message box (Qt's title bar
    has it whatever the window asks) brings them straight back, and the
    blocked main window takes no click."""
    for scale in (1, 2):
        procs = real_desktop.Processes(run)
        try:
            weston = Weston(run, procs, scale, xwayland=False)
            on_weston(run, procs, weston, f"weston-{scale}x")
        finally:
            procs.end()
            run.proc = None
            run.app = None


def on_weston(run, procs, weston, name):
    s = weston.scale
    start_on(run, procs, weston, f"quendrix-{name}")
    check_equal(client_size(run), weston.design_client(), f"{name}: client area at start (Qt's pixels)")
    placed = Placed(weston.screen(run, f"{name}-start"), client_size(run), s)
    print(f"  {name}: client area {placed.width} x {placed.height} screen pixels at {placed.left},{placed.top}",
          flush=True)

    # To the top-left corner, below weston's panel (32 pixels), where it can
    # grow by a third: dragged with the Super key held, weston's own move.
    grip = (placed.left + 300 * s, placed.top + 200 * s)
    to = (grip[0] - placed.left + 10 * s, grip[1] - placed.top + (32 + 10 + TITLE_BAR + MENU_BAR) * s)
    weston.wake_pointer(*grip)
    weston.xdotool("keydown", "super", "mousedown", 1, "sleep", 0.2,
                   "mousemove", (grip[0] + to[0]) // 2, (grip[1] + to[1]) // 2, "sleep", 0.2,
                   "mousemove", *to, "sleep", 0.2, "mouseup", 1, "keyup", "super")
    placed = wait_for(lambda: (lambda p: p if p.left < 20 * s else None)(
        Placed(weston.screen(run, f"{name}-moved"), client_size(run), s)), f"{name}: the window to move left")

    before = client_size(run)
    corner = (placed.frame_right() - 1, placed.frame_bottom() - 1)
    drag(weston, corner, (placed.width // 3, placed.height // 3))
    released = time.monotonic()
    _, took = real_desktop.settled_after(lambda: client_size(run), f"{name}: the window to settle after the drag",
                                         released)
    check(took < 1.3, f"{name}: the window took {took:.1f} s to settle after the release")
    after = still(lambda: client_size(run), 3.0, f"{name}: the window after the drag")
    grown = after[0] / before[0]
    check(abs(grown - 4 / 3) < 0.05, f"{name}: the drag made the client area {grown:.3f} times as wide")
    check_equal(after[1], round(after[0] * weston.design_client()[1] / weston.design_client()[0]), f"{name}: client height after the drag (the proportion)")
    placed = Placed(weston.screen(run, f"{name}-dragged"), after, s)
    print(f"  {name}: dragged to client area {after} (Qt's pixels)", flush=True)

    # Maximise and restore by the buttons of the title bar Qt draws.
    weston.xdotool("mousemove", *placed.title_button(MAXIMISE), "click", 1)
    full = wait_for(lambda: (lambda c: c if c[0] > after[0] else None)(client_size(run)),
                    f"{name}: the window to be maximised")
    full = real_desktop.settled(lambda: client_size(run), f"{name}: the maximised window to settle")
    placed = Placed(weston.screen(run, f"{name}-maximised"), full, s)
    print(f"  {name}: maximised to client area {full}", flush=True)
    weston.xdotool("mousemove", *placed.title_button(MAXIMISE), "click", 1)
    restored = real_desktop.settled(lambda: client_size(run), f"{name}: the window to be restored")
    check_equal(restored, after, f"{name}: client area after restoring")
    still(lambda: client_size(run), 1.0, f"{name}: the restored window")
    placed = Placed(weston.screen(run, f"{name}-restored"), restored, s)

    check_info_comes_back(run, weston, name, placed)
    check_question_comes_back(run, weston, name, placed)
    end_by_ende(run, lambda key: weston.xdotool("key", key))


NAVY = bytes((0, 0, 128))


def info_client(screen, scale):
    """The Info dialog's client area's top-left corner, found by the navy
    stripe across the bottom of its picture (153 pixels wide at 13, 160)."""
    for y in range(screen.height):
        start, length = screen.run_of(y, NAVY)
        if length == 153 * scale:
            return start - 13 * scale, y - 160 * scale
    return None


def check_info_comes_back(run, weston, name, main):
    s = weston.scale
    entries = desk.must_find(run.main, "list", "Gefundene Dateien").childCount
    weston.xdotool("mousemove", main.left + 300 * s, main.top + 70 * s, "click", 1, "key", "alt+i")
    desk.window(run.app, "Info")
    left, top = wait_for(lambda: info_client(weston.screen(run, f"{name}-info"), s),
                         f"{name}: the Info dialog on the screen")
    frame_right = left + 381 * s - 1 + BORDER * s
    weston.xdotool("mousemove", frame_right - MINIMISE * s, top - (TITLE_BAR - 14) * s, "click", 1)
    time.sleep(0.5)
    wait_for(lambda: info_client(weston.screen(run, f"{name}-info-minimised"), s),
             f"{name}: the Info dialog to come back after its minimise button", timeout=3)
    click_blocked_then_escape(run, weston, name, main, "Info", "the Info dialog",
                              (left - BORDER * s, top - TITLE_BAR * s, frame_right, top + 272 * s), entries)


def click_blocked_then_escape(run, weston, name, main, title, what, covered, entries):
    """The blocked main window's search button (12..69, 8..53) takes no
    click, where the modal window `title` (on the screen within `covered`:
    left, top, right, bottom) leaves it in sight; Escape closes that window
    and the list keeps its entries."""
    s = weston.scale
    target = (main.left + 40 * s, main.top + 30 * s)
    if covered[0] <= target[0] <= covered[2] and covered[1] <= target[1] <= covered[3]:
        print(f"  {name}: {what} covers the search button; no click on it", flush=True)
    else:
        weston.xdotool("mousemove", *target, "click", 1)
        time.sleep(0.5)
        desk.window(run.app, title)
    weston.xdotool("key", "Escape")
    wait_for(lambda: not any(w.name == title for w in desk.windows(run.app)) or None,
             f"{name}: {what} to close on Escape")
    run.wait_idle(f"no search after {what}")
    check_equal(desk.must_find(run.main, "list", "Gefundene Dateien").childCount, entries,
                f"{name}: entries after Escape and a click on the main window while {what} was open")


BLUE = bytes((0, 0, 255))


def question_client(screen, scale):
    """The client area's top-left corner of the message box of "Leeren",
    found by the pure blue of its information icon (the only one on the
    screen), which starts 22, 15 into the client area."""
    xs, ys = [], []
    for y in range(screen.height):
        start, length = screen.run_of(y, BLUE)
        if length:
            xs.append(start)
            ys.append(y)
    if not xs:
        return None
    return min(xs) - 22 * scale, ys[0] - 15 * scale


def check_question_comes_back(run, weston, name, main):
    """The question of "Leeren", a message box, comes back at once after
    its minimise button (the title bar Qt draws has one on every window);
    weston places the window it maps anew elsewhere, which shows that the
    button was hit. The blocked main window takes no click; Escape answers
    Nein and keeps the list."""
    s = weston.scale
    entries = desk.must_find(run.main, "list", "Gefundene Dateien").childCount
    weston.xdotool("key", "alt+l")
    width, height = desk.extents(desk.window(run.app, "Information"))[2:]
    left, top = wait_for(lambda: question_client(weston.screen(run, f"{name}-question"), s),
                         f"{name}: the question on the screen")
    frame_right = left + width * s - 1 + BORDER * s
    weston.xdotool("mousemove", frame_right - MINIMISE * s, top - (TITLE_BAR - 14) * s, "click", 1)
    time.sleep(0.5)
    back = wait_for(lambda: question_client(weston.screen(run, f"{name}-question-minimised"), s),
                    f"{name}: the question to come back after its minimise button", timeout=3)
    check(back != (left, top), f"{name}: the question did not go at its minimise button")
    print(f"  {name}: the question at {left},{top}, back at once at {back[0]},{back[1]}", flush=True)
    left, top = back
    click_blocked_then_escape(run, weston, name, main, "Information", "the question",
                              (left - BORDER * s, top - TITLE_BAR * s, left + (width + BORDER) * s,
                               top + (height + BORDER) * s), entries)


# The frame weston's X window manager draws: a border of 6 pixels at the
# right and the bottom, the maximise button 43 pixels left of the client
# window's right edge and 14 above its top.
XWM_BORDER, XWM_MAXIMISE, XWM_BUTTON_Y = 6, 43, 14


def check_xwayland_drag_and_maximise(run, weston, window, name):
    """A drag of the frame's corner with weston's pointer ends at the
    designed proportion and holds; maximise and restore by the frame's
    button return to the dragged size."""
    x, y, w, h = real_desktop.client_geometry(window)
    # To the top-left corner first, where it can grow by a third: dragged
    # with the Super key held, weston's own move.
    grip = (x + w // 2, y + h // 2)
    to = (grip[0] - x + 10, grip[1] - y + 32 + 10 + 30)
    weston.wake_pointer(*grip)
    weston.xdotool("keydown", "super", "mousedown", 1, "sleep", 0.2,
                   "mousemove", (grip[0] + to[0]) // 2, (grip[1] + to[1]) // 2, "sleep", 0.2,
                   "mousemove", *to, "sleep", 0.2, "mouseup", 1, "keyup", "super")
    wait_for(lambda: real_desktop.client_geometry(window)[0] < 40 or None, f"{name}: the window to move left")
    x, y, w, h = real_desktop.settled(lambda: real_desktop.client_geometry(window), f"{name}: the moved window")

    before = client_size(run)
    drag(weston, (x + w + XWM_BORDER // 2, y + h + XWM_BORDER // 2), (w // 3, h // 3))
    released = time.monotonic()
    dragged, took = real_desktop.settled_after(lambda: real_desktop.client_geometry(window),
                                               f"{name}: the window to settle after the drag", released)
    check(took < 1.3, f"{name}: the window took {took:.1f} s to settle after the release")
    still(lambda: real_desktop.client_geometry(window), 3.0, f"{name}: the window after the drag")
    after = real_desktop.settled(lambda: client_size(run), f"{name}: the layout after the drag")
    grown = after[0] / before[0]
    check(abs(grown - 4 / 3) < 0.05, f"{name}: the drag made the client area {grown:.3f} times as wide")
    design = weston.design_client()
    check_equal(after[1], round(after[0] * design[1] / design[0]), f"{name}: client height after the drag (the proportion)")
    print(f"  {name}: dragged from client area {before} to {after}, window {dragged}", flush=True)
    weston.screen(run, f"{name}-dragged")

    weston.xdotool("mousemove", x + dragged[2] - XWM_MAXIMISE, y - XWM_BUTTON_Y, "sleep", 0.2, "click", 1)
    wait_for(lambda: real_desktop.client_geometry(window)[2] > dragged[2] or None, f"{name}: the window to be maximised")
    full = real_desktop.settled(lambda: real_desktop.client_geometry(window), f"{name}: the maximised window to settle")
    print(f"  {name}: maximised to window {full}", flush=True)
    weston.screen(run, f"{name}-maximised")
    weston.xdotool("mousemove", full[0] + full[2] - XWM_MAXIMISE, full[1] - XWM_BUTTON_Y, "sleep", 0.2, "click", 1)
    wait_for(lambda: real_desktop.client_geometry(window)[2] < full[2] or None, f"{name}: the window to be restored")
    restored = real_desktop.settled(lambda: real_desktop.client_geometry(window), f"{name}: the restored window")
    check_equal(restored, dragged, f"{name}: the client window after restoring")
    still(lambda: real_desktop.client_geometry(window), 1.0, f"{name}: the restored window")
    weston.screen(run, f"{name}-restored")


def step_weston_xwayland(run):
    """On weston through Xwayland, whose window manager is weston's own: the
    window opens at its laid-out size; the Info dialog and a message box
    are dialogs for the main window that ask for no minimise or maximise
    box and stay modal; a drag of the frame's corner ends at the designed
    proportion, and maximise and restore return to the dragged size."""
    procs = real_desktop.Processes(run)
    display = os.environ.get("DISPLAY")
    try:
        weston = Weston(run, procs, 1, xwayland=True)
        start_on(run, procs, weston, "quendrix-weston-xwayland")
        # xwininfo, xprop, xdotool and the accessibility checks on Xwayland.
        os.environ["DISPLAY"] = weston.x_display
        name = "weston-xwayland"
        window = wait_for(real_desktop.x_window, f"{name}: the main window on Xwayland")
        layout = real_desktop.Layout(run.main)
        size = real_desktop.client_geometry(window)[2:]
        check_equal(size, (layout.client[2], layout.client[3] + layout.menu[3]), f"{name}: the mapped size")
        check_equal(client_size(run), weston.design_client(), f"{name}: client area at start")
        print(f"  {name}: window {size[0]} x {size[1]}, client area {client_size(run)}", flush=True)
        weston.screen(run, f"{name}-start")
        modal_dialog.check_info_stays_modal(run, window, name, shot=lambda n: weston.screen(run, n))
        modal_dialog.check_question_stays_modal(run, window, name, shot=lambda n: weston.screen(run, n))
        check_xwayland_drag_and_maximise(run, weston, window, name)
        # After the dialog the keyboard focus is weston's to give: Ende by a
        # click on the menu bar.
        run.find_main()
        ende = modal_dialog.on_screen(run, window, run.menu_item("Ende"))
        end_by_ende(run, lambda key: desk.click(*ende))
    finally:
        if display is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = display
        procs.end()
        run.proc = None
        run.app = None
