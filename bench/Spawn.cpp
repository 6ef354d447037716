// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/Spawn.h"

#include "bench/BareWalk.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

// Starts child processes and times them, either to their end or to a first paint reported through
// a pipe. Both public functions prepare file actions, take the start time just before spawn and
// reap the child themselves. Failures to start are thrown as runtime_error.
extern char** environ;

namespace {
// The pointers lead into the strings, so these must outlive the result unchanged. The closing null
// marks the end of the array for posix_spawnp.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> p;
    for (std::string& s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Both lists come by value, which gives the call writable copies that last until it returns. argv
// needs at least one entry, the program name.
pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env, posix_spawn_file_actions_t* actions)
{
    std::vector<char*> args = pointers(argv), envp = pointers(env);
    pid_t pid = 0;
    // The error number is the return value here, so strerror gets it rather than errno.
    const int error = posix_spawnp(&pid, args[0], actions, nullptr, args.data(), envp.data());
    if (error != 0)
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    return pid;
}

std::vector<std::string> currentEnvironment()
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    return env;
}
}

ChildRun TimeCommand(const std::vector<std::string>& argv)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::int64_t start = MonotonicNs();
    const pid_t pid = spawn(argv, currentEnvironment(), &actions);
    posix_spawn_file_actions_destroy(&actions);
    ChildRun run;
    rusage usage{};
    // wait4 gives the resource usage of this one child; a wait broken by a signal is repeated.
    while (wait4(pid, &run.status, 0, &usage) < 0)
        if (errno != EINTR)
            throw std::runtime_error("wait failed");
    run.ms = double(MonotonicNs() - start) / 1e6;
    run.peakKib = usage.ru_maxrss;
    return run;
}

double TimeToFirstPaint(const std::vector<std::string>& argv, const std::string& probe, int timeoutMs)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    // The write end goes to the child under a fixed number.
    constexpr int ChildFd = 3;
    std::vector<std::string> env = currentEnvironment();
    env.push_back("LD_PRELOAD=" + probe);
    env.push_back("QUENDRIX_BENCH_PAINT_FD=" + std::to_string(ChildFd));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The duplicate does not inherit close-on-exec, so descriptor 3 survives into the program
    // while the original pipe ends close there.
    posix_spawn_file_actions_adddup2(&actions, fds[1], ChildFd);

    const std::int64_t start = MonotonicNs();
    const pid_t pid = spawn(argv, env, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy closed, a child that exits without painting hangs up the pipe, and
    // poll returns before the timeout.
    close(fds[1]);

    double ms = -1;
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN)) {
        char text[64] = {};
        const ssize_t n = read(fds[0], text, sizeof text - 1);
        // The probe sends an absolute time of the same monotonic clock: start 2000000000 and text
        // "2350000000" give 350 ms.
        if (n > 0)
            ms = double(std::strtoll(text, nullptr, 10) - start) / 1e6;
    }
    close(fds[0]);
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return ms;
}
