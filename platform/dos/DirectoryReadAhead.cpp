// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/DirectoryReadAhead.h"

#include "platform/dos/DescriptorBudget.h"
#include "platform/dos/DirectoryWatches.h"
#include "platform/dos/DosPath.h"
#include "platform/dos/ListingInParts.h"
#include "platform/dos/RemoteFileSystems.h"
#include "platform/dos/SleepingWorkers.h"
#include "platform/dos/SpinningMutex.h"
#include "platform/dos/StoredAttributes.h"
#include "platform/dos/WaitTurn.h"

#include <dirent.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <set>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace {
// Hidden directories (a name beginning with ".") are never entered; a link
// never is either. An unknown type may be a directory: opening tells.
bool MayBeEntered(const DirectoryListing& listing, const DirectoryListing::Entry& e)
{
    if (e.type != DT_DIR && e.type != DT_UNKNOWN)
        return false;
    return listing.name(e)[0] != '.';
}

// Directories a worker takes on at once.
constexpr size_t BatchSize = 4;
// A wait for a worker takes a wait turn this often while it lasts: with the
// walk's own work before it, the window is still served well within a frame.
constexpr std::chrono::milliseconds WaitSlice(5);
// Directories read ahead at the start: from the page cache the readers keep
// well ahead of the walk with this many (more would only take memory and
// work from it); from a disk the window grows (Shared::window).
constexpr size_t StartWindow = 384;

size_t SizeOf(const DirectoryListing& listing)
{
    return sizeof listing + size_t(listing.names.capacity())
           + listing.entries.capacity() * sizeof(DirectoryListing::Entry);
}

using Lock = std::unique_lock<SpinningMutex>;

// Host paths are long and looked up several times per directory: a plain
// byte hash, not Qt's seeded one.
struct HostHash {
    size_t operator()(const QByteArray& host) const
    {
        return std::hash<std::string_view>()(std::string_view(host.constData(), size_t(host.size())));
    }
};
}

// One directory the walk may enter. Made by the thread that learns of it,
// under the lock; held by its parent's `children` (the root by Shared::root)
// and, across a wait or a read, by whoever waits or reads.
struct DirectoryReadAhead::Node : std::enable_shared_from_this<Node> {
    // Which thread moves a node from which state to which:
    //   Queued  -> Reading          a worker takes it
    //   Reading -> Ready | Failed   its worker, done (Queued again when it
    //                               changed meanwhile)
    //   Ready | Failed -> Queued    the walk, on a change reported
    //   Queued | Ready | Failed -> Claimed | Entered
    //                               the walk, entering it
    // and any node leaves the tree (inTree false) under the walk or a
    // worker that finds it changed; it never comes back.
    enum State {
        Queued,  // known, not read
        Reading, // a worker reads it
        Ready,   // read ahead, waiting for the walk
        Claimed, // the walk reads it itself
        Entered, // the walk is or was in it
        Failed,  // not read ahead: the walk reads it itself
    };
    // Set at its making, never changed: read by any thread without the lock.
    QByteArray host;
    QByteArray name;
    // Its place in the walk's order: the listing positions on the way down.
    std::vector<quint32> rank;

    // The rest is guarded by the lock.
    // The node whose children hold it; valid while inTree.
    Node* parent = nullptr;
    State state = Queued;
    bool inTree = true;
    // Changed while it was read: read again.
    bool stale = false;
    // On a file system whose changes the kernel may not hear of: neither it
    // nor anything below it is read ahead.
    bool remote = false;
    SharedDirectory handle;
    std::shared_ptr<const DirectoryListing> listing;
    size_t bytes = 0;
    // Its user.DOSATTRIB bits, read with the listing (-1: none).
    int stored = -1;
    // In the order of the listing.
    std::vector<NodePtr> children;
    int wd = -1;
};

// Earlier in a depth-first, pre-order walk first.
struct DirectoryReadAhead::InWalkOrder {
    bool operator()(const Node* a, const Node* b) const
    {
        if (a->rank != b->rank)
            return a->rank < b->rank;
        return a < b;
    }
};

// Everything the walk and the workers share. Held by the read-ahead and by
// every worker, so that a worker stuck in a read may outlive the walk: the
// last one frees it.
struct DirectoryReadAhead::Shared {
    explicit Shared(Limits limits);

    std::shared_ptr<const DirectoryListing> list(const QByteArray& host, const SharedDirectory& directory,
                                                 const QSet<QByteArray>& skip);
    Opened opened(const QByteArray& host);
    void releaseDescriptors();
    // The workers that are in the middle of a system call once all others
    // have ended.
    std::vector<bool> stop();
    void work(size_t worker);
    void waitUntilIdle();

