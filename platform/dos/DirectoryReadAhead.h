// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/dos/DirectoryListing.h"

#include <QByteArray>
#include <QSet>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

// Reads, on worker threads, the directories that a depth-first, pre-order
// walk will enter next, while the walk works in the ones it has: on a cold
// disk or a network file system many reads are then in flight instead of
// one after another; from the page cache, the reading is taken off the
// walk.
//
// The walk reports each directory it enters and the listing it uses there;
// the subdirectories in that listing are read ahead in the order the walk
// takes them, each one's own subdirectories before its later siblings.
//
// A listing read ahead (with the directory opened for it and the attributes
// Samba keeps for it) is handed out only while it still says what a read
// now would say: every change of a directory's entries or attributes, and
// every change of what its name refers to in its parent, drops what was
// read of it (the kernel's change notification, which time stamps cannot
// replace). So a change made before the walk reaches a directory, the
// program's own writes included, is seen as without read-ahead.
//
// Bounded: at most Limits::directories listings are held or being read, and
// reading stops while those held take Limits::bytes or more. Directories the
// walk passes without entering are let go as it passes them. The destructor
// stops the workers, waits for them and frees everything.
class DirectoryReadAhead {
public:
    struct Limits {
        int workers;
        size_t directories;
        size_t bytes;
        // The workers start once the walk often takes longer than this from
        // one directory to the next (plus a little per entry); 0: at once;
        // far below 0: after the walk's first 64 directories. From the page
        // cache a step takes microseconds: where no core is free for the
        // workers, they would only add work to the walk's until reads are
        // slow.
        qint64 slowStepNs;
    };
    // The limits of a search run's walk (see the definition for their sizing).
    static Limits walkLimits();

    explicit DirectoryReadAhead(Limits limits);
    ~DirectoryReadAhead();
    DirectoryReadAhead(const DirectoryReadAhead&) = delete;
    DirectoryReadAhead& operator=(const DirectoryReadAhead&) = delete;

    // The listing the walk goes by in the directory at `host`, open as
    // `directory`: read ahead, or read now; nullptr (errno set) when it
    // cannot be read. The subdirectories except those in `skip` come next.
    std::shared_ptr<const DirectoryListing> list(const QByteArray& host, const SharedDirectory& directory,
                                                 const QSet<QByteArray>& skip);

    // The directory at `host` as a worker opened it, and the attributes
    // Samba keeps for it in its extended attributes (-1: none), while what
    // was read of it still holds; no directory when there is none, and the
    // caller opens it itself. A read under way is waited for. The walk opens
    // a subdirectory just before it enters it: one descriptor serves both.
    struct Opened {
        SharedDirectory directory;
        int stored = -1;
    };
    Opened opened(const QByteArray& host);

    // The parts of list(), for a caller that reads on its own:
    // The listing of the directory at `host`, read ahead and unchanged since;
    // nullptr when there is none, and the caller reads the directory itself.
    // A read under way is waited for. Call entered() next in either case.
    std::shared_ptr<const DirectoryListing> take(const QByteArray& host);
    // The walk is in `host` (open as `directory`) and goes by `listing`: its
    // subdirectories, except those named in `skip`, are read next.
    void entered(const QByteArray& host, const SharedDirectory& directory,
                 std::shared_ptr<const DirectoryListing> listing, const QSet<QByteArray>& skip = {});

    // Tests: waits until the workers have read everything the window admits.
    void waitUntilIdle();
    // Tests: how many listings are held, ready and not yet taken, and their size.
    size_t heldListings();
    size_t heldBytes();

private:
    // Held for a few microseconds at a time: a thread that finds it taken
    // spins briefly before it sleeps, as waking a sleeper costs far more.
    class SpinningMutex {
    public:
        void lock();
        void unlock() { mutex_.unlock(); }
        bool try_lock() { return mutex_.try_lock(); }

    private:
        std::mutex mutex_;
    };
    using Lock = std::unique_lock<SpinningMutex>;

    struct Node;
    using NodePtr = std::shared_ptr<Node>;
    // Earlier in a depth-first, pre-order walk first.
    struct InWalkOrder {
        bool operator()(const Node* a, const Node* b) const;
    };
    // One change that the kernel reported.
    struct Change {
        int wd;
        unsigned mask;
        QByteArray name;
    };

