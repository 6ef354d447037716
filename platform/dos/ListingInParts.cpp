// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/ListingInParts.h"

#include "platform/dos/WaitTurn.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

namespace {
// A part this large is read in a few milliseconds from the page cache: the
// walk waits no longer than that before it starts, and a directory smaller
// than one part is read as a whole, with no thread.
constexpr size_t PartEntries = 16384;
// Set by tests before a read, read by the reader threads.
std::atomic<size_t> partEntries{PartEntries};
std::atomic<size_t> blockBytes{0};
// Reading a part from the page cache takes far less: no wait turn for it.
constexpr std::chrono::milliseconds WaitSlice(5);

// 1 when the read came to the directory's end, 0 when it stopped after a
// part's worth of entries, -1 (errno set) when it failed.
int ReadPart(DirectoryHandle& directory, DirectoryListing& part)
{
    const size_t entries = partEntries;
    while (part.entries.size() < entries) {
        const ssize_t n = ReadBlock(directory, part, blockBytes);
        if (n <= 0)
            return n < 0 ? -1 : 1;
    }
    return 0;
}

// The reader's thread: a part at a time into the rest that leads to it,
// until the end or until only this thread holds that rest.
void ReadOn(const SharedDirectory& directory, std::shared_ptr<ListingRest> rest)
{
    for (;;) {
        if (rest.use_count() == 1)
            break;
        auto part = std::make_shared<DirectoryListing>();
        const int read = ReadPart(*directory, *part);
        if (read < 0) {
            rest->end(errno);
            break;
        }
        std::shared_ptr<ListingRest> after;
        if (read == 0) {
            after = std::make_shared<ListingRest>();
            part->rest = after;
        }
        if (!part->entries.empty())
            rest->give(std::move(part));
        else
            rest->end(0);
        if (!after)
            break;
        rest = std::move(after);
    }
    rest.reset();
    directory->reading.release();
}
}

std::shared_ptr<const DirectoryListing> ListingRest::next()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // A slow disk: the waiting thread's turns (message turns on the GUI
    // thread) meanwhile.
    if (!WaitInTurns(arrived_, lock, WaitSlice, [this] { return done_; }))
        return nullptr;
    if (!next_ && error_)
        errno = error_;
    return next_;
}

void ListingRest::give(std::shared_ptr<const DirectoryListing> part) { settle(std::move(part), 0); }

void ListingRest::end(int error) { settle(nullptr, error); }

void ListingRest::settle(std::shared_ptr<const DirectoryListing> part, int error)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        next_ = std::move(part);
        error_ = error;
        done_ = true;
    }
    arrived_.notify_all();
}

std::shared_ptr<const DirectoryListing> ReadListingInParts(const SharedDirectory& directory)
{
    directory->reading.acquire();
    auto head = std::make_shared<DirectoryListing>();
    const int read = BeginRead(*directory) ? ReadPart(*directory, *head) : -1;
    if (read == 0) {
        head->rest = std::make_shared<ListingRest>();
        try {
            std::thread reader(ReadOn, directory, head->rest);
            ::pthread_setname_np(reader.native_handle(), "listing-reader");
            reader.detach();
            return head;
        } catch (const std::system_error&) {
            // No thread to be had: read on here.
            head->rest.reset();
            if (!ReadToEnd(*directory, *head, blockBytes))
                head.reset();
        }
    } else if (read < 0) {
        head.reset();
    }
    const int error = errno;
    directory->reading.release();
    errno = error;
    return head;
}

void SetListingPartSize(size_t entries, size_t bytes)
{
    partEntries = entries == 0 ? PartEntries : entries;
    blockBytes = bytes;
}
