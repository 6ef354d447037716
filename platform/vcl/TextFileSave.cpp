#include "platform/vcl/TextFileSave.h"

#include "platform/vcl/AnsiCodec.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/TextFileHost.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TCreateFailed {};

// The file a name stands for: the target of a link where it has one.
QByteArray ResolvedTarget(const QByteArray& host)
{
    struct stat st;
    if (::lstat(host.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return host;
    char* real = ::realpath(host.constData(), nullptr);
    if (!real)
        return host; // a dangling link is replaced by the new file
    const QByteArray target(real);
    std::free(real);
    return target;
}

// Creates a fresh file beside target, named so that it cannot be taken for
// the target itself; 0666 lets the umask and the directory's default rights
// decide a new file's permissions.
int CreateSibling(const QByteArray& target, QByteArray& siblingName)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray directory = target.left(slash + 1);
    const QByteArray base = target.mid(slash + 1).left(64);
    for (int attempt = 0; attempt < 32; ++attempt) {
        const quint64 tag = QRandomGenerator::system()->generate64();
        siblingName = directory + '.' + base + '.' + QByteArray::number(tag, 36) + '~';
        const int fd = ::open(siblingName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool WriteAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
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
void SyncDirectoryOf(const QByteArray& target)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray directory = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    const int fd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void Save(const QByteArray& host, const QByteArray& bytes)
{
    const QByteArray target = ResolvedTarget(host);
    struct stat old;
    bool exists = false;
    if (::stat(target.constData(), &old) == 0) {
        // Only a regular file we may write is replaced: a read-only file is
        // refused, as creating over it in place would be.
        if (!S_ISREG(old.st_mode) || ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
            throw TCreateFailed();
        exists = true;
    } else if (errno != ENOENT) {
        throw TCreateFailed();
    }

    QByteArray siblingName;
    TTextFileHandle sibling(CreateSibling(target, siblingName));
    if (!sibling.IsOpen())
        throw TCreateFailed();
    bool written = true;
    if (exists) {
        // The owner may stay another user's only where we are allowed to
        // give it; the permission bits are ours to set in any case.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            [[maybe_unused]] const int chowned = ::fchown(sibling.Fd(), old.st_uid, old.st_gid);
        }
        written = ::fchmod(sibling.Fd(), old.st_mode & 07777) == 0;
    }
    written = written && WriteAll(sibling.Fd(), bytes) && ::fsync(sibling.Fd()) == 0;
    written = sibling.Close() && written;
    if (!written || ::rename(siblingName.constData(), target.constData()) != 0) {
        ::unlink(siblingName.constData());
        throw TCreateFailed();
    }
    SyncDirectoryOf(target);
}

} // namespace

void SaveText(const QString& fileName, const QString& text)
{
    const QByteArray host = TextFileHostName(fileName);
    try {
        if (host.isEmpty())
            throw TCreateFailed();
        Save(host, StringToAnsi(text));
    } catch (const TCreateFailed&) {
        throw Exception(QStringLiteral("Kann Datei %1 nicht erstellen").arg(fileName));
    }
}
