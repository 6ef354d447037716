#include "platform/dos/StoredAttributes.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

namespace {
constexpr const char* DosAttribName = "user.DOSATTRIB";

quint32 Little32(const uchar* p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }
quint16 Little16(const uchar* p) { return quint16(p[0] | p[1] << 8); }
}

int ParseDosAttrib(const QByteArray& value)
{
    // The record starts with the attributes as "0x.." text, NUL-terminated
    // (empty in the newest versions).
    const qsizetype nul = value.indexOf('\0');
    const QByteArray hex = nul < 0 ? value : value.left(nul);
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

int StoredAttributesOf(const QByteArray& hostPath, bool fat, bool follow)
{
    if (fat) {
        const int fd = ::open(hostPath.constData(),
                              O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
        if (fd < 0)
            return -1;
        quint32 bits = 0;
        const int r = ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &bits);
        ::close(fd);
        return r == 0 ? int(bits & 0xFF) : -1;
    }
    char buffer[256];
    const ssize_t n = follow ? ::getxattr(hostPath.constData(), DosAttribName, buffer, sizeof buffer)
                             : ::lgetxattr(hostPath.constData(), DosAttribName, buffer, sizeof buffer);
    if (n <= 0)
        return -1;
    return ParseDosAttrib(QByteArray(buffer, n));
}

bool KeepsStoredAttributes(const QByteArray& directory, bool fat)
{
    if (fat)
        return true;
    return ::getxattr(directory.constData(), DosAttribName, nullptr, 0) >= 0;
}

bool IsFatFileSystem(long fsType) { return fsType == MSDOS_SUPER_MAGIC; }
