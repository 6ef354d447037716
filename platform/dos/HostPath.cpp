// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/HostPath.h"

#include "platform/dos/HangingCall.h"
#include "platform/dos/HostName.h"
#include "platform/dos/PathResolver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace {
// The names the directory's listing of this operation holds, read now when
// there is none yet.
const DirectoryListing* NamesOf(OpenedDirectory& directory)
{
    // `listing` is preferred where present; `names` is filled by the first lookup that needs it
    // and then serves the later ones in the same directory.
    KnownDirectory& known = *directory.known;
    if (known.listing)
        return known.listing.get();
    if (!known.names) {
        std::shared_ptr<DirectoryListing> listing;
        // The lambda shares ownership of the handle because the read may go on after the wait is
        // given up. `listing` then stays null, and nothing is stored, so a later call tries again.
        CallWithoutFreezing(
            MayHang(known.host),
            [handle = directory.handle] { return ReadListing(*handle); },
            listing);
        if (!listing)
            return nullptr;
        known.names = std::move(listing);
    }
    return known.names.get();
}

// The host name of a DOS name in the directory as a listing shows it: exact
// spelling first. Empty when it holds no such name.
QByteArray ListedName(const DirectoryListing& listing, QStringView dosName, const QByteArray& spelled)
{
    // With both "README" and "readme" present, "readme" finds itself; the search ignoring case
    // never gets to choose the other.
    if (listing.find(spelled))
        return spelled;
    return listing.equalIgnoringCase(dosName);
}

// The device and facts of an open directory's file system; where that may
// hang, read on a thread of its own.
struct FileSystemOf {
    // Set by the read on a separate thread; the direct path tells success by the return value of
    // ReadFileSystemOf alone.
    bool ok = false;
    dev_t device = 0;
    FileSystemFacts facts;
};

// Fills `device` and `facts` and returns whether they can be used. Callers must go by the return
// value, not by `ok`.
bool ReadFileSystemOf(DirectoryCache& cache, const SharedDirectory& handle, bool mayHang, FileSystemOf& fileSystem)
{
    struct stat st;
    if (!mayHang) {
        if (::fstat(handle->fd(), &st) != 0)
            return false;
        fileSystem.device = st.st_dev;
        fileSystem.facts = cache.factsOf(st.st_dev, handle->fd());
        return true;
    }
    // The thread fills a local of its own and leaves `cache` alone. The cache sees the facts
    // further down, back on the calling thread, so a read left behind cannot touch it or
    // `fileSystem`.
    const bool done = CallWithoutFreezing(
        true,
        [handle] {
            FileSystemOf read;
            struct stat st;
            read.ok = ::fstat(handle->fd(), &st) == 0;
            if (read.ok) {
                read.device = st.st_dev;
                read.facts = ReadFileSystemFacts(handle->fd());
            }
            return read;
        },
        fileSystem);
    if (!done || !fileSystem.ok)
        return false;
    fileSystem.facts = cache.factsOf(fileSystem.device, fileSystem.facts);
    return true;
}

// Opens the directory the names start from, the drive's host root joined with `resolved`, and
// remembers it under `key`. `key` must therefore be the one for no names at all. The result is
// empty on failure.
OpenedDirectory OpenBase(DirectoryCache& cache, const DosPathParts& parts, const QString& key)
{
    if (KnownDirectory* known = cache.find(key)) {
        SharedDirectory handle = cache.open(*known);
        return handle ? OpenedDirectory{known, handle, key} : OpenedDirectory{};
    }
    const QByteArray host = JoinHost(parts.drive->hostRoot, parts.resolved);
    const bool mayHang = cache.mounts().mayHang(host);
    SharedDirectory handle = OpenDirectoryInBudget(nullptr, host.constData(), true, mayHang);
    FileSystemOf fileSystem;
    if (!handle || !ReadFileSystemOf(cache, handle, mayHang, fileSystem))
        return {};
    KnownDirectory known;
    known.host = host;
    known.device = fileSystem.device;
    known.facts = fileSystem.facts;
    known.handle = handle;
    cache.hold(handle);
    return {&cache.remember(key, std::move(known)), handle, key};
}

