# SPDX-License-Identifier: GPL-3.0-or-later
"""What the end-to-end driver needs of the desktop: real X input through
xdotool, the accessibility tree through AT-SPI (pyatspi), screenshots, and
waits that poll with a deadline instead of sleeping."""
import subprocess
import time

import pyatspi
from gi.repository import Atspi, GLib

GLibError = GLib.GError


class Failure(Exception):
    """A check that did not hold; the message says what was expected."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def check_equal(actual, expected, what):
    if actual != expected:
        raise Failure(f"{what}: expected {expected!r}, got {actual!r}")


def wait_for(probe, what, timeout=10.0, interval=0.05):
    """Polls probe() until it returns something true and returns that; on
    timeout fails with what and the last value seen."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            last = probe()
        except (GLibError, Failure) as e:
            last = e
        else:
            if last:
                return last
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}; last seen: {last!r}")
        time.sleep(interval)


# --- X input -------------------------------------------------------------

def expect_end(run, after):
    """The program ends with exit code 0 within 10 s of `after` (a text for
    the message); the run no longer has a process."""
    try:
        code = run.proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        raise Failure("Quendrix did not end within 10 s of " + after)
    check_equal(code, 0, "exit code after " + after)
    run.proc = None
    run.app = None


def xdotool(*args):
    t0 = time.monotonic()
    subprocess.run(["xdotool", *map(str, args)], check=True, timeout=30)
    took = time.monotonic() - t0
    if took > 2:
        print(f"  (xdotool {' '.join(map(str, args))} took {took:.1f} s)", flush=True)


def click(x, y, modifier=None, repeat=1):
    cmd = ["mousemove", x, y]
    if modifier:
        cmd += ["keydown", modifier]
    cmd += ["click", "--repeat", repeat, "--delay", 90, 1]
    if modifier:
        cmd += ["keyup", modifier]
    xdotool(*cmd)


def key(*keys):
    xdotool("key", "--delay", 40, *keys)


def type_text(text):
    xdotool("type", "--delay", 30, text)


def screenshot(path):
    subprocess.run(["import", "-window", "root", path], check=True)


# --- AT-SPI --------------------------------------------------------------

def desktop():
    d = pyatspi.Registry.getDesktop(0)
    # Names, states and children are read from the program every time:
    # values cached from events would lag, since nothing here runs a main
    # loop to receive them. Role and interfaces never change.
    d.set_cache_mask(Atspi.Cache.ROLE | Atspi.Cache.INTERFACES)
    return d


def application(pid, timeout=20.0):
    def probe():
        for app in desktop():
            if app is not None and app.get_process_id() == pid:
                return app
        return None
    return wait_for(probe, f"process {pid} on the accessibility bus", timeout)


def role(acc):
    return acc.getRoleName()


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def children(acc):
    out = []
    for i in range(acc.childCount):
        c = acc.getChildAtIndex(i)
        if c is not None:
            out.append(c)
    return out


def descendants(acc, prune=None):
    """Depth first, acc itself excluded; prune(acc) true stops the descent
    below that object (used for long lists)."""
    for c in children(acc):
        yield c
        if not (prune and prune(c)):
            yield from descendants(c, prune)


def find(root, role_name, name=None, only_showing=True, prune_lists=True):
    """The first descendant with that role (and name, where given)."""
    for acc in descendants(root, prune=is_long_list if prune_lists else None):
        if role(acc) != role_name:
            continue
        if not name_matches(acc.name, name):
            continue
        if only_showing and not showing(acc):
            continue
        return acc
    return None


def name_matches(actual, name):
    if name is None:
        return True
    if callable(name):
        return name(actual)
    return actual == name


def must_find(root, role_name, name=None, only_showing=True):
    acc = find(root, role_name, name, only_showing)
    check(acc is not None, f"no {'showing ' if only_showing else ''}{role_name} named {name!r}")
    return acc


def is_long_list(acc):
    return role(acc) in ("list", "table", "tree") and acc.childCount > 50


def window(app, name, timeout=10.0):
    """A shown top-level window of the program, by its title."""
    def probe():
        for w in children(app):
            if w.name == name and showing(w):
                return w
        return None
    return wait_for(probe, f"the window {name!r}", timeout)


def windows(app):
    return [w for w in children(app) if showing(w)]


def extents(acc):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (e.x, e.y, e.width, e.height)


def centre(acc):
    x, y, w, h = extents(acc)
    check(w > 0 and h > 0, f"{role(acc)} {acc.name!r} has no area on the screen")
    return (x + w // 2, y + h // 2)


def click_on(acc, modifier=None, repeat=1):
    x, y = centre(acc)
    click(x, y, modifier, repeat)


def text_of(acc):
    t = acc.queryText()
    return t.getText(0, -1)


def list_entries(lst):
    return [c.name for c in children(lst)]


def selected_rows(lst):
    return sorted(lst.queryTable().getSelectedRows())


def dump(root, path):
    """The accessible tree as text, as an artefact for the reader of a
    failed run."""
    lines = []

    def walk(acc, depth):
        try:
            states = [pyatspi.stateToString(s) for s in acc.getState().getStates()]
            keep = [s for s in states if s in ("showing", "focused", "selected", "checked", "editable")]
            try:
                ext = extents(acc)
            except Exception:
                ext = None
            text = ""
            if role(acc) in ("text", "entry", "paragraph", "document text"):
                text = " text=" + repr(text_of(acc))
            lines.append(f"{'  ' * depth}[{role(acc)}] {acc.name!r} desc={acc.description!r}"
                         f"{text} ext={ext} {','.join(keep)}")
            # Long lists only in part: each entry is a round trip.
            count = acc.childCount
            shown = count if count <= 45 else 40
            for i in range(shown):
                c = acc.getChildAtIndex(i)
                if c is not None:
                    walk(c, depth + 1)
            if shown < count:
                lines.append(f"{'  ' * (depth + 1)}... {count - shown} more")
        except Exception as e:  # a window closing under the walk
            lines.append(f"{'  ' * depth}<gone: {e}>")

    walk(root, 0)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
