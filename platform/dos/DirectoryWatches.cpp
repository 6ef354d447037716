// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/DirectoryWatches.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>

namespace {
// A change of attributes counts too: what is read of a directory's stored
// attributes must hold as its listing does.
constexpr uint32_t Watched = DirectoryWatches::EntryChanges | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
}

DirectoryWatches::DirectoryWatches()
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
}

DirectoryWatches::~DirectoryWatches()
{
    if (fd_ >= 0)
        ::close(fd_);
}

DirectoryWatches::Watch DirectoryWatches::add(int fd)
{
    // By the descriptor: the directory opened, whatever its path names now.
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const int wd = ::inotify_add_watch(fd_, path, Watched);
    if (wd < 0)
        return {};
    std::lock_guard<SpinningMutex> lock(mutex_);
    if (ended_.count(wd)) {
        // Another holder's release removed it just after this add found it.
        errno = ESTALE;
        return {};
    }
    ++holders_[wd];
    const auto reported = reported_.find(wd);
    return {wd, lost_ + (reported == reported_.end() ? 0 : reported->second)};
}

void DirectoryWatches::release(int wd)
{
    {
        std::lock_guard<SpinningMutex> lock(mutex_);
        const auto it = holders_.find(wd);
        if (it == holders_.end() || --it->second > 0)
            return;
        holders_.erase(it);
        reported_.erase(wd);
        // Ended already by the kernel: nothing left to remove.
        if (!ended_.insert(wd).second)
            return;
    }
    ::inotify_rm_watch(fd_, wd);
}

bool DirectoryWatches::changedSince(const Watch& watch) const
{
    std::lock_guard<SpinningMutex> lock(mutex_);
    if (ended_.count(watch.wd))
        return true;
    const auto reported = reported_.find(watch.wd);
    return lost_ + (reported == reported_.end() ? 0 : reported->second) != watch.changes;
}

std::vector<DirectoryWatches::Change> DirectoryWatches::changes()
{
    std::vector<Change> changes;
    if (fd_ < 0)
        return changes;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + ev->len);
            changes.push_back({ev->wd, ev->mask, ev->len ? QByteArray(ev->name) : QByteArray()});
        }
        // Room for another event was left: the queue is empty, and asking
        // again would only say so.
        if (size_t(n) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buffer)
            break;
    }
    if (changes.empty())
        return changes;
    std::lock_guard<SpinningMutex> lock(mutex_);
    for (const Change& c : changes) {
        if (c.mask & IN_Q_OVERFLOW) {
            ++lost_;
            continue;
        }
        // Only watches someone holds are counted; the others are gone.
        if (holders_.count(c.wd))
            ++reported_[c.wd];
        if (c.mask & IN_IGNORED)
            ended_.insert(c.wd);
    }
    return changes;
}

size_t DirectoryWatches::held() const
{
    std::lock_guard<SpinningMutex> lock(mutex_);
    return holders_.size();
}
