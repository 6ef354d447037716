// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/dos/DescriptorBudget.h"
#include "platform/dos/DirectoryListing.h"
#include "platform/dos/DirectoryReadAhead.h"
#include "platform/dos/InterruptProcessors.h"
#include "platform/dos/MountIndex.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <sys/types.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

// The memory of one file-system operation (see FileSystemOperation.h): the
// one place where the DOS services keep what they read.

// Facts of one file system, asked once per device and operation.
struct FileSystemFacts {
    // FAT keeps the attribute byte itself (read by ioctl).
    bool fat = false;
    bool readOnly = false;
    // Extended attributes exist here, so user.DOSATTRIB can.
    bool extendedAttributes = false;
};

// The facts of the file system of an open directory, read now.
FileSystemFacts ReadFileSystemFacts(int fd);

// Stored DOS attributes not yet read.
constexpr int StoredUnread = -2;

// A directory resolved in this operation.
struct KnownDirectory {
    QByteArray host;
    dev_t device = 0;
    FileSystemFacts facts;
    // Open while someone works in it; the cache holds the last few.
    std::weak_ptr<DirectoryHandle> handle;
    // A complete listing read in this operation and not yet handed to a
    // search: the next search of the directory takes it instead of reading.
    std::shared_ptr<const DirectoryListing> listing;
    // The listing kept for case-insensitive look-ups of names in it.
    std::shared_ptr<const DirectoryListing> names;
    // The stored attributes of the directory itself: StoredUnread, -1 for
    // none, or the bits.
    int storedSelf = StoredUnread;
};

// The directories resolved in an operation, by their DOS text. The hash of
// each text is kept beside it (a hash function that may throw makes the
// standard map keep it): a look-up then compares hashes first, where it
// would otherwise hash the long texts it passes in a bucket again. Marking
// the call noexcept would silently bring that back.
struct DirectoryTextHash {
    size_t operator()(const QString& text) const { return qHash(text); }
};
using KnownDirectories = std::unordered_map<QString, KnownDirectory, DirectoryTextHash>;

class DirectoryCache {
public:
    DirectoryCache();

    // Monotonic nanoseconds.
    using Clock = std::function<qint64()>;

    // The cache of the innermost running operation, nullptr outside every
    // operation.
    static DirectoryCache* current();
    // Replaces the clock (tests); an empty one restores the system's.
    static void setClock(Clock clock);
    static qint64 now();

    // Forgets everything read.
    void reset();

    KnownDirectory* find(const QString& key);
    KnownDirectory& remember(const QString& key, KnownDirectory directory);
    // Remembers `directory` unless `key` is known already, in one look-up
    // (a walk asks this of every subdirectory); whether it was new.
    bool rememberNew(const QString& key, KnownDirectory&& directory);
    // The directory's open handle, or the directory opened anew by its host
    // path; nullptr when it cannot be opened.
    SharedDirectory open(KnownDirectory& directory);
    // Keeps a handle open for later work of this operation; the oldest of
    // those kept is let go beyond a few, fewer where descriptors are few.
    void hold(const SharedDirectory& handle);
    // Out of descriptors: the handles kept go, and the read-ahead lets go of
    // what it holds open and holds less from now on.
    void letGoOfDescriptors();
    // The facts of the file system of an open directory on that device.
    const FileSystemFacts& factsOf(dev_t device, int fd);
    // The same, read elsewhere (on a file system that may hang).
    const FileSystemFacts& factsOf(dev_t device, const FileSystemFacts& read);
    // The mount table's index, its change notification polled at most once
    // per interval of the clock.
    const MountIndex& mounts();
    // The read-ahead of a walk; nullptr in other operations, or when it is
    // switched off.
    DirectoryReadAhead* readAhead() { return readAhead_.get(); }
    // Keeps the operation's thread off the processors that complete the
    // reads of the disk holding `device` (InterruptProcessors.h) until the
    // operation ends; from the first directory read ahead on, as only then
    // do many reads complete at once.
    void keepOffInterruptsOf(dev_t device)
    {
        if (!keptOff_)
            keptOff_.emplace(InterruptProcessorsOf(device));
    }
    // See GiveUpRunningOperations().
    bool givenUp() const { return givenUp_; }
    void giveUp() { givenUp_ = true; }

private:
    int driveGeneration_ = -1;
    // Node-based: a directory found stays where it is while others are added.
    KnownDirectories directories_;
    QHash<dev_t, FileSystemFacts> devices_;
    std::deque<SharedDirectory> held_;
    size_t heldLimit_;
    // Let go of, to be closed by the read-ahead a batch at a time.
    std::vector<SharedDirectory> toClose_;
    static constexpr size_t CloseInBatchesOf = 32;
    bool givenUp_ = false;
    const DescriptorHolder budget_{[this] { letGoOfDescriptors(); }};
    const MountIndex* mounts_ = nullptr;
    qint64 mountsCheckedAt_ = 0;
    std::unique_ptr<DirectoryReadAhead> readAhead_;
    std::optional<KeptOffProcessors> keptOff_;

    friend class FileSystemOperation;
    void checkDriveTable();
};

// The current operation's cache, or, outside every operation, one that
// lives as long as this object: one call's worth.
class CacheForCall {
public:
    CacheForCall();
    DirectoryCache& operator*() { return *cache_; }
    DirectoryCache* operator->() { return cache_; }

private:
    std::unique_ptr<DirectoryCache> own_;
    DirectoryCache* cache_;
};

// Forgets every remembered look-up of the running operations (tests; a
// reloaded drive table).
void ClearPathCaches();
