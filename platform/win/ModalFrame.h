// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// The frame of a modal window (a dialog or a message box): title bar with
// system menu and close box, no minimise or maximise box, so that the
// window manager (or the title bar Qt draws on Wayland) offers no way to
// put it out of sight while the window it holds stays blocked. Fixed size.
void SetModalFrame(QWidget* window);

// Keeps the modal window above the window that opened it and tells the
// window manager that it belongs to it (transient for it).
void SetModalOwner(QWidget* window, QWidget* owner);
