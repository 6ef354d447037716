// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <string>

// Builds the benchmark data below `root`:
//   drive/Start       the start directory: only the mask list file
//   drive/Daten       the tree: ~20,000 directories, ~500,000 files, a tenth
//                     "*.txt", 100,000 "*.dat" outside hidden directories,
//                     ~3 % hidden files and directories, mixed-case names,
//                     depth up to 30
//   drive/Flach       one directory of 1,000,000 "*.txt" files
//   drive/Stop        10,000 "*.txt" files; below it Weiter and Weiter/Tiefer,
//                     10 "*.txt" files each
//   drive/Warten      empty; the launched test program goes here
//   dat-files.txt     host paths of the "*.dat" files the program will list
// Every count except the Stop directory's is multiplied by `scale`; the flat
// directory's by at most 1.
struct TreeStats {
    std::int64_t directories = 0;
    std::int64_t files = 0;
    std::int64_t txtFiles = 0;
    std::int64_t datFiles = 0;
    std::int64_t hiddenDirectories = 0;
    std::int64_t hiddenFiles = 0;
    int maxDepth = 0;
    std::int64_t flatFiles = 0;
};
TreeStats BuildBenchData(const std::string& root, double scale);
