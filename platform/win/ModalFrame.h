// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QDialog;
class QWidget;

// The frame of a modal window (a dialog or a message box): title bar with
// system menu and close box, no minimise or maximise box, so that the
// window manager (or the title bar Qt draws on Wayland) offers no way to
// put it out of sight while the window it holds stays blocked. Fixed size.
void SetModalFrame(QWidget* window);

// Keeps the modal window above the window that opened it and tells the
// window manager that it belongs to it (transient for it).
void SetModalOwner(QWidget* window, QWidget* owner);

// A window manager may minimise a modal window whatever its frame asks for
// (openbox offers it anyway, and on Wayland the title bar Qt draws has the
// button whatever the flags say); the window it holds would be blocked
// with nothing in sight. From this call on, the window is shown again at
// once whenever it is minimised while it is modal; on Wayland it is mapped
// anew, as a Wayland window cannot ask to be restored. Watched on the
// window's native window as it is now: call it once for each.
void KeepModalInSight(QWidget* window);

// Runs a message box application modal, kept in sight as above, until it
// is answered; its result. QDialog::exec() would end on the hide that maps
// it anew on Wayland.
int ExecModal(QDialog& dialog);
