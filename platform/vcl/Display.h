// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QApplication>

#include <memory>

// Qt's application object on the display of the session. Where there is none
// to reach (no X server or Wayland compositor, no platform plugin that can
// start), the program says so in one line on standard error, in German and
// English, and ends with exit code 1, instead of Qt's own messages and abort.
std::unique_ptr<QApplication> OpenDisplay(int& argc, char** argv);

// The line it says then.
extern const char NoDisplayMessage[];