    // The node of `host` in the tree, or nullptr. The walk asks for the same
    // directory up to three times in a row (its subdirectory pass, then the
    // hand-over and the entry): the text compare spares it a hash of the
    // long path and a look-up each time.
    Node* lookUp(const QByteArray& host);
    std::shared_ptr<const DirectoryListing> takeLocked(const QByteArray& host, Lock& lock, bool& givenUp);
    void enteredLocked(const QByteArray& host, const SharedDirectory& directory,
                       std::shared_ptr<const DirectoryListing> listing, const QSet<QByteArray>& skip);
    // Waits while a worker reads `node`; false when the wait was given up.
    bool waitForRead(const NodePtr& node, Lock& lock);
    // The subdirectories a listing of `node` names, in its order, except
    // those in `skip`; needs no lock, as it reads only what a node keeps
    // from its making.
    static std::vector<NodePtr> ChildrenOf(Node& node, const DirectoryListing& listing, const QSet<QByteArray>& skip);
    void queueChildren(Node& node, std::vector<NodePtr> children);
    void read(const std::vector<NodePtr>& batch, Lock& lock, size_t worker, bool wakeAnother);
    void finish(Node& node, SharedDirectory handle, std::shared_ptr<DirectoryListing> listing,
                std::vector<NodePtr> children, int stored, bool remote);
    void registerWatch(Node& node, int wd);
    void unwatch(Node& node);
    void changed(const DirectoryWatches::Change& change);
    void requeue(Node& node);
    void forget(Node& node);
    void release(Node& node);
    void forgetChildren(Node& node);
    void passBefore(Node* node);
    // Halves the window and moves the descriptors of the listings ready
    // into `out`: the process ran short of them.
    void holdFewerDescriptors(std::vector<SharedDirectory>& out);
    template <typename T>
    void freeLater(T what);
    void freeWhatWaits(Lock& lock, size_t worker);
    // The walk enters `node`: when it is not read yet while every reader
    // wanted is busy, one more worker is wanted. (Its subdirectory pass
    // comes to the subdirectories too early to tell.)
    void caughtUpWith(const Node& node);
    bool windowFull() const;
    bool windowLow() const;
    void wakeWorker();
    // The walk's wake-ups, sent by unlockAndWake() once the lock is let go:
    // for any work, or for reading, which only as many workers as are
    // wanted do at once.
    void wakeWorkerLater();
    void wakeReaderLater();
    void wakeFreerLater();
    void unlockAndWake(Lock& lock);
    bool allStoppedOrInCall() const;

    const Limits limits;
    // Thread-safe by themselves.
    DirectoryWatches watches;
    RemoteFileSystems remote;
    // Whether workers read ahead at all: change notification and room for
    // some directories are needed. Set once the watches are made.
    const bool active;

    // Held for a few microseconds at a time.
    SpinningMutex mutex;
    // Threads waiting for a read to end, for the workers to be idle or to
    // stop sleep on it.
    std::condition_variable waitersWait;

    // Everything below is guarded by `mutex`.
    bool stopping = false;
    NodePtr root;
    std::unordered_map<QByteArray, Node*, HostHash> byHost;
    // Known and not read, the next for the walk first.
    std::set<Node*, InWalkOrder> queued;
    std::unordered_multimap<int, Node*> byWatch;
    // The node lookUp() found last, held so that it can be compared; used
    // by the walk alone. A node in the tree is the one byHost has for its
    // host, as forget() takes it out of both.
    NodePtr lastLookedUp;
    // What the walk has passed and the watches it no longer needs, freed by
    // a worker outside the lock: by a reader when its batch is done, else
    // by one woken when this many wait.
    using Freed = std::variant<std::shared_ptr<const DirectoryListing>, SharedDirectory, NodePtr>;
    static constexpr size_t FreeInBatchesOf = 64;
    std::vector<Freed> toFree;
    std::vector<int> toRelease;
    // Directories in the window: it starts at StartWindow, grows while the
    // walk comes to directories not read for want of room (slow reads keep
    // the readers' results far ahead of it), up to `mostWindow`; both are
    // halved when descriptors run short.
    size_t window;
    size_t mostWindow;
    size_t reading = 0;
    size_t ready = 0;
    size_t readyBytes = 0;
    // Set when something may have become readable; cleared by a worker that
    // finds nothing to read.
    bool mayHaveWork = false;
    bool wakeLater = false;
    // The last worker to sleep found nothing to read though there was room.
    bool starved = false;
    // Workers reading, and how many may: one more each time the walk comes
    // to a directory not read yet while all of them read. From the page
    // cache a few keep ahead of the walk, and more would only contend with
    // it for the lock; from a disk, reads wait, and soon all take part.
    size_t readers = 0;
    size_t wanted = 1;
    // Threads waiting on `waitersWait`.
    int waiting = 0;
    // Per worker: in the middle of a system call (it may hang), and ended.
    std::vector<char> inCall;
    std::vector<char> ended;
    // Per worker, used by it alone: the device it last asked about.
    std::vector<RemoteFileSystems::Last> lastDevice;
    // Workers with nothing to do; woken with the lock let go where they can be.
    SleepingWorkers sleepers;
};

