#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Drives the installed Quendrix in a real X server with real X input and
checks, through the accessibility bus, what it shows.

Started by run.sh, which provides the X server, the session bus, the
accessibility bus and the environment (HOME, XDG folders, QUENDRIX_DRIVES
with c: at the fixture). Every step leaves a screenshot and a dump of the
accessible tree in the artefact folder.
"""
import argparse
import collections
import os
import re
import signal
import struct
import subprocess
import sys
import time
import traceback
import urllib.parse

import desk
import real_desktop
import screen_reader
import scaled_desktop
import wayland_desktop
from desk import Failure, check, check_equal, wait_for

TITLE = "QUENDRIX 11/96"
SIZE_TEXT_START = "Größe der markierten Dateien ..."
CONFIRM_TEXT = "Sollen die bisherigen Einträge gelöscht werden ?"
# The installed program file carries this stamp (set by run.sh, TZ=UTC);
# with no regional settings it reads as below (short date m/d/yy, 12-hour
# time without leading zero, am/pm).
PROGRAM_STAMP_TEXT = "11/15/96 2:30:20 pm"
# Design client area on the 800 x 600 screen.
CLIENT = (632, 434)


def count_text(n):
    return f"{n} Datei(en) gefunden !"


def size_text(total):
    return f"Markiert: {total:,} Bytes"


class Run:
    def __init__(self, args):
        self.program = args.program
        self.drive = args.drive
        self.artifacts = args.artifacts
        self.viewer_log = args.viewer_log
        self.viewer_release = args.viewer_release
        self.desktop_display = args.desktop_display
        self.program_stamp_text = PROGRAM_STAMP_TEXT
        self.step_no = 0
        self.proc = None
        self.app = None
        self.main = None
        self.menu_height = None
        self.controls = {}
        self.started = time.monotonic()

    # -- paths ---------------------------------------------------------
    def host(self, dos):
        """The host path of a DOS path on c:, spelled as the fixture is."""
        check(dos[:3].lower() == "c:\\", f"{dos!r} is not on drive c:")
        rest = dos[3:]
        return os.path.join(self.drive, *[p for p in rest.split("\\") if p])

    def dos(self, host):
        rel = os.path.relpath(host, self.drive)
        return "c:\\" + ("" if rel == "." else rel.replace("/", "\\"))

    # -- artefacts -----------------------------------------------------
    def shot(self, name, tree=True):
        self.step_no += 1
        base = os.path.join(self.artifacts, f"{self.step_no:02d}-{name}")
        desk.screenshot(base + ".png")
        if tree and self.app is not None:
            try:
                desk.dump(self.app, base + ".atspi.txt")
            except Exception as e:  # the program may have ended
                with open(base + ".atspi.txt", "w") as f:
                    f.write(f"no tree: {e}\n")
        print(f"  screenshot {os.path.basename(base)}.png", flush=True)

    # -- the program ---------------------------------------------------
    def start(self, cwd):
        log = open(os.path.join(self.artifacts, "quendrix.log"), "ab")
        self.proc = subprocess.Popen([self.program], cwd=cwd, stdout=log, stderr=subprocess.STDOUT)
        self.attach(self.proc.pid)

    def attach(self, pid):
        self.app = desk.application(pid)
        self.find_main()

    def find_main(self):
        self.main = desk.window(self.app, TITLE, timeout=20)
        menubar = desk.must_find(self.main, "menu bar")
        self.menu_height = desk.extents(menubar)[3]

    # -- controls of the main window, found where the layout puts them --
    def control(self, role, left, top):
        """The showing control of that role whose top-left corner is the
        design position (client coordinates). Found once per window: while
        Quendrix waits for a launched program it answers each call only
        between its pauses, so a search of the whole tree per read would
        take seconds."""
        key = (self.main, role, left, top)
        acc = self.controls.get(key)
        if acc is not None and desk.showing(acc):
            return acc
        want = (left, top + self.menu_height)
        for acc in desk.descendants(self.main, prune=desk.is_long_list):
            if desk.role(acc) == role and desk.showing(acc) and desk.extents(acc)[:2] == want:
                self.controls[key] = acc
                return acc
        raise Failure(f"no {role} at the design position {left},{top} of the client area")

    def result_list(self):
        return self.control("list", 248, 108)

    def dir_list(self):
        return self.control("list", 12, 108)

    def mask_box(self):
        return self.control("combo box", 296, 32)

    def label(self, left, top):
        return self.control("label", left, top)

    def dir_set_label(self):
        return self.label(17, 64)

    def count_label(self):
        return self.label(188, 84)

    def size_label(self):
        return self.label(20, 84)

    def button(self, name):
        return desk.must_find(self.main, "push button", name)

    def menu_item(self, name):
        bar = desk.must_find(self.main, "menu bar")
        for item in desk.children(bar):
            if item.name == name:
                return item
        raise Failure(f"no menu item {name!r} on the menu bar")

    def entries(self):
        return desk.list_entries(self.result_list())

    def entry_count(self):
        return self.result_list().childCount

    def wait_idle(self, what, timeout=20):
        """Until a search run is over: "Suchen" showing, STOP hidden."""
        def idle():
            such = desk.find(self.main, "push button", "Suchen", only_showing=False)
            stop = desk.find(self.main, "push button", "STOP", only_showing=False)
            return such is not None and desk.showing(such) and stop is not None and not desk.showing(stop)
        wait_for(idle, what, timeout)

    def wait_label(self, getter, text, what, timeout=10):
        wait_for(lambda: getter().name == text or None, f"{what} to read {text!r}", timeout)

    def file_size(self, dos):
        return os.path.getsize(self.host(dos))


# --- what a search must find, computed from the disk -------------------

def matches_txt(name):
    return name.lower().endswith(".txt")


def walk_order(top):
    """The directories a search with subdirectories enters, in its order:
    depth first, pre-order, subdirectories in the host's directory order,
    hidden ones (a leading dot) not entered."""
    order = [top]
    for entry in os.scandir(top):
        if entry.is_dir(follow_symlinks=False) and not entry.name.startswith("."):
            order += walk_order(entry.path)
    return order


def files_in(run, directory):
    """The entries one directory's file pass adds, in enumeration order."""
    return [run.dos(e.path) for e in os.scandir(directory)
            if e.is_file(follow_symlinks=False) and matches_txt(e.name)]


