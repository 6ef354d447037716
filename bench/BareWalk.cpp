// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/BareWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <fstream>

namespace {
// Counts the matches of one directory and, if asked, of the tree below it, adding to the caller's
// totals. The function takes over dirFd: closedir ends it, or close when fdopendir fails. Names of
// subdirectories are gathered first and entered after the reading pass, while the directory stays
// open, so a walk holds one descriptor per level.
void walk(int dirFd, const char* pattern, bool recursive, WalkCount& count)
{
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return;
    }
    ++count.directories;
    std::vector<std::string> subdirectories;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        bool isDirectory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st;
            // Some file systems leave the type unknown. Without following links, a link to a
            // directory counts as a plain entry here too.
            isDirectory = fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (isDirectory) {
            // The dot test also drops "." and "..", which would otherwise recurse without end.
            if (recursive && name[0] != '.')
                subdirectories.emplace_back(name);
        } else if (fnmatch(pattern, name, FNM_CASEFOLD) == 0) {
            ++count.matches;
        }
    }
    for (const std::string& name : subdirectories) {
        // Opening relative to the parent avoids building full paths; an entry that cannot be
        // opened is skipped.
        const int fd = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
            walk(fd, pattern, recursive, count);
    }
    closedir(dir);
}
}

WalkCount BareWalk(const std::string& directory, const char* pattern, bool recursive)
{
    WalkCount count;
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        walk(fd, pattern, recursive, count);
    return count;
}

StatCount BareStat(const std::vector<std::string>& paths)
{
    StatCount count;
    struct stat st;
    for (const std::string& path : paths) {
        if (stat(path.c_str(), &st) == 0) {
            ++count.found;
            count.bytes += st.st_size;
        }
    }
    return count;
}

std::vector<std::string> ReadPathList(const std::string& file)
{
    std::vector<std::string> paths;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            paths.push_back(line);
    return paths;
}

std::int64_t MonotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The cast comes first so that the product is 64-bit: 5 s and 20 ns give 5000000020.
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
