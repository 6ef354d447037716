// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/DescriptorBudget.h"

#include "platform/dos/FailureReport.h"
#include "platform/dos/HangingCall.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

namespace {
std::vector<DescriptorHolder*>& Holders()
{
    static std::vector<DescriptorHolder*> holders;
    return holders;
}

// The soft limit kept (0: not taken yet). Written by the thread that runs
// the DOS services' calls, read by the read-ahead's sizing too.
std::atomic<size_t> keptLimit{0};

size_t TakeLimit()
{
    rlimit limit;
    const size_t taken = ::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
                             ? size_t(1) << 20
                             : size_t(limit.rlim_cur);
    keptLimit.store(taken, std::memory_order_relaxed);
    return taken;
}

bool OutOfDescriptors(int errnum) { return errnum == EMFILE || errnum == ENFILE; }

// Qt and GLib take descriptors of their own at any time (the wake-up pipe of
// a thread that Qt starts to paint), and running out there ends the
// process: the holders let go already when fewer than this many are left.
size_t Headroom(size_t limit) { return std::max<size_t>(16, limit / 8); }

void LetHoldersGo()
{
    // A holder may end others' lives while it lets go: a copy of the list.
    const std::vector<DescriptorHolder*> holders = Holders();
    for (DescriptorHolder* holder : holders)
        if (std::find(Holders().begin(), Holders().end(), holder) != Holders().end())
            holder->letGo();
}

// A descriptor taken at the highest place needed and given back: the table
// keeps its size.
void ReserveTable(size_t limit)
{
    const int any = ::open("/", O_PATH | O_CLOEXEC);
    if (any < 0)
        return;
    const int highest = ::fcntl(any, F_DUPFD_CLOEXEC, int(std::min(limit, MostReadAheadDescriptors + ReservedDescriptors)) - 1);
    if (highest >= 0)
        ::close(highest);
    ::close(any);
}

SharedDirectory Open(const SharedDirectory& parent, const char* name, bool follow, bool mayHang)
{
    if (!mayHang)
        return OpenDirectoryAt(parent ? parent->fd() : AT_FDCWD, name, follow);
    SharedDirectory directory;
    CallWithoutFreezing(
        true,
        [parent, own = QByteArray(name), follow] {
            return OpenDirectoryAt(parent ? parent->fd() : AT_FDCWD, own.constData(), follow);
        },
        directory);
    return directory;
}
}

void RaiseDescriptorLimit()
{
    rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    ReserveTable(TakeLimit());
}

bool SetDescriptorLimit(rlim_t soft, rlim_t hard)
{
    const rlimit limit{soft, hard};
    const bool set = ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    const int failure = errno;
    TakeLimit();
    errno = failure;
    return set;
}

size_t DescriptorLimit()
{
    const size_t kept = keptLimit.load(std::memory_order_relaxed);
    return kept ? kept : TakeLimit();
}

DescriptorHolder::DescriptorHolder(std::function<void()> letGo)
    : letGo_(std::move(letGo))
{
    Holders().push_back(this);
}

DescriptorHolder::~DescriptorHolder()
{
    std::vector<DescriptorHolder*>& holders = Holders();
    holders.erase(std::find(holders.begin(), holders.end(), this));
}

SharedDirectory OpenDirectoryInBudget(SharedDirectory parent, const char* name, bool follow, bool mayHang)
{
    SharedDirectory directory = Open(parent, name, follow, mayHang);
    if (directory) {
        // A new descriptor is the lowest one free: all below it are taken.
        const auto nearLimit = [&](size_t limit) { return size_t(directory->fd()) + Headroom(limit) >= limit; };
        if (nearLimit(DescriptorLimit()) && nearLimit(TakeLimit()))
            LetHoldersGo();
        return directory;
    }
    if (!OutOfDescriptors(errno))
        return directory;
    TakeLimit();
    LetHoldersGo();
    directory = Open(parent, name, follow, mayHang);
    if (!directory && OutOfDescriptors(errno)) {
        const int failure = errno;
        ReportFailure(failure);
        errno = failure;
    }
    return directory;
}