def sort_key(entry):
    return entry.lower()


def check_list(actual, expected, what):
    a, e = collections.Counter(actual), collections.Counter(expected)
    if a != e:
        missing = list((e - a).elements())
        extra = list((a - e).elements())
        raise Failure(f"{what}: {len(actual)} entries instead of {len(expected)};"
                      f" missing {missing[:8]}, unexpected {extra[:8]}")
    check(actual == sorted(actual, key=sort_key),
          f"{what}: the result list is not sorted: {actual[:12]}")


# --- the steps ---------------------------------------------------------

def step_startup(run):
    """The start-up search fills the list with *.txt of the start
    directory; title, labels, layout and menu as designed."""
    work = os.path.join(run.drive, "work")
    run.start(cwd=work)
    run.wait_idle("the start-up search to end")
    expected = files_in(run, work)
    wait_for(lambda: len(run.entries()) == len(expected) or None,
             f"{len(expected)} entries from the start-up search")
    check_list(run.entries(), expected, "start-up search")
    check_equal(run.count_label().name, count_text(len(expected)), "Label1 after the start-up search")
    check_equal(run.dir_set_label().name, "c:\\work\\*.txt", "DirSetlabel after the start-up search")
    check_equal(run.size_label().name, SIZE_TEXT_START, "FileSizeLabel at start")
    check_equal(run.label(296, 15).name, "Dateimaske ", "Label4")

    check_equal(run.main.name, TITLE, "main window title")
    geometry = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(TITLE)}$",
                               "getwindowgeometry", "--shell"], capture_output=True, text=True, check=True).stdout
    geo = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
    check_equal((int(geo["X"]), int(geo["Y"])), (0, 0), "main window position on the screen")
    check_equal((int(geo["WIDTH"]), int(geo["HEIGHT"])), (CLIENT[0], CLIENT[1] + run.menu_height),
                "main window size (client area 632 x 434 plus the menu bar)")
    client = [c for c in desk.children(run.main) if desk.role(c) != "menu bar"]
    check(any(desk.extents(c) == (0, run.menu_height) + CLIENT for c in client),
          f"no client area of 632 x 434 below the menu bar: {[desk.extents(c) for c in client]}")

    # Windowed controls and fixed-size labels at their design bounds. (A
    # check box reports only its clickable box and text, so only its
    # corner is compared; run.control finds it by that corner.)
    run.control("check box", 76, 12)
    for role, bounds in [("push button", (12, 8, 57, 45)),
                         ("combo box", (76, 32, 205, 20)), ("combo box", (296, 32, 117, 21)),
                         ("label", (17, 64, 400, 14)), ("list", (12, 108, 229, 313)),
                         ("list", (248, 108, 377, 313))]:
        acc = run.control(role, bounds[0], bounds[1])
        check_equal(desk.extents(acc), (bounds[0], bounds[1] + run.menu_height) + bounds[2:],
                    f"bounds of the {role} at {bounds[0]},{bounds[1]}")

    such = run.control("push button", 12, 8)
    check_equal(such.name, "Suchen", "name of the search button")
    box = run.control("check box", 76, 12)
    check_equal(box.name, "Unterverzeichnisse durchsuchen", "name of the check box")
    check(not box.getState().contains(desk.pyatspi.STATE_CHECKED), "the check box starts ticked")
    drive = run.control("combo box", 76, 32)
    drives = [c.name for c in desk.descendants(drive) if desk.role(c) == "list item"]
    check_equal(drives, ["c:"], "entries of the drive box")
    mask = run.mask_box()
    check_equal(mask.name, "*.txt", "mask drop-down text")
    edit = desk.must_find(mask, "text")
    check_equal(desk.text_of(edit), "*.txt", "text of the mask drop-down's edit field")
    masks = [c.name for c in desk.descendants(mask) if desk.role(c) == "list item"]
    check_list(sorted(masks, key=sort_key), ["*.txt", "*.doc", "*.möp", "*.log"],
               "mask drop-down entries from Quendrix.txt")
    dirs = desk.list_entries(run.dir_list())
    check_equal(dirs, ["c:\\", "work", "briefe", "leer", "sub"], "directory list entries")

    bar = desk.must_find(run.main, "menu bar")
    check_equal([i.name for i in desk.children(bar)],
                ["Hilfe", "Info", "Verzeichniswechsel", "Leeren", "Setup", "Ende"], "menu bar")
    folder_menu = run.menu_item("Verzeichniswechsel")
    desk.click_on(folder_menu)
    sub = wait_for(lambda: desk.find(folder_menu, "popup menu"), "the submenu of Verzeichniswechsel to open")
    items = wait_for(lambda: [i for i in desk.children(sub) if desk.showing(i)], "the items of the submenu")
    check_equal([i.name for i in items], ["Root", "Windows", "System"], "submenu Verzeichniswechsel")
    check_accessible(sub, "submenu Verzeichniswechsel")
    run.shot("folder-menu")
    desk.key("Escape")
    wait_for(lambda: not desk.showing(sub) or None, "the submenu to close on Escape")
    for hidden in ("STOP", "Speichern", "Abbruch"):
        acc = desk.find(run.main, "push button", hidden, only_showing=False)
        check(acc is not None, f"the hidden button {hidden!r} is not on the accessibility bus")
        check(not desk.showing(acc), f"the button {hidden!r} shows at start")
    check_accessible(run.main, "main window")
    run.shot("startup")


