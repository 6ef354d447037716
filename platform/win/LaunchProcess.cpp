// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/LaunchProcess.h"
#include "platform/win/GText.h"

#include "platform/win/CommandWords.h"
#include "platform/win/ProcessEndWatch.h"
#include "platform/win/Shell.h"

#include <glib.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The waitid type of a pidfd (linux/wait.h clashes with the C library's own).
constexpr int PidfdWaitType = 3;

// Instances count up from here; every value at or below 32 is an error code.
constexpr quintptr FirstInstance = 33;

struct Entry {
    std::shared_ptr<LaunchedProcess> process;
    std::unique_ptr<ProcessEndWatch> end; // null once reaped
};

std::vector<Entry>& Table()
{
    static std::vector<Entry> entries;
    return entries;
}

// Reaps the process if it has ended.
void Reap(Entry& entry)
{
    if (!entry.process->running)
        return;
    siginfo_t info{};
    // Without a pidfd the process is reaped by its pid.
    const int pidfd = entry.end ? entry.end->pidfd() : -1;
    const int done = pidfd >= 0 ? ::waitid(idtype_t(PidfdWaitType), id_t(pidfd), &info, WEXITED | WNOHANG)
                                : ::waitid(P_PID, id_t(entry.process->pid), &info, WEXITED | WNOHANG);
    if ((done == 0 && info.si_pid == 0) || (done < 0 && errno == EINTR))
        return;
    entry.process->running = false;
    entry.end.reset();
}

void ReapAll()
{
    for (Entry& entry : Table())
        Reap(entry);
}

int CheckWorkingDirectory(const QByteArray& folder)
{
    struct stat st;
    if (::stat(folder.constData(), &st) != 0) {
        const int code = ShellErrorOfErrno(errno);
        return code == SE_ERR_FNF ? SE_ERR_PNF : code; // it is the folder that is missing
    }
    if (!S_ISDIR(st.st_mode))
        return SE_ERR_PNF;
    if (::access(folder.constData(), X_OK) != 0)
        return SE_ERR_ACCESSDENIED;
    return 0;
}

// Signals we ignore would stay ignored in the child; it gets the defaults.
void IgnoredSignals(sigset_t* set)
{
    sigemptyset(set);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP)
            continue;
        struct sigaction current;
        if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            sigaddset(set, sig);
    }
}

// The errno of reading the file, 0 when it can be read.
int ReadError(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

// A "#!/usr/bin/env NAME" script whose NAME is nowhere on the PATH would
// start env only for it to fail; the kernel itself reports every other
// interpreter that is missing.
bool EnvFindsNoProgram(const QByteArray& program)
{
    const QList<QByteArray> words = ShebangWords(ReadHead(program, 256));
    const qsizetype named = ProgramWord(words);
    if (named == 0 || named >= words.size())
        return false;
    const QByteArray& word = words[named];
    if (word.contains('/'))
        return ::access(word.constData(), X_OK) != 0;
    return !GText(g_find_program_in_path(word.constData()));
}

// Whether the kernel handed the program to an interpreter: a native program
// keeps the argv[0] it was given, a script gets its interpreter's. The new
// argument list appears a moment after the spawn has returned; a child that
// ends before it shows one counts by its exit status.
bool RunsThroughInterpreter(pid_t pid, const QByteArray& argv0)
{
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/cmdline";
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QByteArray cmdline = ReadHead(path, argv0.size() + 1);
        if (!cmdline.isEmpty())
            return cmdline != argv0 + '\0';
        siginfo_t info{};
        if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return !(info.si_code == CLD_EXITED && info.si_status == 0);
        const timespec pause{0, 200 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    return false;
}

} // namespace

int ShellErrorOfErrno(int err)
{
    switch (err) {
    case ENOENT:
        return SE_ERR_FNF;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return SE_ERR_PNF;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
        return SE_ERR_ACCESSDENIED;
    case ENOMEM:
    case E2BIG:
    case EAGAIN:
    case EMFILE:
    case ENFILE:
        return SE_ERR_OOM;
    case ENOEXEC:
    case EINVAL:
        return SE_ERR_BADFORMAT;
    case ELIBBAD:
        return SE_ERR_BADLOADER;
    default:
        return SE_ERR_OTHER;
    }
}

quintptr StartLaunch(const LaunchCommand& command, const QByteArray& workingDirectory)
{
    if (command.error != 0)
        return static_cast<quintptr>(command.error);
    if (command.executable.isEmpty() || command.arguments.isEmpty())
        return SE_ERR_FNF;
    const QByteArray folder = command.workingDirectory.isEmpty() ? workingDirectory : command.workingDirectory;
    if (!folder.isEmpty()) {
        if (const int code = CheckWorkingDirectory(folder))
            return static_cast<quintptr>(code);
    }
    // A program named relative to a folder lies below the working folder.
    const auto below = [&folder](const QByteArray& path) {
        return path.startsWith('/') || folder.isEmpty() || path.isEmpty() ? path : folder + '/' + path;
    };
    const QByteArray executable = below(command.executable);
    const int unreadable = ReadError(executable);
    if (unreadable == 0 && EnvFindsNoProgram(executable))
        return SE_ERR_FNF;

    auto process = std::make_shared<LaunchedProcess>();
    process->module = ModuleOfFile(below(command.moduleFile));

    std::vector<char*> argv;
    argv.reserve(static_cast<size_t>(command.arguments.size()) + 1);
    for (const QByteArray& arg : command.arguments)
        argv.push_back(const_cast<char*>(arg.constData()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    IgnoredSignals(&defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int err = ::posix_spawn(&pid, command.executable.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0)
        return static_cast<quintptr>(ShellErrorOfErrno(err));

    // The kernel runs a script we may execute but not read, and its
    // interpreter then fails to open it: that start is a failure already.
    if (unreadable != 0 && RunsThroughInterpreter(pid, command.arguments[0])) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return static_cast<quintptr>(ShellErrorOfErrno(unreadable));
    }

    process->pid = pid;
    // The message loop reaps the process as soon as it ends, so the wait
    // hears of the end at once.
    auto reap = [pid] {
        for (Entry& e : Table()) {
            if (e.process->pid == pid)
                Reap(e);
        }
    };
    Table().push_back(Entry{process, std::make_unique<ProcessEndWatch>(pid, reap)});
    return FirstInstance + static_cast<quintptr>(Table().size() - 1);
}

std::shared_ptr<const LaunchedProcess> LaunchedProcessOf(quintptr instance)
{
    ReapAll();
    if (instance < FirstInstance || instance - FirstInstance >= Table().size())
        return nullptr;
    return Table()[instance - FirstInstance].process;
}

QList<std::shared_ptr<const LaunchedProcess>> LaunchedProcesses()
{
    ReapAll();
    QList<std::shared_ptr<const LaunchedProcess>> all;
    all.reserve(static_cast<qsizetype>(Table().size()));
    for (const Entry& entry : Table())
        all.append(entry.process);
    return all;
}
