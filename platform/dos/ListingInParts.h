// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/dos/DirectoryListing.h"

#include <condition_variable>
#include <memory>
#include <mutex>

// A directory of many thousand entries is handed out in parts: the walk goes
// through the first part while a reader thread reads on, so that reading and
// matching overlap instead of the walk waiting for the whole directory.
//
// Each part but the last ends in the rest of the directory (its `rest`):
// the part after it, which the reader may still be reading. The parts stay
// as read; a listing in parts serves enumerations, never a look-up of names.

class ListingRest {
public:
    // The part after the one this ends: waited for in wait turns (WaitTurn.h).
    // nullptr at the directory's end, when the read failed (errno set) or
    // when the wait was given up (errno EINTR).
    std::shared_ptr<const DirectoryListing> next();

    // The reader's side: the part that follows, or the end (0) or an error.
    void give(std::shared_ptr<const DirectoryListing> part);
    void end(int error);

private:
    void settle(std::shared_ptr<const DirectoryListing> part, int error);

    std::mutex mutex_;
    std::condition_variable arrived_;
    // Guarded by mutex_; set once, by the reader.
    bool done_ = false;
    int error_ = 0;
    std::shared_ptr<const DirectoryListing> next_;
};

// Reads a directory as ReadListing does, but a large one only up to its first
// part: the rest is read on by a thread of its own, which holds the
// directory's read (DirectoryHandle::reading) until the end, and stops early
// once no one holds a part that leads to what it reads. nullptr with errno
// set when the directory cannot be read.
std::shared_ptr<const DirectoryListing> ReadListingInParts(const SharedDirectory& directory);

// Tests: parts of at least `entries` entries, read in blocks of at most
// `blockBytes` (0, 0: the usual sizes), so that a small directory comes in
// many parts.
void SetListingPartSize(size_t entries, size_t blockBytes);
