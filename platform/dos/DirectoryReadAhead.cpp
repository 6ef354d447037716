// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/DirectoryReadAhead.h"

#include "platform/dos/DosPath.h"
#include "platform/dos/StoredAttributes.h"
#include "platform/rtl/FileName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace {
qint64 MonotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// What can change a listing, or what a name in it refers to.
constexpr uint32_t EntryChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t SelfChanges = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;
// A change of attributes counts too: what a worker read of a directory's
// stored attributes must hold as its listing does.
constexpr uint32_t Watched = EntryChanges | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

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

size_t SizeOf(const DirectoryListing& listing)
{
    return sizeof listing + size_t(listing.names.capacity())
           + listing.entries.capacity() * sizeof(DirectoryListing::Entry);
}
}

struct DirectoryReadAhead::Node : std::enable_shared_from_this<Node> {
    enum State {
        Queued,  // known, not read
        Reading, // a worker reads it
        Ready,   // read ahead, waiting for the walk
        Claimed, // the walk reads it itself
        Entered, // the walk is or was in it
        Failed,  // could not be read ahead
    };
    QByteArray host;
    QByteArray name;
    Node* parent = nullptr;
    State state = Queued;
    bool attached = true;
    // Changed while it was read: read again.
    bool stale = false;
    SharedDirectory handle;
    std::shared_ptr<const DirectoryListing> listing;
    size_t bytes = 0;
    // Its user.DOSATTRIB bits, read with the listing (-1: none).
    int stored = -1;
    // Its place in the walk's order: the listing positions on the way down.
    std::vector<quint32> rank;
    // In the order of the listing.
    std::vector<NodePtr> children;
    int wd = -1;
};

bool DirectoryReadAhead::InWalkOrder::operator()(const Node* a, const Node* b) const
{
    if (a->rank != b->rank)
        return a->rank < b->rank;
    return a < b;
}

