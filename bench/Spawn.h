// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Runs a command to its end with its standard output thrown away and reports
// the wall time and the peak resident memory of the child.
struct ChildRun {
    double ms = 0;
    long peakKib = 0;
    int status = 0;
};
ChildRun TimeCommand(const std::vector<std::string>& argv);

// Starts the program with the first-paint probe preloaded and returns the
// time from just before the start to the first paint of its main window, in
// milliseconds; the program is then ended. Negative when no paint came
// within `timeoutMs`.
double TimeToFirstPaint(const std::vector<std::string>& argv, const std::string& probe, int timeoutMs);