// Opens one level below `parent` and sets `child` on success alone. It tries the cache, then the
// spelling from a listing already held or else the one given, then a search ignoring case, and
// last a link. `parent` is not const because the search may store the names it read there.
bool OpenChild(DirectoryCache& cache, OpenedDirectory& parent, QStringView dosName, OpenedDirectory& child)
{
    const QString key = ChildKey(parent.key, dosName);
    if (KnownDirectory* known = cache.find(key)) {
        SharedDirectory handle = cache.open(*known);
        if (!handle)
            return false;
        child = {known, handle, key};
        return true;
    }
    const QByteArray spelled = HostNameOf(dosName);
    QByteArray name = spelled;
    const KnownDirectory& above = *parent.known;
    // With names at hand they decide: a name they lack fails without an attempt to open it.
    if (const DirectoryListing* listed = above.listing ? above.listing.get() : above.names.get()) {
        name = ListedName(*listed, dosName, spelled);
        if (name.isEmpty())
            return false;
    }
    // Told by the name as the directory spells it: that is where a mount
    // of a file system that may hang sits.
    bool mayHang = cache.mounts().mayHang(HostChild(above.host, name));
    SharedDirectory handle = OpenDirectoryInBudget(parent.handle, name.constData(), false, mayHang);
    // The directory's names are read no sooner than here, so a path in its exact spelling costs no
    // listing. Errors other than ENOENT skip this, as another spelling would not cure them. So
    // does a name that differs from `spelled`, because it came from such a search already.
    if (!handle && errno == ENOENT && name == spelled) {
        const DirectoryListing* listed = NamesOf(parent);
        name = listed ? listed->equalIgnoringCase(dosName) : QByteArray();
        if (name.isEmpty())
            return false;
        // The name has changed, and the answer for the old spelling need not hold for this one.
        mayHang = cache.mounts().mayHang(HostChild(above.host, name));
        handle = OpenDirectoryInBudget(parent.handle, name.constData(), false, mayHang);
    }
    // A link to a directory leads on (a DOS path may pass one), perhaps to
    // another file system.
    bool link = false;
    // The first attempt does not follow links, so a link ends up here. `link` is noted because the
    // parent's device can then no longer be assumed.
    if (!handle && (errno == ENOTDIR || errno == ELOOP)) {
        handle = OpenDirectoryInBudget(parent.handle, name.constData(), true, mayHang);
        link = true;
    }
    if (!handle)
        return false;
    KnownDirectory known;
    known.host = HostChild(above.host, name);
    known.handle = handle;
    // A child that is neither a link nor a mount point lies on its parent's file system, so device
    // and facts are copied and the system calls for them saved. Copying them across a mount point
    // would file the directory under the wrong device.
    if (!link && !cache.mounts().isMountPoint(known.host)) {
        known.device = above.device;
        known.facts = above.facts;
    } else {
        FileSystemOf fileSystem;
        if (!ReadFileSystemOf(cache, handle, mayHang, fileSystem))
            return false;
        known.device = fileSystem.device;
        known.facts = fileSystem.facts;
    }
    cache.hold(handle);
    child = {&cache.remember(key, std::move(known)), handle, key};
    return true;
}

// The deepest directory on the way to the first `count` names, and in
// `reached` how many names lead there. A walk asks for one new level below
// a directory it asked for before: the search starts at the deepest
// directory the operation knows.
OpenedDirectory WalkTo(DirectoryCache& cache, const DosPathParts& parts, qsizetype count, qsizetype& reached)
{
    // The key starts with all `count` names and loses one per round, so the first hit is the
    // deepest known directory.
    QString key = DirectoryKey(parts, count);
    OpenedDirectory at;
    for (reached = count; reached > 0; --reached) {
        if (KnownDirectory* known = cache.find(key)) {
            // A known directory that no longer opens does not end the search; it goes on one level
            // higher.
            if (SharedDirectory handle = cache.open(*known)) {
                at = {known, handle, key};
                break;
            }
        }
        // Takes off the last name and its separator: a last name of three characters shortens the
        // key by four. This relies on keys holding names at their full length with one separator
        // each.
        key.chop(parts.names[reached - 1].size() + 1);
    }
    // `reached` is 0 here and the key has lost its names, which makes it the key OpenBase needs.
    if (!at) {
        at = OpenBase(cache, parts, key);
        if (!at)
            return at;
    }
    // Stops at the first name that does not open and leaves `at` on the last one that did. For A,
    // B, C with B missing, `at` is A and `reached` is 1.
    for (; reached < count; ++reached) {
        OpenedDirectory next;
        if (!OpenChild(cache, at, parts.names[reached], next))
            break;
        at = std::move(next);
    }
    return at;
}
}

OpenedDirectory OpenDosDirectory(DirectoryCache& cache, const DosPathParts& parts, qsizetype count)
{
    if (!parts.drive)
        return {};
    qsizetype reached = 0;
    OpenedDirectory at = WalkTo(cache, parts, count, reached);
    // A walk that got part of the way counts as failure here; ResolveDosPath makes use of the
    // part.
    return reached == count ? at : OpenedDirectory{};
}