def step_help(run):
    """"&Hilfe" shows topic 1 of the installed help file (the start
    directory has none of its own); Escape closes the help window."""
    prefix = os.path.dirname(os.path.dirname(os.path.realpath(run.program)))
    html = open(os.path.join(prefix, "share", "quendrix", "Quendrix.HLP"), encoding="utf-8").read()
    check(not os.path.exists(os.path.join(run.drive, "work", "Quendrix.HLP")), "the fixture has a help file")
    heading = re.search(r"<h\d[^>]*>\s*<a name=\"context-1\"></a>(.*?)</h\d>", html, re.S)
    check(heading is not None, "the installed help file has no topic with context number 1")
    heading = re.sub(r"<[^>]+>", "", heading.group(1)).strip()

    desk.click_on(run.menu_item("Hilfe"))
    helpwin = wait_for(lambda: [w for w in desk.windows(run.app) if w.name != TITLE], "the help window")[0]
    texts = wait_for(lambda: [desk.text_of(a) for a in desk.descendants(helpwin)
                              if "Text" in desk.pyatspi.listInterfaces(a)], "the help text")
    check(any(heading in t for t in texts), f"the help window does not show the topic {heading!r}")
    check_accessible(helpwin, "help window")
    run.shot("help")
    desk.key("Escape")
    wait_for(lambda: not desk.showing(helpwin) or None, "the help window to close on Escape")


