// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/TextFileSave.h"

#include "platform/rtl/AnsiCodec.h"
#include "platform/rtl/Exception.h"
#include "platform/vcl/TextFileHost.h"
#include "platform/vcl/TextFilePlace.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct CreateFailed {};

// Creates a fresh file beside the target, named so that it cannot be taken
// for the target itself; 0666 lets the umask and the folder's default
// rights decide a new file's permissions.
int CreateSibling(const TextFilePlace& target, QByteArray& siblingName)
{
    const QByteArray base = target.name.left(64);
    for (int attempt = 0; attempt < 32; ++attempt) {
        const quint64 tag = QRandomGenerator::system()->generate64();
        siblingName = '.' + base + '.' + QByteArray::number(tag, 36) + '~';
        const int fd = ::openat(target.folder.fd(), siblingName.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool WriteAllAt(int fd, const QByteArray& bytes, off_t at = -1)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const char* from = bytes.constData() + done;
        const size_t left = size_t(bytes.size() - done);
        const ssize_t n = at < 0 ? ::write(fd, from, left) : ::pwrite(fd, from, left, at + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Makes the rename itself survive a crash; a failure here no longer
// endangers either version of the file.
void SyncFolder(const TextFilePlace& target)
{
    const TextFileHandle folder(::openat(target.folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.isOpen())
        ::fsync(folder.fd());
}

// The new text in a fresh file beside the target, which then takes the
// target's place: the old file stays whole until the new one is complete.
// False, with nothing changed, where the folder does not allow it or the
// old file's owner and permissions could not be kept.
bool ReplaceBeside(const TextFilePlace& target, const QByteArray& bytes, const struct stat* old)
{
    const int folder = target.folder.fd();
    QByteArray siblingName;
    TextFileHandle sibling(CreateSibling(target, siblingName));
    if (!sibling.isOpen())
        return false;
    const auto discard = [&] {
        sibling.close();
        ::unlinkat(folder, siblingName.constData(), 0);
    };
    if (old) {
        const bool ownerKept = (old->st_uid == ::geteuid() && old->st_gid == ::getegid())
            || ::fchown(sibling.fd(), old->st_uid, old->st_gid) == 0;
        if (!ownerKept || ::fchmod(sibling.fd(), old->st_mode & 07777) != 0) {
            discard();
            return false;
        }
    }
    if (!WriteAllAt(sibling.fd(), bytes) || ::fsync(sibling.fd()) != 0) {
        discard();
        throw CreateFailed();
    }
    if (!sibling.close()) {
        ::unlinkat(folder, siblingName.constData(), 0);
        throw CreateFailed();
    }
    if (::renameat(folder, siblingName.constData(), folder, target.name.constData()) != 0) {
        ::unlinkat(folder, siblingName.constData(), 0);
        return false;
    }
    SyncFolder(target);
    return true;
}

// Where only the file itself may be written: the new text over the old one
// in place. The old bytes are kept in memory and put back when the write
// fails or stops short, so that a full disk does not cost the old list.
void WriteInPlace(const TextFilePlace& target, const QByteArray& bytes)
{
    TextFileHandle file(::openat(target.folder.fd(), target.name.constData(),
                                 O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    struct stat st;
    if (!file.isOpen() || ::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode))
        throw CreateFailed();
    QByteArray old(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < old.size()) {
        const ssize_t n = ::pread(file.fd(), old.data() + got, size_t(old.size() - got), off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw CreateFailed();
        if (n == 0)
            break;
        got += n;
    }
    old.truncate(got);
    const auto put = [&](const QByteArray& content) {
        return WriteAllAt(file.fd(), content, 0) && ::ftruncate(file.fd(), off_t(content.size())) == 0
            && ::fsync(file.fd()) == 0;
    };
    if (!put(bytes)) {
        put(old);
        throw CreateFailed();
    }
    if (!file.close())
        throw CreateFailed();
}

void Save(const QByteArray& host, const QByteArray& bytes)
{
    TextFilePlace target;
    if (!FindTextFilePlace(host, target))
        throw CreateFailed();
    struct stat old;
    const char* name = target.name.constData();
    if (::fstatat(target.folder.fd(), name, &old, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT || !ReplaceBeside(target, bytes, nullptr))
            throw CreateFailed();
        return;
    }
    // Only a regular file we may write is replaced: a read-only file is
    // refused, as creating over it in place would be.
    if (!S_ISREG(old.st_mode) || ::faccessat(target.folder.fd(), name, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        throw CreateFailed();
    if (!ReplaceBeside(target, bytes, &old))
        WriteInPlace(target, bytes);
}

} // namespace

void SaveText(const QString& fileName, const QString& text)
{
    // A write beyond the file size limit is to fail like a full disk, not
    // to end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    const QByteArray host = TextFileHostName(fileName);
    try {
        if (host.isEmpty())
            throw CreateFailed();
        Save(host, StringToAnsi(text));
    } catch (const CreateFailed&) {
        throw Exception(QStringLiteral("Kann Datei %1 nicht erstellen").arg(fileName));
    }
}