namespace {
// The lstat of an entry of an open directory, on a thread of its own where
// the directory may hang.
bool StatIn(OpenedDirectory& directory, const QByteArray& name, struct stat* st)
{
    // errno belongs to the thread that made the call and may change on the way back, so it travels
    // with the result and is set again for the caller.
    struct Inode {
        bool ok = false;
        int errnum = 0;
        struct stat st {};
    } read;
    if (!CallWithoutFreezing(
            MayHang(directory.known->host),
            [handle = directory.handle, name] {
                Inode inode;
                inode.ok = ::fstatat(handle->fd(), name.constData(), &inode.st, AT_SYMLINK_NOFOLLOW) == 0;
                inode.errnum = errno;
                return inode;
            },
            read))
        return false;
    errno = read.errnum;
    if (st)
        *st = read.st;
    return read.ok;
}
}

// With names at hand and a null `st` the answer comes without a system call. `hostName` counts
// when the result is true; it may also be set where the lstat failed.
bool FindNameIn(OpenedDirectory& directory, QStringView dosName, QByteArray& hostName, struct stat* st)
{
    const QByteArray spelled = HostNameOf(dosName);
    const KnownDirectory& known = *directory.known;
    if (const DirectoryListing* listed = known.listing ? known.listing.get() : known.names.get()) {
        hostName = ListedName(*listed, dosName, spelled);
        if (hostName.isEmpty())
            return false;
        return !st || StatIn(directory, hostName, st);
    }
    // Asked even when `st` is null: one lstat of the exact spelling can spare reading the whole
    // directory.
    if (StatIn(directory, spelled, st)) {
        hostName = spelled;
        return true;
    }
    // Another spelling is worth a search only when this one is missing. A wait given up (EINTR)
    // ends here instead of starting another.
    if (errno != ENOENT)
        return false;
    const DirectoryListing* listed = NamesOf(directory);
    hostName = listed ? listed->equalIgnoringCase(dosName) : QByteArray();
    if (hostName.isEmpty())
        return false;
    return !st || StatIn(directory, hostName, st);
}

// Walks all names but the last as directories and looks the last one up without following it, so a
// file or a dangling link counts as existing.
ResolvedPath ResolveDosPath(const DosPathParts& parts, bool wantStat)
{
    ResolvedPath result;
    if (!parts.drive)
        return result;
    const qsizetype count = parts.names.size();
    // No names means the starting directory itself; its lstat is filled in whatever `wantStat`
    // says.
    if (count == 0) {
        result.host = JoinHost(parts.drive->hostRoot, parts.resolved);
        result.exists = ::lstat(result.host.constData(), &result.Stat) == 0;
        return result;
    }
    CacheForCall cache;
    qsizetype reached = 0;
    OpenedDirectory directory = WalkTo(*cache, parts, count - 1, reached);
    QByteArray hostName;
    // With a single name, `reached` equals count - 1 even when the base failed to open, so
    // `directory` must be tested too.
    if (directory && reached == count - 1
        && FindNameIn(directory, parts.names.last(), hostName, wantStat ? &result.Stat : nullptr)) {
        result.host = HostChild(directory.known->host, hostName);
        result.exists = true;
        return result;
    }
    // What exists in the host's spelling, the rest as given.
    result.host = directory ? directory.known->host : JoinHost(parts.drive->hostRoot, parts.resolved);
    // For A, B, C with A alone found, the path starts at A's host path and `i` at 1, adding B and
    // C as given. Without a directory it starts at the base and adds all of them.
    for (qsizetype i = directory ? reached : 0; i < count; ++i)
        result.host = HostChild(result.host, HostNameOf(parts.names[i]));
    return result;
}

QByteArray HostPathOf(const QString& dosPath)
{
    DosPathParts parts;
    if (!ParseDosPath(dosPath, parts))
        return QByteArray();
    // The path is handed back whether or not it exists; callers cannot tell from it.
    return ResolveDosPath(parts, false).host;
}

QString DosPathOf(const QByteArray& hostPath)
{
    QByteArray absolute = hostPath;
    if (!absolute.startsWith('/')) {
        char buffer[PATH_MAX];
        if (!::getcwd(buffer, sizeof buffer))
            return QString();
        absolute = QByteArray(buffer) + '/' + absolute;
    }
    absolute = NormalHostPath(absolute);
    const DriveInfo* drive = DriveHolding(absolute);
    return drive ? DosTextOnDrive(*drive, absolute) : QString();
}

// Uses neither the cache nor a listing kept from before: the folder is opened anew on each call,
// and read when the exact spelling is missing.
QByteArray HostEntryIn(const QByteArray& folder, QStringView dosName)
{
    const SharedDirectory directory = OpenDirectoryInBudget(nullptr, folder.constData(), true);
    if (!directory)
        return QByteArray();
    const QByteArray spelled = HostNameOf(dosName);
    struct stat st;
    if (::fstatat(directory->fd(), spelled.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return spelled;
    DirectoryListing listing;
    // errno is tested first, before ReadDirectory can change it.
    if (errno != ENOENT || !ReadDirectory(*directory, listing))
        return QByteArray();
    return listing.equalIgnoringCase(dosName);
}
