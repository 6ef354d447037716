// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QSize>

class QWidget;

// What the window manager is told and asked beyond what Qt offers. On X11
// these are the ICCCM size hints and the pointer state; on other platforms
// (the offscreen one of the tests) they do nothing.

// Asks the window manager to keep the window's whole size between the
// proportions (width : height) `minAspect` and `maxAspect` while the user
// resizes it; kept in force when Qt rewrites the size hints. An empty
// minAspect withdraws the request. No base size goes with it: some window
// managers (mutter) apply the proportion to the whole size whatever base
// they are given, others (openbox) subtract it.
void SetAspectHint(QWidget* window, QSize minAspect, QSize maxAspect);

// Whether a window manager may resize our windows, in several messages and
// as the user drags (X11); elsewhere a resize arrives whole.
bool WindowManagerResizes();

// Whether a mouse button is held anywhere on the display: while it is, the
// window manager may be in an interactive move or resize of our window.
bool PointerButtonHeld();
