// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FatVolume.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Builds a FAT image, mounts it with external tools and unmounts it again when the object goes.
// The constructor goes from check to check and stops at the first failure, leaving its reason in
// problem_; an empty problem_ therefore means mounted. The destructor relies on that to decide
// whether there is anything to undo. Both judge the mount by mountedAt() and not only by a tool's
// exit status.
extern char** environ;

namespace {

// The tool's path, also from the system folders an ordinary PATH lacks.
QByteArray tool(const char* name)
{
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!found.isEmpty())
        return QFile::encodeName(found);
    // Still empty when neither search finds the tool, which callers test for.
    return QFile::encodeName(QStandardPaths::findExecutable(QString::fromLatin1(name),
                                                            {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}));
}

// Runs a tool without a shell, its output discarded; its exit status or -1.
int run(const QList<QByteArray>& argv)
{
    std::vector<char*> args;
    // The pointers lead into the caller's byte arrays, which outlive the spawn; the null entry
    // ends the list.
    for (const QByteArray& arg : argv)
        args.push_back(const_cast<char*>(arg.constData()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int err = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0)
        return -1;
    int status = 0;
    // A signal handler can interrupt the wait, which is then repeated so that the child is reaped.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A tool ended by a signal has no exit status and counts as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The root of a mounted file system has another device number than the folder above it; a plain
// folder shares its parent's. A failed stat counts as not mounted.
bool mountedAt(const QByteArray& folder)
{
    struct stat inside, above;
    return ::stat(folder.constData(), &inside) == 0 && ::stat((folder + "/..").constData(), &above) == 0
        && inside.st_dev != above.st_dev;
}

} // namespace

FatVolume::FatVolume(const QByteArray& image, const QByteArray& mountPoint) : mountPoint_(mountPoint)
{
    // Only a probe: opening the device shows whether this process may use FUSE, before any file is
    // made.
    const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) {
        problem_ = QStringLiteral("FUSE cannot be used here (/dev/fuse: %1)").arg(QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    ::close(fuse);
    const QByteArray mkfs = tool("mkfs.vfat");
    const QByteArray fusefat = tool("fusefat");
    if (mkfs.isEmpty() || fusefat.isEmpty()) {
        problem_ = QStringLiteral("mkfs.vfat and fusefat are needed (Debian packages dosfstools and fusefat)");
        return;
    }
    // mkfs.vfat takes the size of the volume from the file, so the file is first extended to 8 MiB
    // (8388608 bytes).
    QFile file(QFile::decodeName(image));
    if (!file.open(QIODevice::WriteOnly) || !file.resize(8 * 1024 * 1024)) {
        problem_ = QStringLiteral("cannot make the image file");
        return;
    }
    file.close();
    if (run({mkfs, "-n", "QXSTICK", image}) != 0) {
        problem_ = QStringLiteral("mkfs.vfat failed");
        return;
    }
    QDir().mkpath(QFile::decodeName(mountPoint));
    if (run({fusefat, "-o", "rw+", image, mountPoint}) != 0 || !mountedAt(mountPoint))
        problem_ = QStringLiteral("fusefat could not mount the image (FUSE mounts not allowed here?)");
}

FatVolume::~FatVolume()
{
    // After a failed set-up, or once something else has unmounted the folder, there is nothing to
    // undo.
    if (!problem_.isEmpty() || !mountedAt(mountPoint_))
        return;
    // Lazily when something still holds it, so that no mount outlives the test.
    const QByteArray fusermount = tool("fusermount");
    // Each step runs only if the one before failed: a plain unmount, a lazy one, then umount's
    // lazy one.
    if (fusermount.isEmpty() || run({fusermount, "-u", mountPoint_}) != 0)
        if (fusermount.isEmpty() || run({fusermount, "-u", "-z", mountPoint_}) != 0)
            run({tool("umount"), "-l", mountPoint_});
    // Waits until the mount is gone from the folder, at most 200 times 10 ms, about 2 seconds.
    for (int i = 0; i < 200 && mountedAt(mountPoint_); ++i)
        QThread::msleep(10);
}
