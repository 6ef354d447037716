// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/Mounts.h"

#include "platform/rtl/FileName.h"

#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
// Reads the process's mount table and answers questions about it. CurrentMounts() keeps the
// descriptor, the parsed entries and a generation count in one static MountState, and passes the
// text through ReadAll() and ParseMountInfo() on the first call and after a change.
// MountTableGeneration() goes through it first, so that its count covers a change just reported.
// MountOf() and IsPseudoFileSystem() work on their arguments alone.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// `read` turns true even when the open failed: the open is then not tried again, and the fallback
// entries stay.
struct MountState {
    int fd = -1;
    bool read = false;
    quint64 generation = 0;
    std::vector<MountEntry> mounts;
};

MountState& State()
{
    static MountState state;
    return state;
}

QByteArray ReadAll(int fd)
{
    QByteArray text;
    // The descriptor stays open between readings; without the rewind the next one would start
    // where the last ended.
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, n);
    }
    return text;
}

// Without a readable mount table the two kernel views every Linux system has
// still must not be entered.
std::vector<MountEntry> FallbackMounts()
{
    std::vector<MountEntry> mounts;
    mounts.push_back({"/", "unknown", "", 0, 0});
    mounts.push_back({"/proc", "proc", "proc", 0, 0});
    mounts.push_back({"/sys", "sysfs", "sysfs", 0, 0});
    return mounts;
}
}

QByteArray DecodeMountEscapes(const QByteArray& text)
{
    if (!text.contains('\\'))
        return text;
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The first digit stops at 3 because \377 is 255, the largest byte. \040 gives 0 * 64 + 4
        // * 8 + 0 = 32, a blank.
        if (c == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3' && text[i + 2] >= '0'
            && text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7') {
            out += char((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else if (c == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && HexValue(text[i + 2]) >= 0
                   && HexValue(text[i + 3]) >= 0) {
            out += char(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
            i += 3;
        } else {
            // A backslash that starts no complete escape is kept as it stands.
            out += c;
        }
    }
    return out;
}

std::vector<MountEntry> ParseMountInfo(const QByteArray& text)
{
    std::vector<MountEntry> mounts;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // id parent major:minor root mountpoint options [optional...] - type source super
        if (fields.size() < 10)
            continue;
        qsizetype dash = -1;
        // The optional fields start at index 6 and vary in number, so the dash has to be searched
        // for: with one of them it is at 7, the type at 8 and the source at 9.
        for (qsizetype i = 6; i < fields.size(); ++i) {
            if (fields[i] == "-") {
                dash = i;
                break;
            }
        }
        if (dash < 0 || dash + 2 >= fields.size())
            continue;
        MountEntry entry;
        const QList<QByteArray> device = fields[2].split(':');
        if (device.size() == 2) {
            entry.deviceMajor = device[0].toUInt();
            entry.deviceMinor = device[1].toUInt();
        }
        // Decoded only after the split: a blank in a mount point, decoded earlier, would break the
        // line into the wrong fields.
        entry.mountPoint = DecodeMountEscapes(fields[4]);
        entry.fsType = DecodeMountEscapes(fields[dash + 1]);
        entry.source = DecodeMountEscapes(fields[dash + 2]);
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

const std::vector<MountEntry>& CurrentMounts()
{
    MountState& s = State();
    if (s.fd < 0 && !s.read)
        s.fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    bool reread = !s.read;
    if (s.fd >= 0 && s.read) {
        // The kernel flags a changed mount table as an exceptional condition.
        pollfd p{s.fd, POLLPRI, 0};
        // A timeout of 0 makes this a mere question that never waits.
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR)))
            reread = true;
    }
    if (reread) {
        s.mounts = s.fd >= 0 ? ParseMountInfo(ReadAll(s.fd)) : std::vector<MountEntry>();
        // Empty after a failed open or read, or when no line could be used: callers get at least
        // the fallback entries.
        if (s.mounts.empty())
            s.mounts = FallbackMounts();
        s.read = true;
        // Raised on every reading, the first included, even if the entries came out the same.
        ++s.generation;
    }
    return s.mounts;
}

quint64 MountTableGeneration()
{
    CurrentMounts();
    return State().generation;
}

bool IsPseudoFileSystem(const QByteArray& fsType)
{
    static const QSet<QByteArray> pseudo = {
        "proc",     "sysfs",      "devtmpfs", "devpts",   "cgroup",     "cgroup2",   "debugfs",
        "tracefs",  "securityfs", "pstore",   "bpf",      "configfs",   "fusectl",   "mqueue",
        "hugetlbfs", "efivarfs",  "binfmt_misc", "autofs", "rpc_pipefs", "nsfs",     "selinuxfs",
        "smackfs",  "apparmorfs", "nfsd",     "usbfs",    "devfs",      "sockfs",    "pipefs",
    };
    return pseudo.contains(fsType);
}

// The result points into `mounts` and is good only as long as that vector is unchanged; for the
// one from CurrentMounts() that means until its next re-read.
const MountEntry* MountOf(const std::vector<MountEntry>& mounts, const QByteArray& hostPath)
{
    const MountEntry* best = nullptr;
    for (const MountEntry& m : mounts) {
        // Later entries lie on top of earlier ones at the same point.
        if (IsAtOrBelow(hostPath, m.mountPoint) && (!best || m.mountPoint.size() >= best->mountPoint.size()))
            best = &m;
    }
    return best;
}