    std::shared_ptr<const DirectoryListing> takeLocked(const QByteArray& host, const std::vector<Change>& changes,
                                                       Lock& lock);
    void enteredLocked(const QByteArray& host, const SharedDirectory& directory,
                       std::shared_ptr<const DirectoryListing> listing, const QSet<QByteArray>& skip);
    // Whether the walk has often been slow from one directory to the next.
    bool stepWasSlow();
    // Before the workers start: the walk read `host` itself.
    void walkedAlone(const QByteArray& host, const SharedDirectory& directory,
                     std::shared_ptr<const DirectoryListing> listing, const QSet<QByteArray>& skip, bool start);
    void startFromPath();
    void startWorkers();
    void work();
    // The subdirectories a listing of `node` names, in its order, except
    // those in `skip`; needs no lock, as it reads only what a node keeps
    // from its making.
    static std::vector<NodePtr> ChildrenOf(Node& node, const DirectoryListing& listing, const QSet<QByteArray>& skip);
    void queueChildren(Node& node, std::vector<NodePtr> children);
    void read(const std::vector<NodePtr>& batch, Lock& lock, bool wakeAnother);
    void finish(Node& node, SharedDirectory handle, std::shared_ptr<DirectoryListing> listing,
                std::vector<NodePtr> children, int stored);
    int addWatch(int fd);
    bool watch(Node& node, int fd);
    void registerWatch(Node& node, int wd);
    void unwatch(Node& node);
    void removeWatches(Lock& lock);
    std::vector<Change> readChanges();
    void changed(const Change& change);
    void requeue(Node& node);
    void forget(Node& node);
    void release(Node& node);
    template <typename T>
    void bury(T what);
    void forgetChildren(Node& node);
    // A worker reads it: waits until it is done.
    void waitForRead(Node& node, Lock& lock);
    void passBefore(Node* node);
    bool windowFull() const;
    bool windowLow() const;
    void wakeWorker();
    // The walk's wake-ups, sent by letGo() once the lock is let go.
    void wakeWorkerLater();
    void letGo(Lock& lock);

    const Limits limits_;
    int notify_ = -1;
    SpinningMutex mutex_;
    std::condition_variable_any work_;
    std::condition_variable_any done_;
    bool stopping_ = false;
    NodePtr root_;
    // Host paths are long and looked up several times per directory: a
    // plain byte hash, not Qt's seeded one.
    struct HostHash {
        size_t operator()(const QByteArray& host) const
        {
            return std::hash<std::string_view>()(std::string_view(host.constData(), size_t(host.size())));
        }
    };
    std::unordered_map<QByteArray, Node*, HostHash> byHost_;
    // Known and not read, the next for the walk first.
    std::set<Node*, InWalkOrder> queued_;
    std::unordered_multimap<int, Node*> byWatch_;
    std::vector<int> unwatched_;
    // What the walk has passed, to be freed by a worker; one is woken when
    // this many wait.
    using Buried = std::variant<std::shared_ptr<const DirectoryListing>, SharedDirectory, NodePtr>;
    static constexpr size_t GraveyardSize = 64;
    std::vector<Buried> graveyard_;
    // Watches that reported a change before their worker registered them.
    QSet<int> early_;
    size_t reading_ = 0;
    size_t ready_ = 0;
    size_t readyBytes_ = 0;
    // Set when something may have become readable; cleared by a worker that
    // finds nothing to read.
    bool maybeWork_ = false;
    // Reads were seen to be slow: reading ahead pays.
    bool started_ = false;
    // Before they start: the walk's way down, a step per directory entered.
    struct Step {
        QByteArray host;
        SharedDirectory directory;
        std::shared_ptr<const DirectoryListing> listing;
        QSet<QByteArray> skip;
    };
    std::vector<Step> path_;
    bool wakeLater_ = false;
    // The walk's steps from one directory to the next, how many of the last
    // ones were slow, and where the last one began (its thread only).
    int steps_ = 0;
    int slowSteps_ = 0;
    qint64 lastListedAt_ = 0;
    qint64 lastEntries_ = 0;
    int sleeping_ = 0;
    // The last worker to sleep found nothing to read though there was room.
    bool starved_ = false;
    // Threads waiting for a read to end or for the workers to be done.
    int waiting_ = 0;
    std::vector<std::thread> workers_;
};