def check_accessible(root, what):
    """Every showing control a user can read or operate has a role and a
    name (list entries, menu items, buttons, labels, lists, text fields)."""
    # Pictures may go unnamed: the icon of a message box says nothing its
    # text does not.
    named = {"push button", "check box", "combo box", "list", "list item", "menu item",
             "label", "text", "radio button", "spin button", "page tab"}
    unnamed = []
    for acc in desk.descendants(root, prune=desk.is_long_list):
        if not desk.showing(acc):
            continue
        r = desk.role(acc)
        check(r and r != "unknown", f"{what}: an object without a role: {acc.name!r}")
        if r not in named:
            continue
        name = acc.name
        if r == "text" and not name:
            # An edit field inside a drop-down is read through its text.
            parent = acc.parent
            if parent is not None and desk.role(parent) == "combo box":
                continue
        # A container (a panel as a label) is read through what it holds.
        if not name and not any(desk.showing(c) for c in desk.children(acc)):
            unnamed.append(f"{r} at {desk.extents(acc)}")
    check(not unnamed, f"{what}: controls without an accessible name: {unnamed}")


def step_subdirectories(run):
    """A search with subdirectories adds every *.txt of the tree (hidden
    files found, hidden directory not entered) to the entries of the
    start-up search."""
    before = run.entries()
    box = run.control("check box", 76, 12)
    desk.click_on(box)
    wait_for(lambda: box.getState().contains(desk.pyatspi.STATE_CHECKED) or None, "the check box to be ticked")
    desk.click_on(run.control("push button", 12, 8))
    work = os.path.join(run.drive, "work")
    order = walk_order(work)
    second = [f for d in order for f in files_in(run, d)]
    wait_for(lambda: len(run.entries()) == len(before) + len(second) or None,
             f"{len(before) + len(second)} entries after the search with subdirectories")
    run.wait_idle("the search with subdirectories to end")
    check_list(run.entries(), before + second, "search with subdirectories")
    check(not any("versteckt" in e for e in run.entries()), "the hidden directory was searched")
    check_equal(run.count_label().name, count_text(len(second)), "Label1 after the second run")
    check_equal(run.dir_set_label().name, run.dos(order[-1]) + "\\*.txt",
                "DirSetlabel: the last directory the walk entered")
    run.shot("subdirectories")


def step_marking(run):
    """Click, Ctrl-click and Shift-click mark entries; FileSizeLabel shows
    the total size of the marked files with thousands separators; Ctrl+C
    puts their host paths on the clipboard, as text and as file URIs."""
    lst = run.result_list()
    entries = run.entries()
    check(len(entries) >= 10, f"too few entries to mark: {entries}")
    rows = desk.children(lst)

    def expect(selected, what):
        total = sum(run.file_size(entries[i]) for i in selected)
        run.wait_label(run.size_label, size_text(total), what)
        check_equal(desk.selected_rows(lst), selected, f"marked rows after {what}")

    desk.click_on(rows[1])
    expect([1], "a click on the second entry")
    desk.click_on(rows[4], modifier="Control_L")
    expect([1, 4], "a Ctrl-click on the fifth entry")
    run.shot("marking-ctrl")
    desk.click_on(rows[8], modifier="Shift_L")
    expect([4, 5, 6, 7, 8], "a Shift-click on the ninth entry")
    run.shot("marking-shift")

    # Ctrl+C: the marked entries' host paths, as text and as file URIs.
    marked = [4, 5, 6, 7, 8]
    hosts = [run.host(entries[i]) for i in marked]
    desk.key("ctrl+c")
    uris = "".join("file://" + urllib.parse.quote(os.fsencode(h), safe="/") + "\r\n" for h in hosts)
    for target, expected in (("UTF8_STRING", "\n".join(hosts)), ("text/uri-list", uris)):
        # The key press reaches the program a little later than xdotool returns.
        deadline = time.monotonic() + 10
        while (got := clipboard(target)) != expected and time.monotonic() < deadline:
            time.sleep(0.1)
        check_equal(got, expected, f"clipboard as {target} after Ctrl+C")

    # A screen reader marks through the Table interface; that must count
    # as a change of marking just like a click.
    table = lst.queryTable()
    check(table.addRowSelection(0), "the result list refused a selection through AT-SPI")
    expect([0, 4, 5, 6, 7, 8], "marking the first entry through AT-SPI")


def clipboard(target):
    r = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", target],
                       capture_output=True, timeout=10)
    return r.stdout.decode("utf-8", "surrogateescape") if r.returncode == 0 else None


