// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "Descriptors.h"
// A walk that drives the read-ahead through the calls the search run makes,
// for the read-ahead's tests.
#include "platform/dos/DirectoryReadAhead.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

namespace read_ahead_test {

inline QList<QByteArray> Names(const DirectoryListing& listing)
{
    QList<QByteArray> names;
    for (const DirectoryListing::Entry& e : listing.entries)
        names.append(QByteArray(listing.name(e), e.length));
    return names;
}

inline QList<QByteArray> Subdirectories(const DirectoryListing& listing)
{
    QList<QByteArray> names;
    for (const DirectoryListing::Entry& e : listing.entries)
        if (e.type == DT_DIR && listing.name(e)[0] != '.')
            names.append(QByteArray(listing.name(e), e.length));
    return names;
}

inline std::shared_ptr<DirectoryListing> ReadNow(const QByteArray& host)
{
    SharedDirectory dir = OpenDirectoryAt(AT_FDCWD, host.constData(), false);
    if (!dir)
        return nullptr;
    auto listing = std::make_shared<DirectoryListing>();
    if (!ReadDirectory(*dir, *listing))
        return nullptr;
    return listing;
}

// The read-ahead's workers in the process now, those left to end on their
// own included.
inline int Workers()
{
    int workers = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        QFile comm(QString::fromStdString((task.path() / "comm").string()));
        workers += comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == DirectoryReadAhead::WorkerName;
    }
    return workers;
}

// Those open on something in the folder `root` or below it.
inline int OpenDescriptorsBelow(const QByteArray& root)
{
    int open = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        open += !error && QByteArray::fromStdString(target).startsWith(root);
    }
    return open;
}

// Whether the workers come down to `count`, given ample time on a loaded
// machine: those in the middle of a read when their read-ahead ended finish
// it first.
inline bool WorkersComeDownTo(int count)
{
    for (int i = 0; i < 2000 && Workers() > count; ++i)
        ::usleep(5000);
    return Workers() <= count;
}

struct Visit {
    QByteArray host;
    QList<QByteArray> names;
    bool ahead = false;
    bool operator==(const Visit& o) const { return host == o.host && names == o.names; }
};

// Opens a subdirectory as the walk does: the descriptor a worker opened for
// it, else its own. Where descriptors ran short, the read-ahead lets go of
// what it holds and the open is tried again, as the walk's own opens do.
inline SharedDirectory OpenAsTheWalk(DirectoryReadAhead* ahead, const SharedDirectory& parent, const QByteArray& host,
                              const QByteArray& name, bool& fromAhead)
{
    const DirectoryReadAhead::Opened opened = ahead ? ahead->opened(host) : DirectoryReadAhead::Opened();
    fromAhead = opened.directory != nullptr;
    if (opened.directory)
        return opened.directory;
    SharedDirectory own = OpenDirectoryAt(parent->fd(), name.constData(), false);
    for (int attempt = 0; !own && ahead && (errno == EMFILE || errno == ENFILE) && attempt < 20; ++attempt) {
        ahead->releaseDescriptors();
        ahead->waitUntilIdle();
        ahead->releaseDescriptors();
        own = OpenDirectoryAt(parent->fd(), name.constData(), false);
    }
    return own;
}

// How a walk goes.
struct WalkOptions {
    // The workers finish before each step, so that every listing the window
    // admits is there when asked for.
    bool settle = false;
    // The subdirectories entered (all when empty).
    std::function<bool(const QByteArray& name)> enter;
    // Called just before a directory is opened, and with each listing the
    // walk goes by as soon as it has it.
    std::function<void(const QByteArray& host)> beforeOpen;
    std::function<void(const QByteArray& host, const DirectoryListing& listing, bool fromAhead)> listed;
    // Directories may vanish under the walk (another thread changes the
    // tree): one that cannot be opened or read is passed over.
    bool vanishing = false;
};

// A depth-first, pre-order walk that makes the search run's calls: it opens
// each subdirectory by opened() or itself, has list() give the listing
// there, and enters the subdirectories in the listing's order.
inline void Walk(DirectoryReadAhead* ahead, const QByteArray& host, const SharedDirectory& dir, bool fromAhead,
                 std::vector<Visit>& out, const WalkOptions& options)
{
    std::shared_ptr<const DirectoryListing> listing;
    if (ahead) {
        listing = ahead->list(host, dir, {});
    } else {
        auto own = std::make_shared<DirectoryListing>();
        if (ReadDirectory(*dir, *own))
            listing = own;
    }
    if (!listing && options.vanishing)
        return;
    ASSERT_TRUE(listing) << host.toStdString() << ": " << strerror(errno);
    if (options.listed)
        options.listed(host, *listing, fromAhead);
    out.push_back({host, Names(*listing), fromAhead});
    for (const QByteArray& name : Subdirectories(*listing)) {
        if (options.enter && !options.enter(name))
            continue;
        if (ahead && options.settle)
            ahead->waitUntilIdle();
        bool subAhead = false;
        const QByteArray subHost = host + '/' + name;
        if (options.beforeOpen)
            options.beforeOpen(subHost);
        SharedDirectory sub = OpenAsTheWalk(ahead, dir, subHost, name, subAhead);
        if (!sub && options.vanishing)
            continue;
        ASSERT_TRUE(sub) << name.toStdString() << ": " << strerror(errno);
        Walk(ahead, subHost, sub, subAhead, out, options);
    }
}

inline std::vector<Visit> WalkFrom(DirectoryReadAhead* ahead, const QByteArray& root, const WalkOptions& options = {})
{
    std::vector<Visit> visits;
    if (options.beforeOpen)
        options.beforeOpen(root);
    SharedDirectory dir = OpenDirectoryAt(AT_FDCWD, root.constData(), false);
    EXPECT_TRUE(dir);
    if (dir)
        Walk(ahead, root, dir, false, visits, options);
    return visits;
}

// Settled before each step.
inline std::vector<Visit> SettledWalkFrom(DirectoryReadAhead* ahead, const QByteArray& root)
{
    WalkOptions options;
    options.settle = true;
    return WalkFrom(ahead, root, options);
}

inline qsizetype ReadAheadCount(const std::vector<Visit>& visits)
{
    return std::count_if(visits.begin(), visits.end(), [](const Visit& v) { return v.ahead; });
}

// The listing the walk goes by in `host`, entered the walk's way.
inline std::shared_ptr<const DirectoryListing> Enter(DirectoryReadAhead& ahead, const QByteArray& host)
{
    const DirectoryReadAhead::Opened opened = ahead.opened(host);
    SharedDirectory dir = opened.directory ? opened.directory : OpenDirectoryAt(AT_FDCWD, host.constData(), false);
    return dir ? ahead.list(host, dir, {}) : nullptr;
}

}