DirectoryReadAhead::Limits DirectoryReadAhead::walkLimits()
{
    // Two dozen reads in flight keep a disk's queue busy, and the walk is
    // served by as many of them as it needs (see `wanted`). A window of up
    // to 1024 directories lets them run far enough ahead that the walk
    // rarely waits, also on a cold disk, while that many listings of
    // ordinary size take a few megabytes at most; the byte bound keeps very
    // large directories from adding more than that. Each directory in the
    // window holds a descriptor: a quarter of those the process may open
    // beyond the reserve at most.
    const int workers = std::min(24, 2 * int(std::max(1u, std::thread::hardware_concurrency())));
    const size_t descriptors = DescriptorLimit();
    size_t directories = std::min(MostReadAheadDescriptors,
                                  descriptors > ReservedDescriptors ? (descriptors - ReservedDescriptors) / 4 : 0);
    // Too few to keep even one batch per worker in flight: not worth a thread.
    if (directories < 2 * BatchSize)
        return {0, 0, 8u << 20};
    return {workers, directories, 8u << 20};
}

DirectoryReadAhead::DirectoryReadAhead(Limits limits)
    : shared_(std::make_shared<Shared>(limits))
{
    if (!shared_->active)
        return;
    for (int i = 0; i < limits.workers; ++i) {
        workers_.emplace_back([shared = shared_, i] { shared->work(size_t(i)); });
        // Named for those who look at the process's threads.
        ::pthread_setname_np(workers_.back().native_handle(), WorkerName);
    }
}

DirectoryReadAhead::~DirectoryReadAhead()
{
    // A worker in a read that hangs (a dead mount) is not waited for: it
    // holds the shared state, and lets it go when its read returns.
    const std::vector<bool> inCall = shared_->stop();
    for (size_t i = 0; i < workers_.size(); ++i) {
        if (inCall[i])
            workers_[i].detach();
        else
            workers_[i].join();
    }
}

std::shared_ptr<const DirectoryListing> DirectoryReadAhead::list(const QByteArray& host,
                                                             const SharedDirectory& directory,
                                                             const QSet<QByteArray>& skip)
{
    // Held across the call: a wait turn may end this object.
    const std::shared_ptr<Shared> shared = shared_;
    return shared->list(host, directory, skip);
}

DirectoryReadAhead::Opened DirectoryReadAhead::opened(const QByteArray& host)
{
    const std::shared_ptr<Shared> shared = shared_;
    return shared->opened(host);
}

void DirectoryReadAhead::releaseDescriptors() { shared_->releaseDescriptors(); }

void DirectoryReadAhead::closeLater(std::vector<SharedDirectory> handles)
{
    if (!shared_->active)
        return;
    Lock lock(shared_->mutex);
    for (SharedDirectory& handle : handles)
        shared_->freeLater(std::move(handle));
    shared_->unlockAndWake(lock);
}

void DirectoryReadAhead::waitUntilIdle() { shared_->waitUntilIdle(); }

size_t DirectoryReadAhead::heldListings()
{
    std::lock_guard<SpinningMutex> lock(shared_->mutex);
    return shared_->ready;
}

size_t DirectoryReadAhead::heldBytes()
{
    std::lock_guard<SpinningMutex> lock(shared_->mutex);
    return shared_->readyBytes;
}

size_t DirectoryReadAhead::heldDescriptors()
{
    std::lock_guard<SpinningMutex> lock(shared_->mutex);
    size_t held = 0;
    for (const auto& [host, node] : shared_->byHost)
        held += node->state == Node::Ready && node->handle;
    return held;
}

DirectoryReadAhead::Shared::Shared(Limits limits)
    : limits(limits)
    , active(watches.valid() && limits.workers > 0 && limits.directories > 0)
    , window(std::min(limits.directories, StartWindow))
    , mostWindow(limits.directories)
    , inCall(active ? size_t(limits.workers) : 0, 0)
    , ended(active ? size_t(limits.workers) : 0, 0)
    , lastDevice(ended.size())
    , sleepers(ended.size())
{
}

