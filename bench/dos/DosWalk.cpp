// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of the DOS file services on a tree built here: the search run's walk
// beside GNU find, resolving lower-cased paths of mixed-case folders, and
// sizing found files one by one.
#include "platform/dos/CurrentDir.h"
#include "platform/dos/Drives.h"
#include "platform/dos/FindFile.h"
#include "platform/dos/HostPath.h"
#include "platform/dos/PathResolver.h"
#include "platform/dos/PathText.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Times file lookups on a temporary tree. The tree is built first, then drive c: is pointed at it,
// and after a warm-up find and Walk take turns over the same folders. The path passes come last;
// they recompute the names BuildTree gave out, so the numbering in both places has to agree. The
// compared timings are printed through Report, and the tree is deleted when the QTemporaryDir in
// main is destroyed.
extern char** environ;

namespace {
struct Counts {
    qint64 files = 0;
    qint64 directories = 0;
};

void MakeFile(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

// Users/Me/Documents/Project<NN>/Part<MM>/File<K>.txt and Data<K>.bin, in
// mixed case as a desktop's folders are.
Counts BuildTree(const QByteArray& root, qint64 files)
{
    Counts c;
    const QByteArray base = root + "/Users/Me/Documents";
    QDir().mkpath(QString::fromLocal8Bit(base));
    const int perDirectory = 500;
    // Rounds up, so that a partly filled last directory is included: 1200 files need (1200 + 499)
    // / 500 = 3 directories, holding 500, 500 and 200.
    const qint64 directories = (files + perDirectory - 1) / perDirectory;
    for (qint64 d = 0; d < directories; ++d) {
        // Twenty parts make a project, so directory 21 is Project1/Part1.
        const QByteArray dir = base + "/Project" + QByteArray::number(d / 20) + "/Part" + QByteArray::number(d % 20);
        QDir().mkpath(QString::fromLocal8Bit(dir));
        // Counts the Part directories, not the Project folders above them.
        ++c.directories;
        for (int f = 0; f < perDirectory && c.files < files; ++f, ++c.files)
            MakeFile(dir + (f % 2 ? "/Data" : "/File") + QByteArray::number(f) + (f % 2 ? ".bin" : ".txt"));
    }
    return c;
}

// Gives the wall-clock seconds of one find run, including the start of the process and the wait
// for its end.
double RunFind(const QByteArray& root)
{
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The output goes to /dev/null, so no terminal or pipe slows find down.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const QByteArray path = root + "/Users/Me/Documents";
    // No shell is involved, so the pattern reaches find unexpanded. The casts are there for the
    // char* signature, and path has to live until the spawn call is done.
    char* argv[] = {const_cast<char*>("find"), const_cast<char*>(path.constData()), const_cast<char*>("-iname"),
                    const_cast<char*>("*.txt"), nullptr};
    if (posix_spawnp(&pid, "find", &actions, nullptr, argv, environ) != 0)
        return -1;
    // Without the wait the clock would stop while find is still running, and the ended child would
    // stay behind as a zombie.
    int status = 0;
    ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return timer.nsecsElapsed() / 1e9;
}

// The search run's walk, without the window: a file pass with set 39, then
// the subdirectory pass with set 16, descending where the directory bit is.
void Walk(const PathText& spec, qint64& hits, qint64& levels)
{
    // One for each call, so Documents and the Project folders are included: 500,000 files in 1,000
    // parts of 50 projects make 1,051.
    ++levels;
    const QString& s = spec.str();
    const qsizetype split = s.lastIndexOf(QLatin1Char('\\')) + 1;
    const PathText mask = s.mid(split);
    const PathText directory = s.left(split);
    TSearchRec found;
    if (FindFirst(spec, faReadOnly | faHidden | faSysFile | faArchive, found) == 0) {
        do {
            // Composing the full path is part of the measured work; testing its length puts the
            // result to use.
            const PathText entry = directory + found.Name;
            hits += entry.length() > 0;
        } while (FindNext(found) == 0);
    }
    TSearchRec sub;
    // Folders are searched with *.* because their names need not fit the file mask.
    if (FindFirst(directory + QStringLiteral("*.*"), faDirectory, sub) != 0)
        return;
    do {
        // The dot test keeps out "." and "..", which would make the recursion endless, and also
        // any other folder with a leading dot. The attribute test is needed because a DOS search
        // for directories returns ordinary files as well.
        if (!sub.Name.startsWith(QLatin1Char('.')) && (sub.Attr & faDirectory))
            Walk(directory.str() + sub.Name + QLatin1Char('\\') + mask.str(), hits, levels);
    } while (FindNext(sub) == 0);
}

// A count of zero prints 0.00 instead of dividing by it. For example, 0.5 s over 500,000 files
// prints 1.00 us each.
void Report(const char* what, double seconds, qint64 count, const char* unit)
{
    std::printf("%-44s %8.3f s  %9lld %s  %7.2f us each\n", what, seconds, static_cast<long long>(count), unit,
                count ? seconds * 1e6 / double(count) : 0.0);
}
}

int main(int argc, char** argv)
{
    const qint64 files = argc > 1 ? std::atoll(argv[1]) : 500000;
    const qint64 lookups = argc > 2 ? std::atoll(argv[2]) : 100000;
    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/quendrix-bench-XXXXXX"));
    const QByteArray root = temp.path().toLocal8Bit();
    std::printf("building %lld files under a temporary folder ...\n", static_cast<long long>(files));
    QElapsedTimer timer;
    timer.start();
    const Counts counts = BuildTree(root, files);
    std::printf("built %lld files in %lld directories in %.1f s\n", static_cast<long long>(counts.files),
                static_cast<long long>(counts.directories), timer.nsecsElapsed() / 1e9);
    // Let the fresh directories' time stamps settle, as a desktop's have.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    qputenv("QUENDRIX_DRIVES", "c=" + root);
    ReloadDriveTable();
    ResetCurrentDir();

    // Warm the cache for both, then measure each in turns, side by side; the
    // best of the rounds counts, as other work on the machine only adds.
    RunFind(root);
    double bestFind = 1e9, bestWalk = 1e9;
    qint64 hits = 0, levels = 0;
    for (int round = 0; round < 5; ++round) {
        bestFind = std::min(bestFind, RunFind(root));
        // Reset in each round, so the totals printed afterwards are those of one walk and not of
        // five.
        hits = levels = 0;
        timer.restart();
        Walk(PathText(QStringLiteral("c:\\users\\me\\documents\\*.txt")), hits, levels);
        bestWalk = std::min(bestWalk, timer.nsecsElapsed() / 1e9);
    }
    // Both times are divided by the number of files built, not by the hits, as the .bin files have
    // to be passed over too.
    Report("find -iname '*.txt' (best of 5)", bestFind, counts.files, "files");
    Report("search walk *.txt, sets 39 and 16 (best of 5)", bestWalk, counts.files, "files");
    std::printf("  %lld hits in %lld directories; walk / find = %.2f\n", static_cast<long long>(hits),
                static_cast<long long>(levels), bestWalk / bestFind);

    // The result list's paths: the lower-cased list directory and the names
    // as found; and the same wholly lower-cased, as a user might type them.
    std::vector<QString> entries, lowered;
    entries.reserve(size_t(lookups));
    for (qint64 i = 0; i < lookups; ++i) {
        // Starts again from the first file when there are more lookups than files. The default
        // 100,000 lookups cover the first 200 directories.
        const qint64 f = i % counts.files;
        // Reverses BuildTree's numbering and must follow its 500 files a directory and 20 parts a
        // project: file 10,501 has d = 21 and k = 1, which is project1\part1\Data1.bin.
        const qint64 d = f / 500, k = f % 500;
        const QString name = (k % 2 ? QStringLiteral("Data%1.bin") : QStringLiteral("File%1.txt")).arg(k);
        entries.push_back(
            QStringLiteral("c:\\users\\me\\documents\\project%1\\part%2\\").arg(d / 20).arg(d % 20) + name);
        lowered.push_back(entries.back().toLower());
    }
    const auto resolveAll = [&](const char* what, const std::vector<QString>& paths) {
        // The counter runs on from pass to pass, so the difference gives the reads of this pass
        // alone.
        const quint64 reads = DirectoryReadCount();
        timer.restart();
        // Counts the paths that gave a host path; a figure below the number of lookups means that
        // some did not resolve.
        qint64 resolved = 0;
        for (const QString& p : paths)
            resolved += !HostPathOf(p).isEmpty();
        Report(what, timer.nsecsElapsed() / 1e9, resolved, "paths");
        std::printf("  directories read: %llu\n", static_cast<unsigned long long>(DirectoryReadCount() - reads));
    };
    const auto sizeAll = [&](const char* what, const std::vector<QString>& paths) {
        const quint64 reads = DirectoryReadCount();
        timer.restart();
        double total = 0;
        qint64 sized = 0;
        for (const QString& p : paths) {
            TSearchRec rec;
            // The spec is a full path without wildcards, so one FindFirst is enough and no
            // FindNext follows.
            if (FindFirst(p, faAnyFile, rec) == 0) {
                total += double(rec.Size);
                ++sized;
            }
            // Called after a miss as well as after a hit, so both outcomes end the search the same
            // way.
            FindClose(rec);
        }
        Report(what, timer.nsecsElapsed() / 1e9, sized, "files");
        std::printf("  directories read: %llu\n", static_cast<unsigned long long>(DirectoryReadCount() - reads));
    };
    resolveAll("HostPathOf, result-list paths", entries);
    resolveAll("HostPathOf, wholly lower-cased paths", lowered);
    sizeAll("FindFirst set 63 + Size, result-list paths", entries);
    sizeAll("FindFirst set 63 + Size, lower-cased paths", lowered);

    std::printf("removing the tree ...\n");
    return 0;
}