void DirectoryReadAhead::SpinningMutex::lock()
{
    // Some tens of microseconds: longer than the lock is held but by a
    // holder the scheduler has put aside.
    for (int i = 0; i < 500; ++i) {
        if (mutex_.try_lock())
            return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    mutex_.lock();
}

DirectoryReadAhead::Limits DirectoryReadAhead::walkLimits()
{
    // A dozen reads in flight keep a disk's queue or a network file
    // system's round trips busy; more contend on the one walk. A window of
    // 32 directories a worker lets them run far enough ahead that the walk
    // rarely waits, while a few hundred listings of ordinary size take a few
    // megabytes at most; the byte bound keeps very large directories from
    // adding more than that.
    const int workers = std::min(12, int(std::max(2u, std::thread::hardware_concurrency())));
    return {workers, 32 * size_t(workers), 8u << 20, 100'000};
}

DirectoryReadAhead::DirectoryReadAhead(Limits limits)
    : limits_(limits)
    , started_(limits.slowStepNs == 0)
{
    notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Without change notification nothing read ahead could be trusted.
    if (notify_ >= 0 && started_)
        startWorkers();
}

void DirectoryReadAhead::startWorkers()
{
    for (int i = 0; i < limits_.workers; ++i)
        workers_.emplace_back([this] { work(); });
}

DirectoryReadAhead::~DirectoryReadAhead()
{
    {
        std::lock_guard<SpinningMutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : workers_)
        t.join();
    if (root_)
        forget(*root_);
    root_.reset();
    if (notify_ >= 0)
        ::close(notify_);
}

std::shared_ptr<const DirectoryListing> DirectoryReadAhead::list(const QByteArray& host,
                                                             const SharedDirectory& directory,
                                                             const QSet<QByteArray>& skip)
{
    if (notify_ < 0 || !started_) {
        const bool slow = notify_ >= 0 && stepWasSlow();
        auto own = std::make_shared<DirectoryListing>();
        if (!ReadDirectory(*directory, *own))
            return nullptr;
        if (notify_ >= 0)
            walkedAlone(host, directory, own, skip, slow);
        return own;
    }
    const std::vector<Change> changes = readChanges();
    Lock lock(mutex_);
    std::shared_ptr<const DirectoryListing> listing = takeLocked(host, changes, lock);
    if (!listing) {
        letGo(lock);
        auto own = std::make_shared<DirectoryListing>();
        if (!ReadDirectory(*directory, *own))
            return nullptr;
        listing = std::move(own);
        lock.lock();
    }
    enteredLocked(host, directory, listing, skip);
    letGo(lock);
    return listing;
}

bool DirectoryReadAhead::stepWasSlow()
{
    // What the walk does between two directories (its file pass, opening
    // the subdirectories, reading them) takes microseconds from the page
    // cache and far longer from a disk or over a network. Not for a few
    // that the scheduler made slow: for a quarter of those in a row of 64.
    if (lastListedAt_ == 0)
        return false;
    slowSteps_ += MonotonicNs() - lastListedAt_ > limits_.slowStepNs + lastEntries_ * 1000;
    if (++steps_ % 64)
        return false;
    const bool slow = slowSteps_ >= 16;
    slowSteps_ = 0;
    return slow;
}

void DirectoryReadAhead::walkedAlone(const QByteArray& host, const SharedDirectory& directory,
                                     std::shared_ptr<const DirectoryListing> listing, const QSet<QByteArray>& skip,
                                     bool start)
{
    // Until the workers start, only the way down to the walk's directory is
    // kept: from the page cache, that is all the walk pays for.
    while (!path_.empty() && !IsAtOrBelow(host, path_.back().host))
        path_.pop_back();
    // Read again by its other pass.
    if (!path_.empty() && path_.back().host == host)
        path_.pop_back();
    lastEntries_ = qint64(listing->entries.size());
    path_.push_back({host, directory, std::move(listing), skip});
    if (start) {
        startFromPath();
        startWorkers();
    }
    lastListedAt_ = MonotonicNs();
}

void DirectoryReadAhead::startFromPath()
{
    // The tree so far: the walk's way down, each directory entered. What
    // lies before the way in each listing has been walked; what lies after
    // it, and everything below the walk's directory, comes next.
    Lock lock(mutex_);
    started_ = true;
    Node* parent = nullptr;
    size_t levels = 0;
    for (; levels < path_.size(); ++levels) {
        const Step& step = path_[levels];
        auto node = std::make_shared<Node>();
        node->host = step.host;
        node->state = Node::Entered;
        node->handle = step.directory;
        node->listing = step.listing;
        if (parent) {
            node->name = step.host.mid(parent->host.size() + (parent->host.endsWith('/') ? 0 : 1));
            const DirectoryListing::Entry* at = parent->listing->find(node->name);
            // Not a subdirectory the parent's listing names: the way ends.
            if (!at || node->name.contains('/'))
                break;
            node->parent = parent;
            node->rank = parent->rank;
            node->rank.push_back(quint32(at - parent->listing->entries.data()));
            parent->children.push_back(node);
        } else {
            root_ = node;
        }
        byHost_.emplace(node->host, node.get());
        parent = node.get();
    }
    for (size_t level = 0; level < levels; ++level) {
        Node& node = *byHost_.at(path_[level].host);
        std::vector<NodePtr> later = ChildrenOf(node, *node.listing, path_[level].skip);
        if (level + 1 < levels) {
            const std::vector<quint32>& down = node.children.front()->rank;
            std::erase_if(later, [&down](const NodePtr& c) { return c->rank <= down; });
        }
        queueChildren(node, std::move(later));
    }
    maybeWork_ = true;
    path_.clear();
}

DirectoryReadAhead::Opened DirectoryReadAhead::opened(const QByteArray& host)
{
    if (notify_ < 0 || !started_)
        return {};
    // No message turn since the last hand-over took the kernel's news.
    Lock lock(mutex_);
    const auto it = byHost_.find(host);
    if (it == byHost_.end())
        return {};
    Node* node = it->second;
    waitForRead(*node, lock);
    if (!node->attached || node->state != Node::Ready)
        return {};
    return {node->handle, node->stored};
}

std::shared_ptr<const DirectoryListing> DirectoryReadAhead::take(const QByteArray& host)
{
    if (notify_ < 0 || !started_)
        return nullptr;
    const std::vector<Change> changes = readChanges();
    Lock lock(mutex_);
    std::shared_ptr<const DirectoryListing> listing = takeLocked(host, changes, lock);
    letGo(lock);
    return listing;
}

std::shared_ptr<const DirectoryListing> DirectoryReadAhead::takeLocked(const QByteArray& host,
                                                                   const std::vector<Change>& changes, Lock& lock)
{
    for (const Change& c : changes)
        changed(c);
    const auto it = byHost_.find(host);
    if (it == byHost_.end()) {
        // The walk's first directory; any other unknown one (its parent's
        // listing changed under the walk) is read by the walk alone.
        if (!root_) {
            root_ = std::make_shared<Node>();
            root_->host = host;
            root_->state = Node::Claimed;
            byHost_.emplace(host, root_.get());
        }
        return nullptr;
    }
    Node* node = it->second;
    waitForRead(*node, lock);
    if (!node->attached)
        return nullptr;
    passBefore(node);
    std::shared_ptr<const DirectoryListing> listing;
    if (node->state == Node::Ready) {
        listing = node->listing;
        --ready_;
        readyBytes_ -= node->bytes;
        node->state = Node::Entered;
        // Room for another; refilled in batches, not one wake-up per
        // directory.
        maybeWork_ = true;
        if (!starved_ && windowLow())
            wakeWorkerLater();
    } else if (node->state != Node::Entered) {
        if (node->state == Node::Queued)
            queued_.erase(node);
        node->state = Node::Claimed;
    }
    return listing;
}

void DirectoryReadAhead::entered(const QByteArray& host, const SharedDirectory& directory,
                                 std::shared_ptr<const DirectoryListing> listing, const QSet<QByteArray>& skip)
{
    if (notify_ < 0)
        return;
    if (!started_) {
        walkedAlone(host, directory, std::move(listing), skip, stepWasSlow());
        return;
    }
    Lock lock(mutex_);
    enteredLocked(host, directory, std::move(listing), skip);
    letGo(lock);
}

void DirectoryReadAhead::enteredLocked(const QByteArray& host, const SharedDirectory& directory,
                                       std::shared_ptr<const DirectoryListing> listing, const QSet<QByteArray>& skip)
{
    const auto it = byHost_.find(host);
    if (it == byHost_.end())
        return;
    Node& node = *it->second;
    if (node.state == Node::Queued)
        queued_.erase(&node);
    const bool read = node.listing != listing;
    if (read) {
        forgetChildren(node);
        node.listing = std::move(listing);
        queueChildren(node, ChildrenOf(node, *node.listing, skip));
    } else if (!skip.isEmpty()) {
        std::erase_if(node.children, [this, &skip](const NodePtr& c) {
            if (!skip.contains(c->name))
                return false;
            forget(*c);
            return true;
        });
    }
    // The walk's own descriptor: the subdirectories open relative to what it
    // works in, whatever happens to the path.
    node.handle = directory;
    node.state = Node::Entered;
    // Only a listing the walk read itself names directories not yet known.
    if (read) {
        maybeWork_ = true;
        if (starved_ || windowLow())
            wakeWorkerLater();
    }
}

void DirectoryReadAhead::work()
{
    Lock lock(mutex_);
    while (!stopping_) {
        if (!graveyard_.empty()) {
            std::vector<Buried> dead;
            dead.swap(graveyard_);
            lock.unlock();
            dead.clear();
            lock.lock();
        }
        if (!unwatched_.empty())
            removeWatches(lock);
        // Removing them let go of the lock.
        if (stopping_)
            break;
        // A few at a time: each taking of the lock is a chance to wait for
        // it, for the walk too.
        std::vector<NodePtr> batch;
        while (!queued_.empty() && batch.size() < BatchSize && !windowFull()) {
            Node* node = *queued_.begin();
            queued_.erase(queued_.begin());
            node->state = Node::Reading;
            ++reading_;
            batch.push_back(node->shared_from_this());
        }
        if (batch.empty()) {
            const bool full = windowFull();
            // Waits for the walk to take listings, or for directories to
            // become known.
            starved_ = !full;
            maybeWork_ = false;
            if (waiting_)
                done_.notify_all();
            ++sleeping_;
            work_.wait(lock);
            --sleeping_;
            continue;
        }
        starved_ = false;
        // More may be there: the workers join in one by one, as long as
        // each finds something.
        read(batch, lock, !windowFull() && sleeping_ > 0);
    }
}

std::vector<DirectoryReadAhead::NodePtr> DirectoryReadAhead::ChildrenOf(Node& node, const DirectoryListing& listing,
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

void DirectoryReadAhead::queueChildren(Node& node, std::vector<NodePtr> children)
{
    if (children.empty())
        return;
    // In walk order among themselves, and all before whatever comes after
    // them: each goes in where the one before it went.
    auto at = queued_.lower_bound(children.front().get());
    for (NodePtr& child : children) {
        if (!byHost_.emplace(child->host, child.get()).second)
            continue;
        at = std::next(queued_.insert(at, child.get()));
        node.children.push_back(std::move(child));
    }
}

void DirectoryReadAhead::read(const std::vector<NodePtr>& batch, Lock& lock, bool wakeAnother)
{
    struct Job {
        SharedDirectory parent;
        SharedDirectory handle;
        int wd = -1;
        bool readable = false;
    };
    std::vector<Job> jobs(batch.size());
    // Someone waits for a read that has ended.
    bool tell = false;
    for (size_t i = 0; i < batch.size(); ++i) {
        Node& parent = *batch[i]->parent;
        // A change of what the name refers to must be seen from the moment
        // the directory is opened by it.
        if (parent.wd >= 0 || watch(parent, parent.handle->fd()))
            jobs[i].parent = parent.handle;
    }
    lock.unlock();
    // Woken with the lock let go, so that the one woken need not wait for it.
    if (wakeAnother)
        work_.notify_one();
    for (size_t i = 0; i < batch.size(); ++i) {
        if (!jobs[i].parent)
            continue;
        jobs[i].handle = OpenDirectoryAt(jobs[i].parent->fd(), batch[i]->name.constData(), false);
        if (jobs[i].handle)
            jobs[i].wd = addWatch(jobs[i].handle->fd());
    }
    lock.lock();
    for (size_t i = 0; i < batch.size(); ++i) {
        if (jobs[i].wd < 0)
            continue;
        registerWatch(*batch[i], jobs[i].wd);
        jobs[i].readable = batch[i]->attached && !batch[i]->stale;
    }
    for (size_t i = 0; i < batch.size(); ++i) {
        if (jobs[i].readable && readyBytes_ >= limits_.bytes) {
            // The listings read so far took the room: the rest waits.
            --reading_;
            batch[i]->state = Node::Failed;
            requeue(*batch[i]);
            continue;
        }
        auto listing = std::make_shared<DirectoryListing>();
        bool ok = false;
        std::vector<NodePtr> children;
        int stored = -1;
        if (jobs[i].readable) {
            lock.unlock();
            if (std::exchange(tell, false))
                done_.notify_all();
            // Its name, place and host path stay as they are while it is read.
            ok = ReadDirectory(*jobs[i].handle, *listing);
            if (ok) {
                children = ChildrenOf(*batch[i], *listing, {});
                // What the walk asks of each subdirectory it enters, on a
                // file system that keeps them (FAT has its own, read there).
                stored = StoredAttributesOfOpen(jobs[i].handle->fd(), false);
            }
            lock.lock();
        }
        finish(*batch[i], std::move(jobs[i].handle), ok ? std::move(listing) : nullptr, std::move(children), stored);
        maybeWork_ = true;
        tell = tell || waiting_ > 0;
    }
    if (tell) {
        lock.unlock();
        done_.notify_all();
        lock.lock();
    }
}

void DirectoryReadAhead::finish(Node& node, SharedDirectory handle, std::shared_ptr<DirectoryListing> listing,
                                std::vector<NodePtr> children, int stored)
{
    --reading_;
    if (!node.attached) {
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
        return;
    }
    node.handle = std::move(handle);
    node.stored = stored;
    node.bytes = SizeOf(*listing);
    node.listing = std::move(listing);
    node.state = Node::Ready;
    ++ready_;
    readyBytes_ += node.bytes;
    queueChildren(node, std::move(children));
}

int DirectoryReadAhead::addWatch(int fd)
{
    // By the descriptor: the directory opened, whatever its path names now.
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return ::inotify_add_watch(notify_, path, Watched);
}

bool DirectoryReadAhead::watch(Node& node, int fd)
{
    if (node.wd >= 0)
        return true;
    const int wd = addWatch(fd);
    if (wd < 0)
        return false;
    registerWatch(node, wd);
    return true;
}

void DirectoryReadAhead::registerWatch(Node& node, int wd)
{
    if (node.wd >= 0)
        unwatch(node);
    node.wd = wd;
    byWatch_.emplace(wd, &node);
    // A change reported before the watch was known here.
    if (early_.remove(wd))
        node.stale = node.state == Node::Reading;
}

void DirectoryReadAhead::removeWatches(Lock& lock)
{
    std::vector<int> unused;
    for (int wd : unwatched_)
        if (byWatch_.count(wd) == 0)
            unused.push_back(wd);
    unwatched_.clear();
    lock.unlock();
    for (int wd : unused)
        ::inotify_rm_watch(notify_, wd);
    lock.lock();
    // Taken up again meanwhile (the same directory under another path): that
    // watch is gone now.
    for (int wd : unused) {
        std::vector<Node*> nodes;
        auto [from, to] = byWatch_.equal_range(wd);
        for (auto it = from; it != to; ++it)
            nodes.push_back(it->second);
        for (Node* node : nodes) {
            unwatch(*node);
            if (node->attached && (node->state == Node::Ready || node->state == Node::Reading))
                requeue(*node);
        }
    }
}

void DirectoryReadAhead::unwatch(Node& node)
{
    if (node.wd < 0)
        return;
    auto [from, to] = byWatch_.equal_range(node.wd);
    for (auto it = from; it != to; ++it)
        if (it->second == &node) {
            byWatch_.erase(it);
            break;
        }
    // The same directory may be watched under another path (a bind mount).
    if (byWatch_.count(node.wd) == 0)
        unwatched_.push_back(node.wd);
    node.wd = -1;
}

std::vector<DirectoryReadAhead::Change> DirectoryReadAhead::readChanges()
{
    std::vector<Change> changes;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(notify_, buffer, sizeof buffer);
        if (n <= 0)
            return changes;
        for (ssize_t at = 0; at < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + ev->len);
            changes.push_back({ev->wd, ev->mask, ev->len ? QByteArray(ev->name) : QByteArray()});
        }
        // Room for another event was left: the queue is empty, and asking
        // again would only say so.
        if (size_t(n) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buffer)
            return changes;
    }
}

void DirectoryReadAhead::changed(const Change& change)
{
    const int wd = change.wd;
    const unsigned mask = change.mask;
    if (mask & IN_Q_OVERFLOW) {
        // Changes were lost: nothing read ahead is trusted any more.
        std::vector<Node*> all;
        for (const auto& [host, node] : byHost_)
            all.push_back(node);
        for (Node* node : all)
            if (node->attached && (node->state == Node::Ready || node->state == Node::Reading))
                requeue(*node);
        return;
    }
    std::vector<Node*> nodes;
    auto [from, to] = byWatch_.equal_range(wd);
    for (auto it = from; it != to; ++it)
        nodes.push_back(it->second);
    // A worker has the watch but has not told yet; a watch removed reports
    // its end, which changes nothing.
    if (nodes.empty() && !(mask & IN_IGNORED))
        early_.insert(wd);
    for (Node* node : nodes) {
        if (!node->attached)
            continue;
        if (node->state == Node::Ready || node->state == Node::Reading) {
            requeue(*node);
            continue;
        }
        if (mask & SelfChanges) {
            // Paths below it may name other directories now.
            forgetChildren(*node);
            continue;
        }
        if (change.name.isEmpty())
            continue;
        for (const NodePtr& c : node->children)
            if (c->name == change.name && (c->state == Node::Ready || c->state == Node::Reading || c->state == Node::Failed))
                requeue(*c);
    }
}

void DirectoryReadAhead::requeue(Node& node)
{
    if (node.state == Node::Reading) {
        node.stale = true;
        return;
    }
    forgetChildren(node);
    release(node);
    node.state = Node::Queued;
    queued_.insert(&node);
    maybeWork_ = true;
    wakeWorker();
}

void DirectoryReadAhead::forget(Node& node)
{
    if (node.state == Node::Queued)
        queued_.erase(&node);
    forgetChildren(node);
    release(node);
    byHost_.erase(node.host);
    node.attached = false;
}

void DirectoryReadAhead::release(Node& node)
{
    if (node.state == Node::Ready) {
        --ready_;
        readyBytes_ -= node.bytes;
    }
    unwatch(node);
    if (node.listing)
        bury(std::move(node.listing));
    if (node.handle)
        bury(std::move(node.handle));
    node.bytes = 0;
}

void DirectoryReadAhead::forgetChildren(Node& node)
{
    for (NodePtr& c : node.children) {
        forget(*c);
        bury(std::move(c));
    }
    node.children.clear();
}

template <typename T>
void DirectoryReadAhead::bury(T what)
{
    // Freed by a worker: memory a worker took is given back, and a directory
    // read closed, at a cost the walk need not pay.
    graveyard_.emplace_back(std::move(what));
    if (graveyard_.size() >= GraveyardSize)
        wakeWorkerLater();
}

void DirectoryReadAhead::waitForRead(Node& node, Lock& lock)
{
    while (node.state == Node::Reading && node.attached) {
        ++waiting_;
        done_.wait(lock);
        --waiting_;
    }
}

void DirectoryReadAhead::passBefore(Node* node)
{
    // The walk goes in pre-order: what lies before the directory it enters
    // now will not be entered any more.
    for (Node* n = node; n->parent; n = n->parent) {
        std::vector<NodePtr>& siblings = n->parent->children;
        const auto at = std::find_if(siblings.begin(), siblings.end(), [n](const NodePtr& c) { return c.get() == n; });
        for (auto it = siblings.begin(); it != at; ++it) {
            forget(**it);
            bury(std::move(*it));
        }
        siblings.erase(siblings.begin(), at);
    }
}

void DirectoryReadAhead::wakeWorkerLater()
{
    if (sleeping_)
        wakeLater_ = true;
}

void DirectoryReadAhead::letGo(Lock& lock)
{
    const bool wake = std::exchange(wakeLater_, false);
    lock.unlock();
    if (wake)
        work_.notify_one();
}

void DirectoryReadAhead::wakeWorker()
{
    if (sleeping_)
        work_.notify_one();
}

bool DirectoryReadAhead::windowFull() const
{
    return reading_ + ready_ >= limits_.directories || readyBytes_ >= limits_.bytes;
}

bool DirectoryReadAhead::windowLow() const
{
    return reading_ + ready_ <= limits_.directories - limits_.directories / 4
           && readyBytes_ <= limits_.bytes - limits_.bytes / 4;
}

void DirectoryReadAhead::waitUntilIdle()
{
    Lock lock(mutex_);
    if (notify_ < 0)
        return;
    ++waiting_;
    // A sleeping worker looks once more, and says so when it finds nothing.
    work_.notify_all();
    done_.wait(lock, [this] { return reading_ == 0 && !maybeWork_; });
    --waiting_;
}

size_t DirectoryReadAhead::heldListings()
{
    std::lock_guard<SpinningMutex> lock(mutex_);
    return ready_;
}

size_t DirectoryReadAhead::heldBytes()
{
    std::lock_guard<SpinningMutex> lock(mutex_);
    return readyBytes_;
}
