// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/HangingCall.h"

#include "platform/dos/DirectoryCache.h"
#include "platform/dos/WaitTurn.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {
// A healthy network or FUSE call ends well within one slice: no wait turn
// is taken for it.
constexpr std::chrono::milliseconds Slice(10);

struct Pending {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false; // guarded by mutex
};
}

bool MayHang(const QByteArray& host)
{
    if (DirectoryCache* cache = DirectoryCache::current())
        return cache->mounts().mayHang(host);
    return CurrentMountIndex().mayHang(host);
}

bool hanging_detail::Await(std::function<void()> job)
{
    // Shared with the call's thread, which may outlive this wait.
    auto pending = std::make_shared<Pending>();
    try {
        std::thread([pending, job = std::move(job)] {
            job();
            {
                const std::lock_guard<std::mutex> lock(pending->mutex);
                pending->done = true;
            }
            pending->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        errno = EAGAIN;
        return false;
    }
    std::unique_lock<std::mutex> lock(pending->mutex);
    return WaitInTurns(pending->finished, lock, Slice, [&] { return pending->done; });
}
