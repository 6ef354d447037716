// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/dos/DirectoryCache.h"
#include "platform/dos/FileAttributes.h"

#include <QByteArray>

#include <sys/stat.h>

#include <memory>

namespace dos_detail {
constexpr FileAttributes HiddenSystem = faHidden | faSysFile;

// A found entry's attributes, size and time. What the entry's type in its
// directory tells is set at once; what needs its inode (read-only, size,
// time) or its stored DOS attributes is read when first asked for, relative
// to its directory while that is open, by full path afterwards.
struct FoundEntry {
    std::weak_ptr<DirectoryHandle> directory;
    QByteArray directoryHost;
    // Keeps the name's bytes when it points into a listing.
    std::shared_ptr<const DirectoryListing> listing;
    QByteArray name;
    FileSystemFacts facts;
    FileAttributes attr;
    FileAttributes known; // bits of attr that are final
    bool follow = false;   // a link to a file: the file counts
    bool isDirectory = false;
    bool statDone = false;
    // Its directory lies on a file system that may hang (HangingCall.h):
    // what is read when asked for is read on a thread of its own.
    bool mayHang = false;
    bool statOk = false;
    struct stat st {};

    // Clears what describes the entry; where it lies stays for the next
    // entry of the same directory.
    void reset();
    void takeStat(const struct stat& s);
    const struct stat* inode();
    FileAttributes bits(FileAttributes mask);
    // Adds the stored hidden and system bits (-1: none stored).
    void takeStored(int stored);
    void readStored();
};

// Sets the bits the entry's type gives: directory, archive for a regular
// file, system for special files, links to directories and dangling links.
// For a link or an unknown type the inode is read here, relative to the
// open directory, as the directory bit depends on it.
void Classify(FoundEntry& e, unsigned char type, int directoryFd);
// The same from an lstat already made.
void ClassifyStat(FoundEntry& e, const struct stat& st, int directoryFd);

// Whether an entry with these bits belongs to the attribute set: every one
// of its hidden, system and directory bits is in the set.
inline bool Included(FileAttributes bits, FileAttributes set)
{
    return !(bits & (faHidden | faSysFile | faDirectory) & ~set);
}
}
