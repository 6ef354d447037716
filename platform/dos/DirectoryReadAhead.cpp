#include "platform/dos/DirectoryReadAhead.h"

#include "platform/dos/DosPath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
constexpr uint32_t Watched = EntryChanges | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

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

struct DirectoryReadAhead::Node {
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
    // Nothing in this part of the tree is left to read (until a change).
    bool done = false;
    SharedDirectory handle;
    std::shared_ptr<const DirectoryListing> listing;
    size_t bytes = 0;
    // The next entry of the listing to look at for a subdirectory.
    size_t next = 0;
    QSet<QByteArray> skip;
    // In the order of the listing.
    std::vector<NodePtr> children;
    int wd = -1;
};

void DirectoryReadAhead::SpinningMutex::lock()
{
    for (int i = 0; i < 100; ++i) {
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
    // Eight reads in flight keep a disk's queue or a network file system's
    // round trips busy; more add little and contend on the one walk. The
    // window of directories lets the workers run far enough ahead that the
    // walk rarely waits, while a few hundred listings of ordinary size take
    // a few megabytes at most; the byte bound keeps very large directories
    // from adding more than that.
    const int cores = int(std::max(2u, std::thread::hardware_concurrency()));
    return {std::min(8, cores), 256, 8u << 20, 100'000};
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
    if (notify_ < 0) {
        auto own = std::make_shared<DirectoryListing>();
        return ReadDirectory(*directory, *own) ? own : nullptr;
    }
    if (!started_)
        noteTimeSinceLastDirectory();
    const std::vector<Change> changes = started_ ? readChanges() : std::vector<Change>();
    Lock lock(mutex_);
    std::shared_ptr<const DirectoryListing> listing = takeLocked(host, changes, lock);
    if (!listing) {
        lock.unlock();
        auto own = std::make_shared<DirectoryListing>();
        if (!ReadDirectory(*directory, *own))
            return nullptr;
        listing = std::move(own);
        lock.lock();
    }
    enteredLocked(host, directory, listing, skip);
    lastEntries_ = qint64(listing->entries.size());
    lastListedAt_ = MonotonicNs();
    return listing;
}

void DirectoryReadAhead::noteTimeSinceLastDirectory()
{
    // What the walk does between two directories (its file pass, opening
    // the subdirectories, reading them) takes microseconds from the page
    // cache and far longer from a disk or over a network. Not for a few
    // that the scheduler made slow: for a quarter of those in a row of 64.
    if (lastListedAt_ == 0)
        return;
    slowSteps_ += MonotonicNs() - lastListedAt_ > limits_.slowStepNs + lastEntries_ * 1000;
    if (++steps_ % 64)
        return;
    if (slowSteps_ >= 16) {
        {
            std::lock_guard<SpinningMutex> lock(mutex_);
            started_ = true;
        }
        startWorkers();
    }
    slowSteps_ = 0;
}

std::shared_ptr<const DirectoryListing> DirectoryReadAhead::take(const QByteArray& host)
{
    if (notify_ < 0)
        return nullptr;
    // Nothing is watched before the workers start.
    const std::vector<Change> changes = started_ ? readChanges() : std::vector<Change>();
    Lock lock(mutex_);
    return takeLocked(host, changes, lock);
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
    while (node->state == Node::Reading && node->attached) {
        ++waiting_;
        done_.wait(lock);
        --waiting_;
    }
    if (!node->attached)
        return nullptr;
    passBefore(node);
    std::shared_ptr<const DirectoryListing> listing;
    if (node->state == Node::Ready) {
        listing = node->listing;
        --ready_;
        readyBytes_ -= node->bytes;
        node->state = Node::Entered;
        // Refilled in batches, not one wake-up per directory.
        if (windowLow())
            wakeWorker();
    } else if (node->state != Node::Entered) {
        node->state = Node::Claimed;
    }
    return listing;
}

void DirectoryReadAhead::entered(const QByteArray& host, const SharedDirectory& directory,
                                 std::shared_ptr<const DirectoryListing> listing, const QSet<QByteArray>& skip)
{
    if (notify_ < 0)
        return;
    std::lock_guard<SpinningMutex> lock(mutex_);
    enteredLocked(host, directory, std::move(listing), skip);
}

void DirectoryReadAhead::enteredLocked(const QByteArray& host, const SharedDirectory& directory,
                                       std::shared_ptr<const DirectoryListing> listing, const QSet<QByteArray>& skip)
{
    const auto it = byHost_.find(host);
    if (it == byHost_.end())
        return;
    Node& node = *it->second;
    if (node.listing != listing) {
        for (const NodePtr& c : node.children)
            forget(*c);
        node.children.clear();
        node.next = 0;
        node.listing = std::move(listing);
        undone(&node);
    }
    // The walk's own descriptor: the subdirectories open relative to what it
    // works in, whatever happens to the path.
    node.handle = directory;
    node.skip = skip;
    node.state = Node::Entered;
    maybeWork_ = true;
    if (starved_ || windowLow())
        wakeWorker();
}

void DirectoryReadAhead::work()
{
    Lock lock(mutex_);
    while (!stopping_) {
        if (!unwatched_.empty())
            removeWatches(lock);
        // Removing them let go of the lock.
        if (stopping_)
            break;
        // A few at a time: each taking of the lock is a chance to wait for
        // it, for the walk too.
        std::vector<NodePtr> batch;
        while (root_ && batch.size() < BatchSize && !windowFull()) {
            NodePtr node = pick(root_);
            if (!node)
                break;
            node->state = Node::Reading;
            ++reading_;
            batch.push_back(std::move(node));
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
        if (!windowFull())
            wakeWorker();
        read(batch, lock);
    }
}

DirectoryReadAhead::NodePtr DirectoryReadAhead::pick(const NodePtr& node)
{

    if (node->done)
        return nullptr;
    if (node->state == Node::Queued)
        return node->parent ? node : nullptr;
    if (node->state == Node::Failed)
        node->done = true;
    if (node->state != Node::Ready && node->state != Node::Entered)
        return nullptr;
    bool childrenDone = true;
    for (const NodePtr& c : node->children) {
        if (NodePtr found = pick(c))
            return found;
        childrenDone = childrenDone && c->done;
    }
    const DirectoryListing& listing = *node->listing;
    while (node->next < listing.entries.size()) {
        const DirectoryListing::Entry& e = listing.entries[node->next++];
        if (!MayBeEntered(listing, e))
            continue;
        QByteArray name(listing.name(e), e.length);
        if (node->skip.contains(name))
            continue;
        QByteArray host = HostChild(node->host, name);
        if (byHost_.count(host))
            continue;
        auto child = std::make_shared<Node>();
        child->host = std::move(host);
        child->name = std::move(name);
        child->parent = node.get();
        byHost_.emplace(child->host, child.get());
        node->children.push_back(child);
        return child;
    }
    // Keeps later picks from searching it again.
    node->done = childrenDone;
    return nullptr;
}

void DirectoryReadAhead::undone(Node* node)
{
    for (; node && node->done; node = node->parent)
        node->done = false;
}

void DirectoryReadAhead::read(const std::vector<NodePtr>& batch, Lock& lock)
{
    struct Job {
        SharedDirectory parent;
        SharedDirectory handle;
        int wd = -1;
        bool readable = false;
    };
    std::vector<Job> jobs(batch.size());
    for (size_t i = 0; i < batch.size(); ++i) {
        Node& parent = *batch[i]->parent;
        // A change of what the name refers to must be seen from the moment
        // the directory is opened by it.
        if (parent.wd >= 0 || watch(parent, parent.handle->fd()))
            jobs[i].parent = parent.handle;
    }
    lock.unlock();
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
        if (jobs[i].readable) {
            lock.unlock();
            ok = ReadDirectory(*jobs[i].handle, *listing);
            lock.lock();
        }
        finish(*batch[i], std::move(jobs[i].handle), ok ? std::move(listing) : nullptr);
        maybeWork_ = true;
        if (waiting_)
            done_.notify_all();
    }
}

void DirectoryReadAhead::finish(Node& node, SharedDirectory handle, std::shared_ptr<DirectoryListing> listing)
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
    node.bytes = SizeOf(*listing);
    node.listing = std::move(listing);
    node.state = Node::Ready;
    ++ready_;
    readyBytes_ += node.bytes;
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
            for (const NodePtr& c : node->children)
                forget(*c);
            node->children.clear();
            node->next = node->listing ? node->listing->entries.size() : 0;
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
    for (const NodePtr& c : node.children)
        forget(*c);
    node.children.clear();
    release(node);
    node.next = 0;
    node.state = Node::Queued;
    undone(&node);
    maybeWork_ = true;
    wakeWorker();
}

void DirectoryReadAhead::forget(Node& node)
{
    for (const NodePtr& c : node.children)
        forget(*c);
    node.children.clear();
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
    node.listing.reset();
    node.handle.reset();
    node.bytes = 0;
}

void DirectoryReadAhead::passBefore(Node* node)
{
    // The walk goes in pre-order: what lies before the directory it enters
    // now will not be entered any more.
    for (Node* n = node; n->parent; n = n->parent) {
        std::vector<NodePtr>& siblings = n->parent->children;
        const auto at = std::find_if(siblings.begin(), siblings.end(), [n](const NodePtr& c) { return c.get() == n; });
        for (auto it = siblings.begin(); it != at; ++it)
            forget(**it);
        siblings.erase(siblings.begin(), at);
    }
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
