// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <semaphore>
#include <vector>

#include <sys/types.h>

class ListingRest;

// An open host directory. Shared by whoever works relative to it (an
// enumeration, the look-ups of one operation) and closed with its last user.
class DirectoryHandle {
public:
    explicit DirectoryHandle(int fd) : fd_(fd) {}
    ~DirectoryHandle();
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;
    int fd() const { return fd_; }
    // One read at a time, since a read's position is the descriptor's. A
    // semaphore: a large directory's reader thread lets go of what the
    // thread that began the read took (ListingInParts.h).
    std::binary_semaphore reading{1};
    // Whether it has been read from: a new read starts at the beginning.
    // Guarded by `reading`.
    bool readBefore = false;

private:
    int fd_;
};
using SharedDirectory = std::shared_ptr<DirectoryHandle>;

// Opens a directory relative to another (AT_FDCWD: a path of its own) without
// following a link at the end unless `follow`; nullptr with errno set.
SharedDirectory OpenDirectoryAt(int parentFd, const char* name, bool follow);

// Every entry of a directory read to its end, in the host's order: the names
// one after another, each followed by NUL, and each entry's type as the
// directory reports it (DT_DIR, DT_REG, DT_LNK, ... or DT_UNKNOWN).
struct DirectoryListing {
    struct Entry {
        quint32 offset;
        quint16 length;
        unsigned char type;
    };
    QByteArray names;
    std::vector<Entry> entries;
    // The entries after these, where a large directory is handed out in
    // parts (ListingInParts.h); nullptr where these are all.
    std::shared_ptr<ListingRest> rest;

    const char* name(const Entry& e) const { return names.constData() + e.offset; }
    // The entry of exactly this host name, nullptr when there is none.
    const Entry* find(const QByteArray& hostName) const;
    // The host name equal to a DOS name ignoring case: the first such in
    // byte order; empty when there is none.
    QByteArray equalIgnoringCase(QStringView dosName) const;

private:
    mutable QHash<QByteArray, qsizetype> exact_;
    mutable QHash<QString, QByteArray> folded_;
};

// Reads the whole directory by its descriptor, in large blocks, "." and ".."
// included. False (errno set) when it cannot be read.
bool ReadDirectory(DirectoryHandle& directory, DirectoryListing& listing);
// The same into a listing of its own; nullptr with errno set.
std::shared_ptr<DirectoryListing> ReadListing(DirectoryHandle& directory);

// The steps of a read, for a reader that hands out parts: the start (the
// caller holds `reading`; counted as one read; false with errno set when the
// descriptor cannot go back to the beginning), then one block after another
// appended to `listing`: the bytes read, 0 at the end, -1 with errno set.
// A block takes at most `bytes` (0: the usual large block). ReadToEnd reads
// the blocks left: false with errno set when one fails.
bool BeginRead(DirectoryHandle& directory);
ssize_t ReadBlock(DirectoryHandle& directory, DirectoryListing& listing, size_t bytes = 0);
bool ReadToEnd(DirectoryHandle& directory, DirectoryListing& listing, size_t bytes = 0);

// How many directories the DOS services have read (look-ups and searches),
// so that tests and benchmarks can see what was remembered.
quint64 DirectoryReadCount();
