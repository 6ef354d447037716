// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/StoredAttributes.h"

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>


namespace {
// Fetches a file's DOS attribute byte, or -1 when none can be had. On FAT the driver is asked by
// ioctl, which needs an open file, so the entry variant opens it and goes through
// StoredAttributesOfOpen(). Elsewhere both variants read an extended attribute and leave its
// decoding to ParseDosAttrib().
constexpr const char* DosAttribName = "user.DOSATTRIB";

// Put together byte by byte, so that neither the host's byte order nor the alignment of `p`
// matters.
quint32 Little32(const uchar* p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }
quint16 Little16(const uchar* p) { return quint16(p[0] | p[1] << 8); }
}

int ParseDosAttrib(const QByteArray& value)
{
    // The record starts with the attributes as "0x.." text, NUL-terminated
    // (empty in the newest versions).
    const qsizetype nul = value.indexOf('\0');
    const QByteArray hex = nul < 0 ? value : value.left(nul);
    // "0x20" gives 0x20 at once; text whose digits do not parse falls through to the binary
    // record.
    if (hex.startsWith("0x") || hex.startsWith("0X")) {
        bool ok = false;
        const uint bits = hex.mid(2).toUInt(&ok, 16);
        if (ok)
            return int(bits & 0xFF);
    }
    if (nul < 0)
        return -1;
    // Then, aligned to 2, the version twice (field and union level), and,
    // aligned to 4, the version's record.
    const auto* data = reinterpret_cast<const uchar*>(value.constData());
    // With empty text the NUL is at 0: `at` goes from 1 to 2, the versions fill 2 to 5, and the
    // record starts at 8 after padding from 6.
    qsizetype at = nul + 1;
    at += at % 2;
    if (at + 4 > value.size())
        return -1;
    const quint16 version = Little16(data + at);
    at += 4;
    at += (4 - at % 4) % 4;
    if (version == 1) {
        if (at + 4 > value.size())
            return -1;
        return int(Little32(data + at) & 0xFF);
    }
    if (version >= 2 && version <= 5) {
        if (at + 8 > value.size())
            return -1;
        const quint32 valid = Little32(data + at);
        // Version 2 holds flags there, not validity bits.
        if (version != 2 && !(valid & 1))
            return -1;
        return int(Little32(data + at + 4) & 0xFF);
    }
    return -1;
}

int StoredAttributesOfOpen(int fd, bool fat)
{
    if (fat) {
        quint32 bits = 0;
        return ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &bits) == 0 ? int(bits & 0xFF) : -1;
    }
    // A value larger than the buffer makes the call fail, which counts as no attributes.
    char buffer[256];
    const ssize_t n = ::fgetxattr(fd, DosAttribName, buffer, sizeof buffer);
    return n > 0 ? ParseDosAttrib(QByteArray(buffer, n)) : -1;
}

int StoredAttributesOfEntry(int directoryFd, const QByteArray& directory, const QByteArray& name, bool fat,
                            bool follow)
{
    if (fat) {
        // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; O_NOFOLLOW makes it
        // fail on a symbolic link.
        const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
        const int fd = directoryFd >= 0 ? ::openat(directoryFd, name.constData(), flags)
                                        : ::open((directory + '/' + name).constData(), flags);
        if (fd < 0)
            return -1;
        const int bits = StoredAttributesOfOpen(fd, true);
        ::close(fd);
        return bits;
    }
    // Reading a file's extended attribute needs no permission to open it:
    // by path, then.
    const QByteArray path = directory.endsWith('/') ? directory + name : directory + '/' + name;
    char buffer[256];
    const ssize_t n = follow ? ::getxattr(path.constData(), DosAttribName, buffer, sizeof buffer)
                             : ::lgetxattr(path.constData(), DosAttribName, buffer, sizeof buffer);
    return n > 0 ? ParseDosAttrib(QByteArray(buffer, n)) : -1;
}
