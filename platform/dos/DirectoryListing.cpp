// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/DirectoryListing.h"

#include "platform/dos/HostName.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {
// Counted on the walk's thread and on the read-ahead workers.
std::atomic<quint64> directoryReads{0};

// Most directories fit in one block; a large one costs one call per block.
constexpr size_t BlockBytes = 256 * 1024;
}

DirectoryHandle::~DirectoryHandle()
{
    if (fd_ >= 0)
        ::close(fd_);
}

SharedDirectory OpenDirectoryAt(int parentFd, const char* name, bool follow)
{
    // O_DIRECTORY makes the open fail for anything but a directory, so an entry of unknown type
    // can simply be tried. O_CLOEXEC keeps the descriptor out of programs the process executes.
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return nullptr;
    return std::make_shared<DirectoryHandle>(fd);
}

std::shared_ptr<DirectoryListing> ReadListing(DirectoryHandle& directory)
{
    auto listing = std::make_shared<DirectoryListing>();
    return ReadDirectory(directory, *listing) ? listing : nullptr;
}

bool ReadDirectory(DirectoryHandle& directory, DirectoryListing& listing)
{
    // Drops the look-up tables of an earlier read too; they are built once and would go on
    // answering for the old entries.
    listing = DirectoryListing();
    directory.reading.acquire();
    const bool ok = BeginRead(directory) && ReadToEnd(directory, listing);
    // Saved across the release, so the caller sees why the read failed.
    const int error = errno;
    directory.reading.release();
    errno = error;
    return ok;
}

bool BeginRead(DirectoryHandle& directory)
{
    ++directoryReads;
    // A descriptor not read from yet already stands at the beginning, which spares the first read
    // this call.
    if (directory.readBefore && ::lseek(directory.fd(), 0, SEEK_SET) < 0)
        return false;
    // Set before any block is read, so that a read failing midway also makes the next one rewind.
    directory.readBefore = true;
    return true;
}

bool ReadToEnd(DirectoryHandle& directory, DirectoryListing& listing, size_t bytes)
{
    ssize_t n;
    do
        n = ReadBlock(directory, listing, bytes);
    while (n > 0);
    // After a failure the entries of the blocks already read stay in `listing`.
    return n == 0;
}

ssize_t ReadBlock(DirectoryHandle& directory, DirectoryListing& listing, size_t bytes)
{
    // One buffer per thread: workers read different directories at the same time.
    thread_local std::unique_ptr<char[]> block(new char[BlockBytes]);
    bytes = bytes == 0 ? BlockBytes : std::min(bytes, BlockBytes);
    ssize_t n;
    do
        n = ::getdents64(directory.fd(), block.get(), bytes);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return n;
    // Most directories fit in the first block: room for it at once. A
    // record is larger than its name and NUL, and at least 24 bytes.
    if (listing.entries.empty()) {
        // With n = 2400 this reserves 2400 bytes of names and 100 entries.
        listing.names.reserve(n);
        listing.entries.reserve(size_t(n) / 24);
    }
    for (ssize_t at = 0; at < n;) {
        const auto* d = reinterpret_cast<const dirent64*>(block.get() + at);
        at += d->d_reclen;
        const size_t length = std::strlen(d->d_name);
        // The offset is taken before the name is appended: ".", ".." and "AB" get offsets 0, 2 and
        // 5.
        listing.entries.push_back({quint32(listing.names.size()), quint16(length), d->d_type});
        listing.names.append(d->d_name, qsizetype(length) + 1);
    }
    return n;
}

const DirectoryListing::Entry* DirectoryListing::find(const QByteArray& hostName) const
{
    // Built at the first look-up. The keys point into `names` without copying, so the listing must
    // not change afterwards.
    if (exact_.isEmpty() && !entries.empty()) {
        exact_.reserve(qsizetype(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i)
            exact_.insert(QByteArray::fromRawData(name(entries[i]), entries[i].length), qsizetype(i));
    }
    const auto it = exact_.constFind(hostName);
    return it == exact_.constEnd() ? nullptr : &entries[size_t(*it)];
}

QByteArray DirectoryListing::equalIgnoringCase(QStringView dosName) const
{
    if (folded_.isEmpty() && !entries.empty()) {
        for (const Entry& e : entries) {
            const char* n = name(e);
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            const QByteArray host(n, e.length);
            const QString key = DosNameOf(host).toCaseFolded();
            auto it = folded_.find(key);
            // Of "Readme" and "README" under one key, "README" wins in whatever order the host
            // lists them, as "E" (0x45) sorts before "e" (0x65).
            if (it == folded_.end())
                folded_.insert(key, host);
            else if (host < *it)
                *it = host;
        }
    }
    return folded_.value(dosName.toString().toCaseFolded());
}

// Counts reads begun, including those that then fail.
quint64 DirectoryReadCount() { return directoryReads; }
