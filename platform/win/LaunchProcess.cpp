#include "platform/win/LaunchProcess.h"

#include "platform/win/Shell.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Instances count up from here; every value at or below 32 is an error code.
constexpr quintptr FirstInstance = 33;

struct Entry {
    std::shared_ptr<LaunchedProcess> process;
    bool reapedByPolling = false; // no reaper thread could be made
};

struct Table {
    std::mutex lock;
    std::vector<Entry> entries;
};

Table& table()
{
    // Never destroyed: reaper threads may still run when the program exits.
    static Table* instance = new Table;
    return *instance;
}

void reapPolled(Table& t)
{
    for (Entry& entry : t.entries) {
        if (!entry.reapedByPolling || !entry.process->running)
            continue;
        int status = 0;
        const pid_t done = ::waitpid(entry.process->pid, &status, WNOHANG);
        if (done == entry.process->pid || (done < 0 && errno == ECHILD))
            entry.process->running = false;
    }
}

void startReaper(Entry& entry)
{
    std::shared_ptr<LaunchedProcess> process = entry.process;
    try {
        std::thread([process] {
            int status = 0;
            while (::waitpid(process->pid, &status, 0) < 0 && errno == EINTR) {
            }
            process->running = false;
        }).detach();
    } catch (const std::system_error&) {
        entry.reapedByPolling = true;
    }
}

int checkWorkingDirectory(const QByteArray& folder)
{
    struct stat st;
    if (::stat(folder.constData(), &st) != 0)
        return errno == EACCES ? SE_ERR_ACCESSDENIED : SE_ERR_PNF;
    if (!S_ISDIR(st.st_mode))
        return SE_ERR_PNF;
    if (::access(folder.constData(), X_OK) != 0)
        return SE_ERR_ACCESSDENIED;
    return 0;
}

// Signals we ignore would stay ignored in the child; it gets the defaults.
void ignoredSignals(sigset_t* set)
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
        if (const int code = checkWorkingDirectory(folder))
            return static_cast<quintptr>(code);
    }

    // A program named relative to a folder lies below the working folder.
    QByteArray moduleFile = command.moduleFile;
    if (!moduleFile.startsWith('/') && !folder.isEmpty())
        moduleFile = folder + '/' + moduleFile;
    auto process = std::make_shared<LaunchedProcess>();
    process->module = ModuleOfFile(moduleFile);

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
    ignoredSignals(&defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int err = ::posix_spawn(&pid, command.executable.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0)
        return static_cast<quintptr>(ShellErrorOfErrno(err));

    process->pid = pid;
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.entries.push_back(Entry{process, false});
    startReaper(t.entries.back());
    return FirstInstance + static_cast<quintptr>(t.entries.size() - 1);
}

std::shared_ptr<const LaunchedProcess> LaunchedProcessOf(quintptr instance)
{
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    reapPolled(t);
    if (instance < FirstInstance || instance - FirstInstance >= t.entries.size())
        return nullptr;
    return t.entries[instance - FirstInstance].process;
}

QList<std::shared_ptr<const LaunchedProcess>> LaunchedProcesses()
{
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    reapPolled(t);
    QList<std::shared_ptr<const LaunchedProcess>> all;
    all.reserve(static_cast<qsizetype>(t.entries.size()));
    for (const Entry& entry : t.entries)
        all.append(entry.process);
    return all;
}
