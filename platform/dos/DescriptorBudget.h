// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/dos/DirectoryListing.h"

#include <sys/resource.h>

#include <cstddef>
#include <functional>

// Descriptors are a budget taken from RLIMIT_NOFILE. Whatever the limit, a
// walk lists every directory, as find does: what the DOS services keep open
// for later work (the operation's cache, the directories of enumerations
// that a nested level has interrupted) is let go when the budget runs out,
// and opened again by its path when it is needed once more.
//
// Everything here belongs to the thread that runs the DOS services' calls
// (the GUI thread); the read-ahead's workers keep their own budget.

// The limit is taken once and kept: at start-up, after it is raised, and
// whenever the process sets it through SetDescriptorLimit. An open that
// comes near the limit kept, or runs out, takes it again before it lets go,
// so that a limit changed from outside (prlimit) is noticed where it counts.

// A walk's read-ahead holds a descriptor per directory it has read ahead,
// this many at most, and leaves ReservedDescriptors beside them to the walk
// (one per level it is in) and to the rest of the program.
constexpr size_t MostReadAheadDescriptors = 1024;
constexpr size_t ReservedDescriptors = 128;

// Raises the soft limit to the hard one, and grows the process's table of
// descriptors at once to what a search run holds at most. Called at
// start-up before any thread starts: the kernel grows the table of a process
// with threads only after a grace period of all processors (milliseconds),
// and every open of every thread waits meanwhile, each time it doubles.
void RaiseDescriptorLimit();
// Sets the soft and the hard limit, as "ulimit -n" does; false with errno
// when the system refuses.
bool SetDescriptorLimit(rlim_t soft, rlim_t hard);
// The soft limit kept; safe to call from any thread.
size_t DescriptorLimit();

// Something that keeps descriptors open only to save opening them again has
// one of these as a member: its `letGo` lets go of them whenever the budget
// runs out.
class DescriptorHolder {
public:
    explicit DescriptorHolder(std::function<void()> letGo);
    ~DescriptorHolder();
    DescriptorHolder(const DescriptorHolder&) = delete;
    DescriptorHolder& operator=(const DescriptorHolder&) = delete;
    void letGo() const { letGo_(); }

private:
    std::function<void()> letGo_;
};

// Opens a directory like OpenDirectoryAt (parent nullptr: `name` is a path
// of its own). When the process has run out of descriptors (EMFILE, ENFILE),
// every holder lets go and the open is tried once more; when even that
// fails, the failure is reported (FailureReport.h) and nullptr returned with
// errno set. The holders let go as well when an open leaves fewer free than
// the headroom Qt and GLib need. The parent is held by the caller's copy
// throughout, so letting go never closes it under the call. Where the directory `mayHang`
// (HangingCall.h), the open waits in wait turns and fails with EINTR when it
// is given up.
SharedDirectory OpenDirectoryInBudget(SharedDirectory parent, const char* name, bool follow, bool mayHang = false);