std::vector<bool> DirectoryReadAhead::Shared::stop()
{
    Lock lock(mutex);
    stopping = true;
    if (root) {
        forget(*root);
        freeLater(std::move(root));
    }
    lastLookedUp.reset();
    sleepers.wakeAll();
    ++waiting;
    while (!allStoppedOrInCall())
        mutex.wait(waitersWait);
    --waiting;
    std::vector<bool> stuck(inCall.size());
    for (size_t i = 0; i < inCall.size(); ++i)
        stuck[i] = !ended[i];
    return stuck;
}

bool DirectoryReadAhead::Shared::allStoppedOrInCall() const
{
    for (size_t i = 0; i < ended.size(); ++i)
        if (!ended[i] && !inCall[i])
            return false;
    return true;
}

std::shared_ptr<const DirectoryListing> DirectoryReadAhead::Shared::list(const QByteArray& host,
                                                                     const SharedDirectory& directory,
                                                                     const QSet<QByteArray>& skip)
{
    if (!active)
        return ReadListingInParts(directory);
    const std::vector<DirectoryWatches::Change> changes = watches.changes();
    mutex.lockEagerly();
    Lock lock(mutex, std::adopt_lock);
    for (const DirectoryWatches::Change& c : changes)
        changed(c);
    bool givenUp = false;
    std::shared_ptr<const DirectoryListing> listing = takeLocked(host, lock, givenUp);
    if (givenUp) {
        unlockAndWake(lock);
        errno = EINTR;
        return nullptr;
    }
    if (!listing) {
        unlockAndWake(lock);
        listing = ReadListingInParts(directory);
        if (!listing)
            return nullptr;
        lock.lock();
    }
    enteredLocked(host, directory, listing, skip);
    unlockAndWake(lock);
    return listing;
}

DirectoryReadAhead::Opened DirectoryReadAhead::Shared::opened(const QByteArray& host)
{
    if (!active)
        return {};
    // No message turn since the last hand-over took the kernel's news.
    mutex.lockEagerly();
    Lock lock(mutex, std::adopt_lock);
    Node* const found = lookUp(host);
    if (!found)
        return {};
    const NodePtr node = found->shared_from_this();
    if (!waitForRead(node, lock)) {
        errno = EINTR;
        return {nullptr, -1, true};
    }
    if (!node->inTree || node->state != Node::Ready || !node->handle)
        return {};
    return {node->handle, node->stored};
}

std::shared_ptr<const DirectoryListing> DirectoryReadAhead::Shared::takeLocked(const QByteArray& host, Lock& lock,
                                                                           bool& givenUp)
{
    Node* const found = lookUp(host);
    if (!found) {
        // The walk's first directory; any other unknown one (its parent's
        // listing changed under the walk) is read by the walk alone.
        if (!root) {
            root = std::make_shared<Node>();
            root->host = host;
            root->state = Node::Claimed;
            byHost.emplace(host, root.get());
        }
        return nullptr;
    }
    const NodePtr node = found->shared_from_this();
    caughtUpWith(*node);
    if (!waitForRead(node, lock)) {
        givenUp = true;
        return nullptr;
    }
    if (!node->inTree)
        return nullptr;
    passBefore(node.get());
    std::shared_ptr<const DirectoryListing> listing;
    if (node->state == Node::Ready) {
        listing = node->listing;
        --ready;
        readyBytes -= node->bytes;
        node->state = Node::Entered;
        // Room for another; refilled in batches, not one wake-up per
        // directory.
        mayHaveWork = true;
        if (!starved && windowLow())
            wakeReaderLater();
    } else if (node->state != Node::Entered) {
        if (node->state == Node::Queued) {
            queued.erase(node.get());
            // Not read for want of room: what was read is further ahead.
            if (!windowLow() && window < mostWindow) {
                window = std::min(mostWindow, window + window / 4);
                wakeReaderLater();
            }
        }
        node->state = Node::Claimed;
    }
    return listing;
}