def step_open(run):
    """A double-click opens the entry with the default program for its
    type (the test viewer); the window keeps working while it waits."""
    entries = run.entries()
    target = "c:\\work\\grüße.txt"
    check(target in entries, f"{target!r} is not in the list")
    row = entries.index(target)
    lst = run.result_list()
    desk.click_on(desk.children(lst)[row], repeat=2)
    # Its first click marks the entry alone.
    run.wait_label(run.size_label, size_text(run.file_size(target)), "the double-click")

    def started():
        if not os.path.exists(run.viewer_log):
            return None
        lines = open(run.viewer_log, encoding="utf-8").read().splitlines()
        return lines if "running" in lines else None
    lines = wait_for(started, "the test viewer to start")
    check_equal([l for l in lines if l.startswith("arg=")], ["arg=" + run.host(target)],
                "the viewer's arguments (the host path of the entry)")
    apps = os.path.join(os.environ["XDG_DATA_HOME"], "applications")
    check_equal([l for l in lines if l.startswith("cwd=")], ["cwd=" + apps],
                "the viewer's working directory (its own directory)")
    # No tree dump here: while it waits, Quendrix answers the bus only
    # between its pauses, and a dump would take seconds.
    run.shot("viewer-running", tree=False)

    # During the wait the main window still serves the user.
    other = 0 if row != 0 else 1
    desk.click_on(desk.children(lst)[other], modifier="Control_L")
    total = run.file_size(entries[row]) + run.file_size(entries[other])
    run.wait_label(run.size_label, size_text(total), "marking while the viewer runs")
    check(run.proc.poll() is None, "Quendrix ended while the viewer ran")

    open(run.viewer_release, "w").close()
    wait_for(lambda: "ended" in open(run.viewer_log, encoding="utf-8").read().splitlines() or None,
             "the test viewer to end")


def find_dialog(run, caption, timeout=10):
    return desk.window(run.app, caption, timeout)


def step_clear(run):
    """"&Leeren" asks first; Escape keeps the list, "&Ja" empties it while
    the two labels keep their texts."""
    before = run.entries()
    size_before = run.size_label().name
    count_before = run.count_label().name

    desk.click_on(run.menu_item("Leeren"))
    box = find_dialog(run, "Information")
    texts = [a.name for a in desk.descendants(box) if desk.role(a) == "label"]
    check(CONFIRM_TEXT in texts, f"the question {CONFIRM_TEXT!r} is not shown: {texts}")
    buttons = [a.name for a in desk.descendants(box) if desk.role(a) == "push button"]
    check_equal(buttons, ["Ja", "Nein"], "buttons of the question")
    check_accessible(box, "question of Leeren")
    run.shot("clear-question")
    desk.key("Escape")
    wait_for(lambda: not any(w.name == "Information" for w in desk.windows(run.app)) or None,
             "the question to close on Escape")
    check_equal(run.entries(), before, "entries after answering with Escape")

    desk.click_on(run.menu_item("Leeren"))
    box = find_dialog(run, "Information")
    desk.click_on(desk.must_find(box, "push button", "Ja"))
    wait_for(lambda: not run.entries() or None, "the list to be empty after Ja")
    check(not any(w.name == "Information" for w in desk.windows(run.app)), "the question stays open after Ja")
    check_equal(run.size_label().name, size_before, "FileSizeLabel after clearing")
    check_equal(run.count_label().name, count_before, "Label1 after clearing")
    check_equal(run.result_list().queryTable().nRows, 0, "rows of the result list after clearing")
    run.shot("cleared")


def open_directory(run, name, expected_label):
    """A double-click on an entry of the directory list."""
    dl = run.dir_list()
    entry = [c for c in desk.children(dl) if c.name == name]
    check(entry, f"no entry {name!r} in the directory list: {desk.list_entries(dl)}")
    desk.click_on(entry[0], repeat=2)
    run.wait_label(run.dir_set_label, expected_label, f"DirSetlabel after opening {name!r}")


