// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/DirectoryCache.h"

#include "platform/dos/Drives.h"
#include "platform/dos/FileSystemOperation.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {
// Enough for the levels of a walk that work in directories they no longer
// hold, and for the directories a marked total visits in turn; a small part
// of the budget where descriptors are few.
size_t HeldHandles()
{
    return std::clamp(DescriptorLimit() / 16, size_t(2), size_t(32));
}
// A mount or unmount during a long operation is seen this soon.
constexpr qint64 MountCheckIntervalNs = 100'000'000;

std::vector<DirectoryCache*>& Running()
{
    static std::vector<DirectoryCache*> running;
    return running;
}

DirectoryCache::Clock& TheClock()
{
    static DirectoryCache::Clock clock;
    return clock;
}

qint64 SystemNow()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

ReadAhead& ReadAheadMode()
{
    static ReadAhead mode = DefaultDirectoryReadAhead();
    return mode;
}

std::unique_ptr<DirectoryReadAhead> NewReadAhead()
{
    return std::make_unique<DirectoryReadAhead>(DirectoryReadAhead::walkLimits());
}

// Below this many directories a walk's end takes well under a millisecond;
// above it, tens of milliseconds go into stopping the read-ahead's workers,
// closing its change notification and freeing the listings.
constexpr size_t EndedInBackgroundFrom = 1024;

// The end of a large walk on a thread of its own, so that the window is not
// held meanwhile. Nothing of it is read any more: the walk is over, and the
// read-ahead's workers only stop and let go. The directories remembered are
// only memory (listings, paths; no descriptor).
void EndInBackground(std::unique_ptr<DirectoryReadAhead> readAhead,
                     KnownDirectories directories)
{
    try {
        std::thread([readAhead = std::move(readAhead), directories = std::move(directories)]() mutable {
            readAhead.reset();
            KnownDirectories().swap(directories);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: all of it ended with the closure, here.
    }
}
}

void SetDirectoryReadAhead(ReadAhead mode) { ReadAheadMode() = mode; }

ReadAhead DefaultDirectoryReadAhead()
{
    return std::thread::hardware_concurrency() > 1 ? ReadAhead::Always : ReadAhead::Off;
}

FileSystemOperation::FileSystemOperation(Kind kind)
{
    auto* cache = new DirectoryCache;
    cache->checkDriveTable();
    if (kind == Walk && ReadAheadMode() != ReadAhead::Off)
        cache->readAhead_ = NewReadAhead();
    Running().push_back(cache);
}

FileSystemOperation::~FileSystemOperation()
{
    std::unique_ptr<DirectoryCache> cache(Running().back());
    Running().pop_back();
    if (cache->directories_.size() >= EndedInBackgroundFrom)
        EndInBackground(std::move(cache->readAhead_), std::move(cache->directories_));
}

DirectoryCache::DirectoryCache()
    : heldLimit_(HeldHandles())
{
}

void GiveUpRunningOperations()
{
    for (DirectoryCache* cache : Running())
        cache->giveUp();
}

bool RunningOperationGivenUp()
{
    return !Running().empty() && Running().back()->givenUp();
}

DirectoryCache* DirectoryCache::current()
{
    if (Running().empty())
        return nullptr;
    DirectoryCache* cache = Running().back();
    cache->checkDriveTable();
    return cache;
}

void DirectoryCache::setClock(Clock clock) { TheClock() = std::move(clock); }

qint64 DirectoryCache::now() { return TheClock() ? TheClock()() : SystemNow(); }

void DirectoryCache::checkDriveTable()
{
    // Keys name drives by letter: a new drive table makes them meaningless.
    if (driveGeneration_ != DriveTableGeneration()) {
        reset();
        driveGeneration_ = DriveTableGeneration();
    }
}

void DirectoryCache::reset()
{
    directories_.clear();
    devices_.clear();
    held_.clear();
    toClose_.clear();
    mounts_ = nullptr;
    if (readAhead_)
        readAhead_ = NewReadAhead();
}

KnownDirectory* DirectoryCache::find(const QString& key)
{
    const auto it = directories_.find(key);
    return it == directories_.end() ? nullptr : &it->second;
}

KnownDirectory& DirectoryCache::remember(const QString& key, KnownDirectory directory)
{
    return directories_.insert_or_assign(key, std::move(directory)).first->second;
}

bool DirectoryCache::rememberNew(const QString& key, KnownDirectory&& directory)
{
    return directories_.try_emplace(key, std::move(directory)).second;
}

SharedDirectory DirectoryCache::open(KnownDirectory& directory)
{
    if (SharedDirectory handle = directory.handle.lock())
        return handle;
    SharedDirectory handle = OpenDirectoryInBudget(nullptr, directory.host.constData(), true, mounts().mayHang(directory.host));
    if (handle) {
        directory.handle = handle;
        hold(handle);
    }
    return handle;
}

void DirectoryCache::hold(const SharedDirectory& handle)
{
    held_.push_back(handle);
    if (held_.size() <= heldLimit_)
        return;
    if (readAhead_ && held_.front().use_count() == 1) {
        toClose_.push_back(std::move(held_.front()));
        if (toClose_.size() >= CloseInBatchesOf)
            readAhead_->closeLater(std::exchange(toClose_, {}));
    }
    held_.pop_front();
}

// The read-ahead stays: the walk may be inside one of its calls, waiting in
// a message turn where the shortage arose.
void DirectoryCache::letGoOfDescriptors()
{
    held_.clear();
    toClose_.clear();
    if (readAhead_)
        readAhead_->releaseDescriptors();
}

FileSystemFacts ReadFileSystemFacts(int fd)
{
    FileSystemFacts facts;
    struct statfs fs;
    if (::fstatfs(fd, &fs) == 0) {
        facts.fat = fs.f_type == MSDOS_SUPER_MAGIC;
        facts.readOnly = (fs.f_flags & ST_RDONLY) != 0;
    }
    if (!facts.fat) {
        const bool unsupported = ::fgetxattr(fd, "user.DOSATTRIB", nullptr, 0) < 0
                                 && (errno == ENOTSUP || errno == EOPNOTSUPP);
        facts.extendedAttributes = !unsupported;
    }
    return facts;
}

const FileSystemFacts& DirectoryCache::factsOf(dev_t device, int fd)
{
    auto it = devices_.find(device);
    if (it != devices_.end())
        return it.value();
    return devices_.insert(device, ReadFileSystemFacts(fd)).value();
}

const FileSystemFacts& DirectoryCache::factsOf(dev_t device, const FileSystemFacts& read)
{
    auto it = devices_.find(device);
    if (it != devices_.end())
        return it.value();
    return devices_.insert(device, read).value();
}

const MountIndex& DirectoryCache::mounts()
{
    const qint64 now = DirectoryCache::now();
    if (!mounts_ || now - mountsCheckedAt_ >= MountCheckIntervalNs) {
        mounts_ = &CurrentMountIndex();
        mountsCheckedAt_ = now;
    }
    return *mounts_;
}

CacheForCall::CacheForCall()
    : cache_(DirectoryCache::current())
{
    if (!cache_) {
        own_ = std::make_unique<DirectoryCache>();
        cache_ = own_.get();
    }
}

void ClearPathCaches()
{
    for (DirectoryCache* cache : Running())
        cache->reset();
}
