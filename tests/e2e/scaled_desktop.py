# SPDX-License-Identifier: GPL-3.0-or-later
"""Quendrix on a scaled X11 desktop under openbox: with QT_SCALE_FACTOR and
with Xft.dpi (as GNOME on Xorg sets it), the window opens at the laid-out
size times the scale and keeps it: the resizer and the window manager do
not resize it in turn, and no run differs from the next."""
import os
import subprocess

import desk
import real_desktop
from desk import check, wait_for

# (name, environment, Xft.dpi or None, scale)
SCALES = [("scale-1.5", {"QT_SCALE_FACTOR": "1.5"}, None, 1.5),
          ("xft-dpi-144", {}, 144, 1.5),
          ("xft-dpi-120", {}, 120, 1.25)]


def design_client(screen_width, screen_height):
    """The client area the resizer gives a window on a screen of that size."""
    return (625 + round(7 * round(screen_width) / 800), 421 + round(13 * round(screen_height) / 600))


def set_xft_dpi(dpi):
    if dpi is None:
        subprocess.run(["xprop", "-root", "-remove", "RESOURCE_MANAGER"], check=True)
    else:
        subprocess.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                        f"Xft.dpi:\t{dpi}\n"], check=True)


def step_scaled(run):
    """Under openbox at scales 1.5 (QT_SCALE_FACTOR, Xft.dpi 144) and 1.25
    (Xft.dpi 120): the window's size on the screen is the client size laid
    out for the scaled screen times the scale, menu bar included, and holds
    for 2 s."""
    real_desktop.use_desktop_display(run)
    procs = real_desktop.Processes(run)
    try:
        procs.start("openbox-scaled", ["openbox", "--sm-disable"])
        wait_for(lambda: real_desktop.window_manager_name() == "Openbox" or None, "openbox to run")
        for name, env, dpi, scale in SCALES:
            set_xft_dpi(dpi)
            try:
                run.proc = procs.start(f"quendrix-{name}", [run.program], cwd=os.path.join(run.drive, "work"),
                                       env=dict(os.environ, **env))
                run.app = desk.application(run.proc.pid)
                run.main = desk.window(run.app, real_desktop.TITLE, timeout=20)
                run.wait_idle("the start-up search to end")
                window = wait_for(real_desktop.x_window, f"{name}: the main window on the X server")
                size = real_desktop.settled(lambda: real_desktop.client_geometry(window)[2:],
                                            f"{name}: the window to be placed")
                size = real_desktop.still_for(lambda: real_desktop.client_geometry(window)[2:], 2.0,
                                              f"{name}: the window's size")
                # The resizer lays out for the screen as the program sees it
                # (1024 x 768 divided by the scale); the menu bar, in the
                # system's font, is about 19 of those pixels.
                width, height = design_client(1024 / scale, 768 / scale)
                check(abs(size[0] - width * scale) <= 2, f"{name}: the window is {size[0]} pixels wide, "
                      f"not {width} x {scale}")
                check(abs(size[1] - (height + 19) * scale) <= 3 * scale,
                      f"{name}: the window is {size[1]} pixels high, not about ({height} + 19) x {scale}")
                print(f"  {name}: window {size[0]} x {size[1]} pixels", flush=True)
                run.shot(f"openbox-{name}", tree=False)
            finally:
                if run.proc is not None and run.proc.poll() is None:
                    run.proc.terminate()
                    run.proc.wait(timeout=10)
                run.proc = None
                run.app = None
    finally:
        set_xft_dpi(None)
        procs.end()