void DirectoryReadAhead::Shared::enteredLocked(const QByteArray& host, const SharedDirectory& directory,
                                               std::shared_ptr<const DirectoryListing> listing,
                                               const QSet<QByteArray>& skip)
{
    Node* const found = lookUp(host);
    if (!found)
        return;
    Node& node = *found;
    if (node.state == Node::Queued)
        queued.erase(&node);
    const bool read = node.listing != listing;
    if (read) {
        forgetChildren(node);
        if (node.listing)
            freeLater(std::move(node.listing));
        if (!node.remote)
            queueChildren(node, ChildrenOf(node, *listing, skip));
        // A large directory's parts go as the walk moves through them: only
        // a whole listing is kept, to be known again by the other pass.
        if (!listing->rest)
            node.listing = std::move(listing);
    } else if (!skip.isEmpty()) {
        std::erase_if(node.children, [this, &skip](const NodePtr& c) {
            if (!skip.contains(c->name))
                return false;
            forget(*c);
            freeLater(c);
            return true;
        });
    }
    // The walk's own descriptor: the subdirectories open relative to what it
    // works in, whatever happens to the path.
    if (node.handle && node.handle != directory)
        freeLater(std::move(node.handle));
    node.handle = directory;
    node.state = Node::Entered;
    // Only a listing the walk read itself names directories not yet known.
    if (read && !node.children.empty()) {
        mayHaveWork = true;
        if (starved || windowLow())
            wakeReaderLater();
    }
}

DirectoryReadAhead::Node* DirectoryReadAhead::Shared::lookUp(const QByteArray& host)
{
    if (lastLookedUp && lastLookedUp->inTree && lastLookedUp->host == host)
        return lastLookedUp.get();
    const auto it = byHost.find(host);
    if (it == byHost.end())
        return nullptr;
    lastLookedUp = it->second->shared_from_this();
    return it->second;
}

bool DirectoryReadAhead::Shared::waitForRead(const NodePtr& node, Lock& lock)
{
    // Wake-ups for other directories do not put the turn off.
    auto turnAt = std::chrono::steady_clock::now() + WaitSlice;
    while (node->state == Node::Reading && node->inTree) {
        ++waiting;
        const bool sliceOver = mutex.waitUntil(waitersWait, turnAt) == std::cv_status::timeout;
        --waiting;
        if (!sliceOver || node->state != Node::Reading || !node->inTree)
            continue;
        // A slow read, perhaps one that hangs: the waiting thread's turn
        // (a message turn on the GUI thread), with the lock let go.
        lock.unlock();
        const bool goOn = TakeWaitTurn();
        lock.lock();
        if (!goOn)
            return false;
        turnAt = std::chrono::steady_clock::now() + WaitSlice;
    }
    return true;
}

void DirectoryReadAhead::Shared::work(size_t worker)
{
    Lock lock(mutex);
    while (!stopping) {
        if (!toFree.empty() || !toRelease.empty()) {
            freeWhatWaits(lock, worker);
            continue;
        }
        // A few at a time: each taking of the lock is a chance to wait for
        // it, for the walk too.
        std::vector<NodePtr> batch;
        const bool enough = readers >= wanted;
        while (!enough && !queued.empty() && batch.size() < BatchSize && !windowFull()) {
            Node* node = *queued.begin();
            queued.erase(queued.begin());
            node->state = Node::Reading;
            ++reading;
            batch.push_back(node->shared_from_this());
        }
        if (batch.empty()) {
            // Waits for the walk to take listings, or for directories to
            // become known, or for the readers to be too few.
            if (!enough) {
                starved = !windowFull();
                mayHaveWork = false;
            }
            if (waiting)
                waitersWait.notify_all();
            sleepers.sleep(worker, lock);
            continue;
        }
        starved = false;
        // More may be there: the workers join in one by one, as many as
        // are wanted.
        ++readers;
        read(batch, lock, worker, readers < wanted && !windowFull());
        --readers;
    }
    ended[worker] = 1;
    if (waiting)
        waitersWait.notify_all();
}

void DirectoryReadAhead::Shared::freeWhatWaits(Lock& lock, size_t worker)
{
    // Freed here: memory a worker took is given back, and a directory read
    // closed, at a cost the walk need not pay.
    std::vector<Freed> freed;
    freed.swap(toFree);
    std::vector<int> released;
    released.swap(toRelease);
    inCall[worker] = 1;
    lock.unlock();
    freed.clear();
    for (int wd : released)
        watches.release(wd);
    lock.lock();
    inCall[worker] = 0;
}

std::vector<DirectoryReadAhead::NodePtr> DirectoryReadAhead::Shared::ChildrenOf(Node& node,
                                                                               const DirectoryListing& listing,
                                                                               const QSet<QByteArray>& skip)
{
    std::vector<NodePtr> children;
    for (size_t i = 0; i < listing.entries.size(); ++i) {
        const DirectoryListing::Entry& e = listing.entries[i];
        if (!MayBeEntered(listing, e))
            continue;
        QByteArray name(listing.name(e), e.length);
        if (skip.contains(name))
            continue;
        auto child = std::make_shared<Node>();
        child->host = HostChild(node.host, name);
        child->name = std::move(name);
        child->parent = &node;
        child->rank = node.rank;
        child->rank.push_back(quint32(i));
        children.push_back(std::move(child));
    }
    return children;
}

