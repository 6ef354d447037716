// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/dos/DirectoryListing.h"

#include <QByteArray>
#include <QSet>

#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

// Reads, on worker threads, the directories that a depth-first, pre-order
// walk will enter next, while the walk works in the ones it has: on a cold
// disk many reads are then in flight instead of one after another; from the
// page cache, the reading is taken off the walk.
//
// The walk reports each directory it enters and the listing it uses there
// (list()); the subdirectories in that listing are read ahead in the order
// the walk takes them, each one's own subdirectories before its later
// siblings.
//
// A listing read ahead (with the directory opened for it and the attributes
// Samba keeps for it) is handed out only while it still says what a read
// now would say: every change of a directory's entries or attributes, and
// every change of what its name refers to in its parent, drops what was
// read of it (the kernel's change notification, which time stamps cannot
// replace). So a change made before the walk reaches a directory, the
// program's own writes included, is seen as without read-ahead. Network file
// systems and FUSE are not read ahead: the kernel does not hear of changes
// made on the server or behind the daemon.
//
// Bounded: at most Limits::directories listings are held or being read (each
// holds a descriptor), and reading stops while those held take
// Limits::bytes or more. Directories the walk passes without entering are
// let go as it passes them.
//
// Every wait of the walk for a worker takes wait turns (WaitTurn.h) and
// gives up when told to: the call then fails with errno EINTR. The
// destructor stops the workers; those in the middle of a read that hangs
// are left to finish on their own later, and free what they hold then.
class DirectoryReadAhead {
public:
    struct Limits {
        int workers;
        size_t directories;
        size_t bytes;
    };
    // The limits of a search run's walk, from the cores and from the
    // descriptors the process may hold now (see the definition).
    static Limits walkLimits();

    explicit DirectoryReadAhead(Limits limits);
    ~DirectoryReadAhead();
    DirectoryReadAhead(const DirectoryReadAhead&) = delete;
    DirectoryReadAhead& operator=(const DirectoryReadAhead&) = delete;

    // The listing the walk goes by in the directory at `host`, open as
    // `directory`: read ahead, or read now on the calling thread; the
    // subdirectories except those in `skip` come next. nullptr with errno
    // set when it cannot be read, EINTR when the wait for a worker reading
    // it was given up.
    std::shared_ptr<const DirectoryListing> list(const QByteArray& host, const SharedDirectory& directory,
                                                 const QSet<QByteArray>& skip);

    // The directory at `host` as a worker opened it, and the attributes
    // Samba keeps for it in its extended attributes (-1: none), while what
    // was read of it still holds. No directory when there is none, and the
    // caller opens it itself; none and `givenUp` (errno EINTR) when the wait
    // for a worker opening it was given up. The walk opens a subdirectory
    // just before it enters it: one descriptor serves both.
    struct Opened {
        SharedDirectory directory;
        int stored = -1;
        bool givenUp = false;
    };
    Opened opened(const QByteArray& host);

    // Lets go of the descriptors held for directories read ahead and holds
    // fewer from now on: the caller ran short of descriptors. Their listings
    // stay; the walk opens those directories itself.
    void releaseDescriptors();

    // Closes directories the caller is done with on a worker: closing one
    // costs the walk as much as reading a small one from the page cache.
    // Let go of at once, on the calling thread, when descriptors run short.
    void closeLater(std::vector<SharedDirectory> handles);

    // The name of the workers' threads.
    static constexpr const char* WorkerName = "read-ahead";

    // Tests: waits until the workers have read everything the window admits.
    void waitUntilIdle();
    // Tests: how many listings are held, ready and not yet taken; their
    // size; how many of them hold a descriptor.
    size_t heldListings();
    size_t heldBytes();
    size_t heldDescriptors();

private:
    struct Node;
    using NodePtr = std::shared_ptr<Node>;
    struct InWalkOrder;
    struct Shared;
    // Shared with the workers, which may outlive this object.
    std::shared_ptr<Shared> shared_;
    // Owned by the thread that made this object.
    std::vector<std::thread> workers_;
};
