// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/dos/SpinningMutex.h"

#include <QByteArray>

#include <sys/inotify.h>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The kernel's change notification for open directories: one inotify
// instance, and one watch per directory however many take it (the kernel
// hands out the same watch for the same directory, under whatever path or
// bind mount). A watch stands from add() until its last holder releases it,
// unless the kernel ends it itself (the directory deleted, its file system
// unmounted) and says so.
//
// Safe to call from any thread at once; no system call is made under its
// lock, so a call that hangs in a dead mount holds up no other.
//
// Changes reported between a watch's add() and the moment its holder starts
// to rely on it are not lost: every watch counts the changes reported for
// it, and a holder compares the count it was given with the count now.
class DirectoryWatches {
public:
    // What a change is about: entries of the directory, or the directory
    // itself (moved, deleted, its file system unmounted, its watch ended).
    static constexpr uint32_t EntryChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    static constexpr uint32_t SelfChanges = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

    DirectoryWatches();
    ~DirectoryWatches();
    DirectoryWatches(const DirectoryWatches&) = delete;
    DirectoryWatches& operator=(const DirectoryWatches&) = delete;

    // Whether the kernel gave an instance: without one nothing can be watched.
    bool valid() const { return fd_ >= 0; }

    struct Watch {
        int wd = -1;
        // Changes reported for it so far (with those lost in an overflow).
        quint64 changes = 0;
    };
    // Watches the open directory `fd` for changes of its entries, its
    // attributes and itself. wd -1 (errno set) when it cannot be watched,
    // also when its watch was ending just as it was taken.
    Watch add(int fd);
    // Gives one holder's share of the watch back; the watch is removed with
    // its last holder.
    void release(int wd);
    // Whether a change has been reported for the watch since `watch` was
    // taken, or the watch has ended (as far as reported).
    bool changedSince(const Watch& watch) const;

    struct Change {
        int wd;
        uint32_t mask;
        QByteArray name;
    };
    // The changes reported since the last call, without waiting. One thread
    // reads them. A queue overflow (changes lost) comes as one change of
    // wd -1 with IN_Q_OVERFLOW: then nothing watched may be trusted.
    std::vector<Change> changes();

    // Tests: how many watches are held.
    size_t held() const;

private:
    // Set at construction, closed at destruction.
    const int fd_;
    // Held for a hash look-up or two: by the workers, often under the
    // read-ahead's own lock.
    mutable SpinningMutex mutex_;
    // Guarded by mutex_: the holders of each watch.
    std::unordered_map<int, int> holders_;
    // Guarded by mutex_: the changes reported per watch, and those lost.
    std::unordered_map<int, quint64> reported_;
    quint64 lost_ = 0;
    // Guarded by mutex_: watches removed or ended by the kernel. The kernel
    // numbers watches upwards and does not give a number out again soon, so
    // a watch found here was live when add() took it and is gone now.
    std::unordered_set<int> ended_;
};