void DirectoryReadAhead::Shared::queueChildren(Node& node, std::vector<NodePtr> children)
{
    if (children.empty())
        return;
    // In walk order among themselves, and all before whatever comes after
    // them: each goes in where the one before it went.
    auto at = queued.lower_bound(children.front().get());
    for (NodePtr& child : children) {
        if (!byHost.emplace(child->host, child.get()).second)
            continue;
        at = std::next(queued.insert(at, child.get()));
        node.children.push_back(std::move(child));
    }
}

void DirectoryReadAhead::Shared::read(const std::vector<NodePtr>& batch, Lock& lock, size_t worker, bool wakeAnother)
{
    struct Job {
        // Held: the lock is let go while the job runs.
        NodePtr parentNode;
        SharedDirectory parent;
        // The parent's watch, taken here when it had none yet, by this job
        // or by the first of the batch with the same parent.
        DirectoryWatches::Watch parentWatch;
        bool parentWatched = false;
        bool parentWatchShared = false;
        SharedDirectory handle;
        DirectoryWatches::Watch watch;
        bool remote = false;
        bool readable = false;
    };
    std::vector<Job> jobs(batch.size());
    for (size_t i = 0; i < batch.size(); ++i) {
        Node& parent = *batch[i]->parent;
        jobs[i].parentNode = parent.shared_from_this();
        jobs[i].parent = parent.handle;
        jobs[i].parentWatched = parent.wd >= 0;
    }
    const int another = wakeAnother ? sleepers.choose() : -1;
    inCall[worker] = 1;
    lock.unlock();
    sleepers.wake(another);
    bool runningShort = false;
    for (Job& job : jobs) {
        if (!job.parent)
            continue;
        // A change of what the name refers to must be seen from the moment
        // the directory is opened by it.
        const size_t i = size_t(&job - jobs.data());
        if (!job.parentWatched) {
            // Siblings come in batches: one watch of their parent serves all.
            const auto same = std::find_if(jobs.begin(), jobs.begin() + ptrdiff_t(i), [&job](const Job& j) {
                return j.parent == job.parent && j.parentWatch.wd >= 0 && !j.parentWatchShared;
            });
            job.parentWatchShared = same != jobs.begin() + ptrdiff_t(i);
            job.parentWatch = job.parentWatchShared ? same->parentWatch : watches.add(job.parent->fd());
            if (job.parentWatch.wd < 0)
                continue;
        }
        job.handle = OpenDirectoryAt(job.parent->fd(), batch[i]->name.constData(), false);
        if (!job.handle) {
            runningShort = runningShort || errno == EMFILE || errno == ENFILE;
            continue;
        }
        job.remote = remote.contains(job.handle->fd(), lastDevice[worker]);
        if (!job.remote)
            job.watch = watches.add(job.handle->fd());
    }
    lock.lock();
    inCall[worker] = 0;
    std::vector<int> released;
    for (size_t i = 0; i < batch.size(); ++i) {
        Job& job = jobs[i];
        Node& node = *batch[i];
        if (job.parentWatch.wd >= 0) {
            // The job that took the watch gives it to the parent or back; a
            // child in the tree has its parent there too.
            Node& parent = *job.parentNode;
            const bool changed = watches.changedSince(job.parentWatch);
            if (!job.parentWatchShared) {
                if (parent.inTree && parent.wd < 0 && !changed)
                    registerWatch(parent, job.parentWatch.wd);
                else
                    released.push_back(job.parentWatch.wd);
            }
            // What the name refers to may have changed since it was opened.
            if (changed) {
                if (job.watch.wd >= 0)
                    released.push_back(job.watch.wd);
                continue;
            }
        }
        if (job.watch.wd < 0)
            continue;
        if (!node.inTree) {
            released.push_back(job.watch.wd);
            continue;
        }
        registerWatch(node, job.watch.wd);
        job.readable = !node.stale && !watches.changedSince(job.watch);
    }
    if (!released.empty()) {
        toRelease.insert(toRelease.end(), released.begin(), released.end());
        wakeWorkerLater();
    }
    // Someone waits for a read that has ended.
    bool readEnded = false;
    for (size_t i = 0; i < batch.size(); ++i) {
        Job& job = jobs[i];
        Node& node = *batch[i];
        if (job.readable && (stopping || readyBytes >= limits.bytes)) {
            // The listings read so far took the room: the rest waits.
            --reading;
            node.state = Node::Failed;
            freeLater(std::move(job.handle));
            requeue(node);
            continue;
        }
        auto listing = std::make_shared<DirectoryListing>();
        bool ok = false;
        std::vector<NodePtr> children;
        int stored = -1;
        if (job.readable) {
            inCall[worker] = 1;
            lock.unlock();
            if (std::exchange(readEnded, false))
                waitersWait.notify_all();
            // Its name, place and host path stay as they are while it is read.
            ok = ReadDirectory(*job.handle, *listing);
            if (ok) {
                children = ChildrenOf(node, *listing, {});
                // What the walk asks of each subdirectory it enters, on a
                // file system that keeps them (FAT has its own, read there).
                stored = StoredAttributesOfOpen(job.handle->fd(), false);
            }
            lock.lock();
            inCall[worker] = 0;
        }
        finish(node, std::move(job.handle), ok ? std::move(listing) : nullptr, std::move(children), stored,
               job.remote);
        mayHaveWork = true;
        readEnded = readEnded || waiting > 0;
    }
    if (runningShort) {
        std::vector<SharedDirectory> dropped;
        holdFewerDescriptors(dropped);
        for (SharedDirectory& d : dropped)
            freeLater(std::move(d));
    }
    if (readEnded) {
        lock.unlock();
        waitersWait.notify_all();
        lock.lock();
    }
}

