// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The least a search can do: one readdir pass per directory, the entry type
// from the directory entry, fnmatch on the name, no output. Directories whose
// name starts with "." are not entered, as the program does not enter hidden
// directories either.
struct WalkCount {
    std::int64_t matches = 0;
    std::int64_t directories = 0;
};
WalkCount BareWalk(const std::string& directory, const char* pattern, bool recursive);

// One stat per path; the sum of the sizes of the files found.
struct StatCount {
    std::int64_t found = 0;
    std::int64_t bytes = 0;
};
StatCount BareStat(const std::vector<std::string>& paths);

// One path per line.
std::vector<std::string> ReadPathList(const std::string& file);

// Monotonic clock in nanoseconds, comparable across processes.
std::int64_t MonotonicNs();