def step_stop(run):
    """STOP during a search of a large tree: the directory being entered is
    listed to its end, nothing after it."""
    open_directory(run, "c:\\", "c:\\")
    check_equal(desk.list_entries(run.dir_list()), ["c:\\", "big", "home", "programme", "work"],
                "directory list at the root")
    open_directory(run, "big", "c:\\big")
    big = os.path.join(run.drive, "big")
    order = walk_order(big)
    total = sum(len(files_in(run, d)) for d in order)

    t0 = time.monotonic()
    desk.click_on(run.control("push button", 12, 8))
    stop = wait_for(lambda: desk.find(run.main, "push button", "STOP"), "STOP to show")
    run.shot("search-running", tree=False)
    desk.click_on(stop)
    clicked_after = time.monotonic() - t0
    run.wait_idle("the stopped search to end")
    stopped_after = time.monotonic() - t0

    spec = run.dir_set_label().name
    check(spec.endswith("\\*.txt"), f"DirSetlabel does not show a search specification: {spec!r}")
    last = run.host(spec[: -len("\\*.txt")])
    check(last in order, f"DirSetlabel names a directory outside the walk: {spec!r}")
    walked = order[: order.index(last) + 1]
    expected = [f for d in walked for f in files_in(run, d)]
    check(len(expected) < total,
          f"the whole tree was searched although STOP was clicked {clicked_after:.2f} s after the start"
          f" and the run ended after {stopped_after:.2f} s: STOP had no effect, or the tree is too small"
          f" for this machine")
    # Nothing more may come once the run is idle.
    count = run.count_label().name
    time.sleep(0.5)
    check_equal(run.count_label().name, count, "Label1 half a second after the stopped run")
    check_list(run.entries(), expected,
               f"entries after STOP in {spec!r} (directories in walk order up to that one)")
    check_equal(count, count_text(len(expected)), "Label1 after STOP")
    print(f"  STOP clicked after {clicked_after:.2f} s, run over after {stopped_after:.2f} s: "
          f"{len(expected)} of {total} files, "
          f"{len(walked)} of {len(order)} directories", flush=True)
    run.shot("stopped")


def step_setup(run):
    """Setup shows the panel; an edit and "Speichern" write the mask list
    file into the list directory with CR LF and reload the drop-down."""
    work_file = os.path.join(run.drive, "work", "Quendrix.txt")
    original = open(work_file, "rb").read()
    desk.click_on(run.menu_item("Setup"))
    memo = wait_for(lambda: run.control("text", 432, 8), "the setup memo to show")
    for name in ("Speichern", "Abbruch"):
        wait_for(lambda: desk.find(run.main, "push button", name), f"the button {name!r}")
        wait_for(lambda: desk.find(run.main, "label", name), f"the label {name!r}")
    check_equal(desk.text_of(memo).splitlines(), ["*.txt", "*.doc", "*.möp", "*.log"],
                "memo lines loaded from Quendrix.txt")
    desk.click_on(memo)
    desk.key("ctrl+End", "Return")
    desk.type_text("*.pas")
    wait_for(lambda: desk.text_of(memo).splitlines()[-1:] == ["*.pas"] or None, "the typed line in the memo")
    run.shot("setup-edited")
    desk.click_on(run.button("Speichern"))
    wait_for(lambda: not desk.showing(memo) or None, "the setup panel to hide after Speichern")

    saved = os.path.join(run.drive, "big", "Quendrix.txt")
    check(os.path.exists(saved), "Speichern wrote no Quendrix.txt into the list directory c:\\big")
    check_equal(open(saved, "rb").read(), b"*.txt\r\n*.doc\r\n*.m\xf6p\r\n*.log\r\n*.pas",
                "bytes of the saved Quendrix.txt")
    check_equal(open(work_file, "rb").read(), original, "Quendrix.txt of the start directory")
    mask = run.mask_box()
    masks = [c.name for c in desk.descendants(mask) if desk.role(c) == "list item"]
    check_list(sorted(masks, key=sort_key), ["*.txt", "*.doc", "*.möp", "*.log", "*.pas"],
               "drop-down entries after Speichern")
    check_equal(mask.name, "*.txt", "drop-down text after Speichern")
    for name in ("Speichern", "Abbruch"):
        check(desk.find(run.main, "push button", name) is None, f"{name!r} still shows after Speichern")
    run.shot("setup-saved")


