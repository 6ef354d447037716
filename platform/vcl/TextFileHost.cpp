// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/TextFileHost.h"

#include "platform/dos/HostPath.h"
#include "platform/vcl/TextFilePlace.h"

#include "platform/rtl/Exception.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QByteArray TextFileHostName(const QString& fileName)
{
    // A NUL would cut the name short and name another file.
    if (fileName.contains(QChar(0)))
        return QByteArray();
    // The DOS name resolves as the file system of the old system did: an
    // existing file is found whatever the case of its name.
    return HostPathOf(fileName);
}

TextFileHandle::~TextFileHandle() { close(); }

TextFileHandle& TextFileHandle::operator=(TextFileHandle&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool TextFileHandle::close()
{
    if (fd_ < 0)
        return true;
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 || errno == EINTR;
}

int OpenTextFileForReading(const QString& fileName)
{
    const QByteArray host = TextFileHostName(fileName);
    TextFilePlace place;
    int fd = -1;
    if (!host.isEmpty() && FindTextFilePlace(host, place)) {
        // Non-blocking so that a fifo of that name cannot hang the program;
        // it is refused below like every other non-file.
        fd = ::openat(place.folder.fd(), place.name.constData(),
                      O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
        struct stat st;
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        throw Exception(QStringLiteral("Kann Datei %1 nicht öffnen").arg(fileName));
    return fd;
}

qsizetype ReadTextFile(int fd, char* buffer, qsizetype size, const QString& fileName)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Exception(QStringLiteral("Kann Datei %1 nicht lesen").arg(fileName));
        if (n == 0)
            break;
        done += n;
    }
    return done;
}