void DirectoryReadAhead::Shared::finish(Node& node, SharedDirectory handle, std::shared_ptr<DirectoryListing> listing,
                                        std::vector<NodePtr> children, int stored, bool remote)
{
    --reading;
    if (handle && (!listing || !node.inTree || node.stale))
        freeLater(std::move(handle));
    if (!node.inTree) {
        unwatch(node);
        return;
    }
    if (node.stale) {
        node.stale = false;
        node.state = Node::Failed;
        requeue(node);
        return;
    }
    if (!listing) {
        unwatch(node);
        node.state = Node::Failed;
        node.remote = remote;
        return;
    }
    node.handle = std::move(handle);
    node.stored = stored;
    node.bytes = SizeOf(*listing);
    node.listing = std::move(listing);
    node.state = Node::Ready;
    ++ready;
    readyBytes += node.bytes;
    queueChildren(node, std::move(children));
}

void DirectoryReadAhead::Shared::registerWatch(Node& node, int wd)
{
    if (node.wd >= 0)
        unwatch(node);
    node.wd = wd;
    byWatch.emplace(wd, &node);
}

void DirectoryReadAhead::Shared::unwatch(Node& node)
{
    if (node.wd < 0)
        return;
    auto [from, to] = byWatch.equal_range(node.wd);
    for (auto it = from; it != to; ++it)
        if (it->second == &node) {
            byWatch.erase(it);
            break;
        }
    // The node's share of the watch; the watch stays while another node of
    // the same directory (a bind mount) holds it.
    toRelease.push_back(node.wd);
    node.wd = -1;
    if (toRelease.size() >= FreeInBatchesOf)
        wakeFreerLater();
}

void DirectoryReadAhead::Shared::changed(const DirectoryWatches::Change& change)
{
    if (change.mask & IN_Q_OVERFLOW) {
        // Changes were lost: nothing read ahead is trusted any more.
        std::vector<Node*> all;
        for (const auto& [host, node] : byHost)
            all.push_back(node);
        for (Node* node : all)
            if (node->inTree && (node->state == Node::Ready || node->state == Node::Reading))
                requeue(*node);
        return;
    }
    std::vector<Node*> nodes;
    auto [from, to] = byWatch.equal_range(change.wd);
    for (auto it = from; it != to; ++it)
        nodes.push_back(it->second);
    for (Node* node : nodes) {
        if (!node->inTree)
            continue;
        if (node->state == Node::Ready || node->state == Node::Reading) {
            requeue(*node);
            continue;
        }
        if (change.mask & DirectoryWatches::SelfChanges) {
            // Paths below it may name other directories now.
            forgetChildren(*node);
            continue;
        }
        if (change.name.isEmpty())
            continue;
        for (const NodePtr& c : node->children)
            if (c->name == change.name
                && (c->state == Node::Ready || c->state == Node::Reading || c->state == Node::Failed))
                requeue(*c);
    }
}