def step_info(run):
    """"&Info" shows the dialog with the program's path, date and size;
    Escape closes it and starts no search."""
    entries_before = run.entry_count()
    count_before = run.count_label().name
    desk.click_on(run.menu_item("Info"))
    info = find_dialog(run, "Info")
    check_equal(desk.extents(info)[2:], (381, 269), "client size of the information dialog")
    x, y = desk.extents(info)[:2]
    check(abs(x - (800 - 381) // 2) <= 1 and abs(y - (600 - 269) // 2) <= 1,
          f"the information dialog is not centred: at {x},{y}")
    labels = [a.name for a in desk.descendants(info) if desk.role(a) == "label"]
    program_dos = run.dos(os.path.realpath(run.program))
    size = os.path.getsize(run.program)
    for text in (TITLE, " Programmverzeichnis : ", " Version vom :", " Dateigröße:",
                 "  " + program_dos, "  " + PROGRAM_STAMP_TEXT, f"  {size}  Bytes"):
        check(text in labels, f"the information dialog does not show {text!r}: {labels}")
    ok = desk.must_find(info, "push button", "OK")
    check(ok.getState().contains(desk.pyatspi.STATE_FOCUSED), "OK does not have the focus")
    check_accessible(info, "information dialog")
    run.shot("info")
    desk.key("Escape")
    wait_for(lambda: not any(w.name == "Info" for w in desk.windows(run.app)) or None,
             "the information dialog to close on Escape")
    time.sleep(0.3)
    desk.window(run.app, TITLE)
    check_equal(run.entry_count(), entries_before, "entries after closing Info")
    check_equal(run.count_label().name, count_before, "Label1 after closing Info (no new search)")
    run.shot("info-closed")


def step_end(run):
    """"&Ende" ends the program with exit code 0."""
    desk.click_on(run.menu_item("Ende"))
    desk.expect_end(run, "Ende")
    run.shot("ended")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG file")
    return struct.unpack(">II", head[16:24])


ENTRY_ID = "io.github.quendrix.quendrix"


def step_desktop(run):
    """The installed desktop entries and metadata: German name and comment,
    the icon in the icon theme, AppStream metainfo; started through the
    entry from the home folder, the program searches the home folder first;
    started through the folder entry on a folder, it searches that folder."""
    from gi.repository import Gio
    prefix = os.path.dirname(os.path.dirname(os.path.realpath(run.program)))
    applications = os.path.join(prefix, "share", "applications")
    entry_file = os.path.join(applications, ENTRY_ID + ".desktop")
    folder_file = os.path.join(applications, ENTRY_ID + ".folder.desktop")
    for f in (entry_file, folder_file):
        check(os.path.isfile(f), f"cmake --install put no {os.path.basename(f)} into share/applications")
        subprocess.run(["desktop-file-validate", f], check=True)
    metainfo = os.path.join(prefix, "share", "metainfo", ENTRY_ID + ".metainfo.xml")
    subprocess.run(["appstreamcli", "validate", "--pedantic", "--no-net", metainfo], check=True)
    info = Gio.DesktopAppInfo.new(ENTRY_ID + ".desktop")
    check(info is not None, "GIO does not find the desktop entry through XDG_DATA_DIRS")
    check_equal(info.get_filename(), entry_file, "desktop entry GIO found")
    check_equal(info.get_name(), "Quendrix", "Name of the desktop entry")
    comment = info.get_description() or ""
    check(re.search(r"[Dd]atei", comment) is not None, f"the comment is not German: {comment!r}")
    check_equal(info.get_string("Icon"), "quendrix", "Icon of the desktop entry")
    check_equal(info.get_boolean("StartupNotify"), True, "StartupNotify of the desktop entry")
    # By its installed path: the menu finds it also where bin is not on PATH.
    check_equal(info.get_commandline(), run.program, "Exec of the desktop entry")
    for size in (16, 32, 48, 64, 128):
        icon = os.path.join(prefix, "share", "icons", "hicolor", f"{size}x{size}", "apps", "quendrix.png")
        check(os.path.isfile(icon), f"no {size}x{size} icon in the icon theme: {icon}")
        check_equal(png_size(icon), (size, size), f"size of {icon}")
    svg = os.path.join(prefix, "share", "icons", "hicolor", "scalable", "apps", "quendrix.svg")
    check(open(svg, encoding="utf-8").read().find("<svg") >= 0, f"no scalable icon: {svg}")
    help_file = os.path.join(prefix, "share", "quendrix", "Quendrix.HLP")
    check(os.path.getsize(help_file) > 0, "no help file installed")

    # A file manager offers the folder entry on folders.
    subprocess.run(["update-desktop-database", applications], check=True)
    offered = [a.get_id() for a in Gio.AppInfo.get_all_for_type("inode/directory")]
    check(ENTRY_ID + ".folder.desktop" in offered, f"no entry for folders among {offered}")
    folder_info = Gio.DesktopAppInfo.new(ENTRY_ID + ".folder.desktop")

    # A desktop shell starts programs in the home folder.
    home = os.environ["HOME"]
    start_through_entry(run, info, [], home, "from the desktop")
    # A folder whose name the shell of the entry must keep as it is.
    folder = os.path.join(home, "Ordner mit \"$Zeichen\" `und` Leerzeichen")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "liste.txt"), "w") as f:
        f.write("x")
    start_through_entry(run, folder_info, [Gio.File.new_for_path(folder).get_uri()], folder,
                        "from a file manager on a folder")


