// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmark's plain helper: builds the data, runs the bare walk and the
// stat loop, times other programs and the program's start-up.
//   quendrix_bench_tool tree ROOT SCALE
//   quendrix_bench_tool walk DIR PATTERN recursive|flat
//   quendrix_bench_tool stat LISTFILE
//   quendrix_bench_tool time CMD [ARG...]
//   quendrix_bench_tool startup RUNS PROBE CMD [ARG...]
// Results are printed as key=value lines; comments start with "#".
#include "bench/BareWalk.h"
#include "bench/Spawn.h"
#include "bench/TreeBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {
// main picks a command by its name and argument count, hands the work to the walk, spawn or tree
// functions and prints what they return. A call that fits no command ends here with exit code 2,
// while a failed run or an exception gives 1, so a calling script can tell the two apart.
int usage()
{
    std::fprintf(stderr,
                 "usage: quendrix_bench_tool tree ROOT SCALE | walk DIR PATTERN recursive|flat | stat LISTFILE |\n"
                 "       time CMD [ARG...] | startup RUNS PROBE CMD [ARG...]\n");
    return 2;
}

// Copies the arguments from index from to the end. The callers check argc first, so that at least
// the command name is left for the spawn.
std::vector<std::string> rest(int argc, char** argv, int from)
{
    return std::vector<std::string>(argv + from, argv + argc);
}
}

int main(int argc, char** argv)
try {
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    if (command == "tree" && argc == 4) {
        const std::int64_t start = MonotonicNs();
        const TreeStats s = BuildBenchData(argv[2], std::atof(argv[3]));
        std::printf("# tree: %lld directories (%lld hidden, depth up to %d), %lld files (%lld \"*.txt\", "
                    "%lld \"*.dat\", %lld hidden); flat directory: %lld files; built in %.1f s\n",
                    (long long)s.directories, (long long)s.hiddenDirectories, s.maxDepth, (long long)s.files,
                    (long long)s.txtFiles, (long long)s.datFiles, (long long)s.hiddenFiles,
                    (long long)s.flatFiles, double(MonotonicNs() - start) / 1e9);
        return 0;
    }
    if (command == "walk" && argc == 5) {
        const std::int64_t start = MonotonicNs();
        // Any word other than "recursive" means a flat walk.
        const WalkCount c = BareWalk(argv[2], argv[3], std::strcmp(argv[4], "recursive") == 0);
        const double ms = double(MonotonicNs() - start) / 1e6;
        std::printf("ms=%.3f\ncount=%lld\ndirectories=%lld\n", ms, (long long)c.matches, (long long)c.directories);
        return 0;
    }
    if (command == "stat" && argc == 3) {
        // The list is read before the clock starts, so only the stat calls are timed.
        const std::vector<std::string> paths = ReadPathList(argv[2]);
        const std::int64_t start = MonotonicNs();
        const StatCount c = BareStat(paths);
        const double ms = double(MonotonicNs() - start) / 1e6;
        std::printf("ms=%.3f\ncount=%lld\nbytes=%lld\n", ms, (long long)c.found, (long long)c.bytes);
        return 0;
    }
    if (command == "time") {
        const ChildRun run = TimeCommand(rest(argc, argv, 2));
        // The status is printed as wait4 delivers it, not as an exit code: a command that exits
        // with 3 shows 768. Zero means a normal exit with code 0, so an end by a signal also makes
        // this tool return 1.
        std::printf("ms=%.3f\npeak_kib=%ld\nstatus=%d\n", run.ms, run.peakKib, run.status);
        return run.status == 0 ? 0 : 1;
    }
    if (command == "startup" && argc >= 5) {
        const int runs = std::atoi(argv[2]);
        for (int i = 0; i < runs; ++i) {
            // Each run starts a new process and waits for its end before the next begins. The
            // first run without a paint stops the series, though the times already printed stay in
            // the output.
            const double ms = TimeToFirstPaint(rest(argc, argv, 4), argv[3], 30000);
            if (ms < 0) {
                std::fprintf(stderr, "quendrix_bench_tool: no first paint within 30 s\n");
                return 1;
            }
            std::printf("ms=%.3f\n", ms);
        }
        return 0;
    }
    // Reached by an unknown command and also by a known one with the wrong number of arguments.
    return usage();
} catch (const std::exception& e) {
    std::fprintf(stderr, "quendrix_bench_tool: %s\n", e.what());
    return 1;
}