void DirectoryReadAhead::Shared::requeue(Node& node)
{
    if (node.state == Node::Reading) {
        node.stale = true;
        return;
    }
    // Forgotten while it was read: only the reader's batch still holds it,
    // and the queue must not point at it once that batch is gone.
    if (node.remote || !node.inTree)
        return;
    forgetChildren(node);
    release(node);
    node.state = Node::Queued;
    queued.insert(&node);
    mayHaveWork = true;
    wakeWorker();
}

void DirectoryReadAhead::Shared::forget(Node& node)
{
    if (node.state == Node::Queued)
        queued.erase(&node);
    forgetChildren(node);
    release(node);
    byHost.erase(node.host);
    node.inTree = false;
}

void DirectoryReadAhead::Shared::release(Node& node)
{
    if (node.state == Node::Ready) {
        --ready;
        readyBytes -= node.bytes;
    }
    unwatch(node);
    if (node.listing)
        freeLater(std::move(node.listing));
    if (node.handle)
        freeLater(std::move(node.handle));
    node.bytes = 0;
}

void DirectoryReadAhead::Shared::forgetChildren(Node& node)
{
    for (NodePtr& c : node.children) {
        forget(*c);
        freeLater(std::move(c));
    }
    node.children.clear();
}

void DirectoryReadAhead::Shared::passBefore(Node* node)
{
    // The walk goes in pre-order: what lies before the directory it enters
    // now will not be entered any more.
    for (Node* n = node; n->parent; n = n->parent) {
        std::vector<NodePtr>& siblings = n->parent->children;
        const auto at = std::find_if(siblings.begin(), siblings.end(), [n](const NodePtr& c) { return c.get() == n; });
        for (auto it = siblings.begin(); it != at; ++it) {
            forget(**it);
            freeLater(std::move(*it));
        }
        siblings.erase(siblings.begin(), at);
    }
}

void DirectoryReadAhead::Shared::releaseDescriptors()
{
    std::vector<SharedDirectory> dropped;
    {
        Lock lock(mutex);
        holdFewerDescriptors(dropped);
        // Those already let go, too: the caller needs the room now.
        std::erase_if(toFree, [&dropped](Freed& f) {
            if (!std::holds_alternative<SharedDirectory>(f))
                return false;
            dropped.push_back(std::move(std::get<SharedDirectory>(f)));
            return true;
        });
    }
    dropped.clear();
}

void DirectoryReadAhead::Shared::holdFewerDescriptors(std::vector<SharedDirectory>& out)
{
    window = std::max<size_t>(1, std::min(window, reading + ready) / 2);
    mostWindow = window;
    for (const auto& [host, node] : byHost)
        if (node->state == Node::Ready && node->handle)
            out.push_back(std::move(node->handle));
}

template <typename T>
void DirectoryReadAhead::Shared::freeLater(T what)
{
    toFree.emplace_back(std::move(what));
    if (toFree.size() >= FreeInBatchesOf)
        wakeFreerLater();
}

void DirectoryReadAhead::Shared::wakeWorkerLater()
{
    if (sleepers.count())
        wakeLater = true;
}

void DirectoryReadAhead::Shared::wakeReaderLater()
{
    if (readers < wanted)
        wakeWorkerLater();
}

void DirectoryReadAhead::Shared::wakeFreerLater()
{
    if (readers == 0)
        wakeWorkerLater();
}

void DirectoryReadAhead::Shared::unlockAndWake(Lock& lock)
{
    const int chosen = std::exchange(wakeLater, false) ? sleepers.choose() : -1;
    lock.unlock();
    sleepers.wake(chosen);
}

void DirectoryReadAhead::Shared::wakeWorker()
{
    sleepers.wake(sleepers.choose());
}

void DirectoryReadAhead::Shared::caughtUpWith(const Node& node)
{
    // Only when every reader wanted is busy: a worker still on its way to
    // the queue is not too few.
    if ((node.state != Node::Queued && node.state != Node::Reading) || readers < wanted
        || wanted >= size_t(limits.workers))
        return;
    ++wanted;
    wakeReaderLater();
}

bool DirectoryReadAhead::Shared::windowFull() const
{
    return reading + ready >= window || readyBytes >= limits.bytes;
}

bool DirectoryReadAhead::Shared::windowLow() const
{
    return reading + ready <= window - window / 4 && readyBytes <= limits.bytes - limits.bytes / 4;
}

void DirectoryReadAhead::Shared::waitUntilIdle()
{
    Lock lock(mutex);
    if (!active)
        return;
    ++waiting;
    // A sleeping worker looks once more, and says so when it finds nothing.
    sleepers.wakeAll();
    while (reading != 0 || mayHaveWork)
        mutex.wait(waitersWait);
    --waiting;
}
