// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/LaunchModule.h"

#include "platform/win/CommandWords.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The argv[0] names of the interpreter a "#!" line starts: the interpreter
// itself and, for "env", the program env looks up.
QList<QByteArray> InterpreterNamesOf(const QByteArray& head)
{
    const QList<QByteArray> words = ShebangWords(head);
    if (words.isEmpty())
        return {};
    QList<QByteArray> names{BaseName(words[0])};
    const qsizetype program = ProgramWord(words);
    if (program > 0 && program < words.size())
        names.append(BaseName(words[program]));
    return names;
}

QByteArray ProcPath(pid_t pid, const char* entry)
{
    return "/proc/" + QByteArray::number(pid) + '/' + entry;
}

// The parent of a process; 0 when it cannot be read. The command name in
// /proc/PID/stat may hold blanks and parentheses, so the fields are counted
// from the last ")".
pid_t ParentOf(pid_t pid)
{
    const QByteArray stat = ReadHead(ProcPath(pid, "stat"), 1024);
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(close + 1).trimmed().split(' ');
    return fields.size() > 1 ? static_cast<pid_t>(fields[1].toLong()) : 0;
}

bool SameFile(const QByteArray& path, const ProgramModule& module)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && st.st_dev == module.device && st.st_ino == module.inode;
}

} // namespace

QByteArray ReadHead(const QByteArray& path, qsizetype max)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return QByteArray();
    QByteArray data(max, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < max) {
        const ssize_t n = ::read(fd, data.data() + filled, static_cast<size_t>(max - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        filled += n;
    }
    ::close(fd);
    data.truncate(filled);
    return data;
}

QList<QByteArray> ShebangWords(const QByteArray& head)
{
    if (!head.startsWith("#!"))
        return {};
    QByteArray line = head.mid(2);
    const qsizetype end = line.indexOf('\n');
    if (end >= 0)
        line.truncate(end);
    QList<QByteArray> words;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        const qsizetype start = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        if (i > start)
            words.append(line.mid(start, i - start));
    }
    return words;
}

ProgramModule ModuleOfFile(const QByteArray& hostPath)
{
    ProgramModule module;
    struct stat st;
    if (hostPath.isEmpty() || ::stat(hostPath.constData(), &st) != 0)
        return module;
    module.valid = true;
    module.path = hostPath;
    module.device = st.st_dev;
    module.inode = st.st_ino;
    if (S_ISREG(st.st_mode))
        module.interpreterNames = InterpreterNamesOf(ReadHead(hostPath, 256));
    return module;
}

bool ProcessRunsModule(pid_t pid, const ProgramModule& module)
{
    if (!module.valid)
        return false;
    // The link of a process that has ended (a zombie) names nothing.
    if (SameFile(ProcPath(pid, "exe"), module))
        return true;
    if (module.interpreterNames.isEmpty())
        return false;
    const QList<QByteArray> argv = ReadHead(ProcPath(pid, "cmdline"), 64 * 1024).split('\0');
    if (argv.size() < 2 || !module.interpreterNames.contains(BaseName(argv[0])))
        return false;
    // The kernel puts the script right after the interpreter or after its one
    // optional argument (env passes it on the same way).
    for (qsizetype i = 1; i < qMin<qsizetype>(argv.size(), 3); ++i) {
        const QByteArray& arg = argv[i];
        if (arg.isEmpty())
            continue;
        const QByteArray path = arg.startsWith('/') ? arg : ProcPath(pid, "cwd") + '/' + arg;
        if (SameFile(path, module))
            return true;
    }
    return false;
}

QList<pid_t> ProcessesRunning(const ProgramModule& module)
{
    QList<pid_t> found;
    if (!module.valid)
        return found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        if (ProcessRunsModule(static_cast<pid_t>(pid), module))
            found.append(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    if (module.interpreterNames.isEmpty())
        return found;
    // A script's interpreter forks for every subshell and every command it
    // runs; until the fork has called exec it looks like one more copy of the
    // script. It is part of the copy it was forked from, and counts on its own
    // only once that copy has ended.
    QList<pid_t> copies;
    for (const pid_t pid : found) {
        if (!found.contains(ParentOf(pid)))
            copies.append(pid);
    }
    return copies;
}