def start_through_entry(run, info, uris, searched, what):
    """Starts the program through a desktop entry from the home folder, as a
    desktop shell does; it must search `searched` first, and end on Ende."""
    from gi.repository import Gio, GLib
    pids = []
    here = os.getcwd()
    os.chdir(os.environ["HOME"])
    try:
        ctx = Gio.AppLaunchContext()
        info.launch_uris_as_manager(uris, ctx, GLib.SpawnFlags.SEARCH_PATH | GLib.SpawnFlags.DO_NOT_REAP_CHILD,
                                    None, None, lambda appinfo, pid, *rest: pids.append(pid), None)
    finally:
        os.chdir(here)
    check(len(pids) == 1, f"launching the desktop entry {what} gave {pids}")
    pid = pids[0]
    try:
        # No mask list file there: the standard error box (caption: the
        # application title) comes before the window.
        run.app = desk.application(pid)
        box = desk.window(run.app, "quendrix")
        texts = [a.name for a in desk.descendants(box) if desk.role(a) == "label"]
        check_equal(texts, ["Kann Datei Quendrix.txt nicht öffnen."], f"text of the error box at start-up {what}")
        check(not any(w.name == TITLE for w in desk.windows(run.app)), "the main window shows before the error box")
        run.shot("desktop-start-error")
        desk.click_on(desk.must_find(box, "push button", "OK"))
        run.find_main()
        run.wait_idle(f"the start-up search {what}")
        # Each entry: the list directory (in lower case), then the name.
        expected = [d.lower() + "\\" + n for d, n in (e.rsplit("\\", 1) for e in files_in(run, searched))]
        wait_for(lambda: len(run.entries()) == len(expected) or None, f"the start-up search {what}")
        check_list(run.entries(), expected, f"start-up search started {what}")
        check_equal(run.dir_set_label().name, run.dos(searched).lower() + "\\*.txt", f"DirSetlabel when started {what}")
        run.shot("desktop-start")
        desk.click_on(run.menu_item("Ende"))
        deadline = time.monotonic() + 10
        while True:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                break
            check(time.monotonic() < deadline, f"Quendrix started {what} did not end after Ende")
            time.sleep(0.05)
        check_equal(os.waitstatus_to_exitcode(status), 0, f"exit code of the start {what}")
        pid = None
    finally:
        if pid is not None:
            os.kill(pid, 15)
            os.waitpid(pid, 0)
        run.app = None


STEPS = [step_startup, step_help, step_subdirectories, step_marking, step_open, step_clear,
         step_stop, step_setup, step_info, step_end, step_desktop,
         real_desktop.step_openbox, real_desktop.step_xfwm4, real_desktop.step_mutter, scaled_desktop.step_scaled,
         wayland_desktop.step_weston, wayland_desktop.step_weston_xwayland, real_desktop.step_screen_reader,
         screen_reader.step_one_application]


def ended_from_outside(signum, frame):
    # timeout(1) ends a run that hangs with SIGTERM: fail the step, so that
    # the program and the viewer are ended as on any failure.
    raise Failure("the run was ended from outside (time limit)")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--program", required=True)
    p.add_argument("--drive", required=True)
    p.add_argument("--artifacts", required=True)
    p.add_argument("--viewer-log", required=True)
    p.add_argument("--viewer-release", required=True)
    p.add_argument("--desktop-display", required=True,
                   help="the X server of the window manager and screen reader steps (1024 x 768)")
    run = Run(p.parse_args())
    signal.signal(signal.SIGTERM, ended_from_outside)
    failed = False
    # QUENDRIX_E2E_STEPS: a comma-separated choice of steps, for work on one.
    chosen = [n for n in os.environ.get("QUENDRIX_E2E_STEPS", "").split(",") if n]
    try:
        for step in STEPS:
            if chosen and step.__name__[5:] not in chosen:
                continue
            t0 = time.monotonic()
            print(f"e2e: {step.__name__[5:]}: {' '.join(step.__doc__.split())}", flush=True)
            step(run)
            print(f"  ok ({time.monotonic() - t0:.1f} s)", flush=True)
    except Exception as e:
        failed = True
        if not isinstance(e, Failure):
            traceback.print_exc()
        print(f"e2e: FAILED in {step.__name__}: {e}", file=sys.stderr, flush=True)
        try:
            run.shot("failure")
        except Exception as shot_error:
            print(f"e2e: no failure screenshot: {shot_error}", file=sys.stderr)
    finally:
        # Let a waiting viewer go, then end what is left of the program.
        open(run.viewer_release, "w").close()
        if run.proc is not None and run.proc.poll() is None:
            run.proc.terminate()
            try:
                run.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                run.proc.kill()
                run.proc.wait()
    print(f"e2e: {'FAILED' if failed else 'all steps passed'} in {time.monotonic() - run.started:.1f} s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
