#include "platform/dos/HostPath.h"

#include "platform/dos/HostName.h"
#include "platform/dos/PathResolver.h"

#include <QHash>

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <climits>

namespace {
// What identifies a directory's contents at one moment.
struct Stamp {
    dev_t Device = 0;
    ino_t Inode = 0;
    qint64 Modified = 0; // nanoseconds
    bool operator==(const Stamp&) const = default;
};

Stamp StampOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

qint64 NowNs(clockid_t clock)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
qint64 RealNowNs() { return NowNs(CLOCK_REALTIME); }

// A change within this time of a listing may carry the same coarse time
// stamp as the listing's directory; such a listing is used once, not kept.
constexpr qint64 RacyWindowNs = 50'000'000;

// The case-insensitive look-up of one directory: folded DOS name to the
// host name that is first in byte order among the equal ones.
struct Listing {
    Stamp stamp;
    QHash<QString, QByteArray> names;
};

// A directory chain that needed case-insensitive look-ups: the host
// directory it led to and the directories whose listings were consulted.
struct ChainLink {
    QByteArray directory;
    Stamp stamp;
};
struct Chain {
    QByteArray host;
    std::vector<ChainLink> links;
    qint64 checkedAt = 0; // monotonic nanoseconds
};

constexpr qsizetype MaxListedNames = 200'000;
constexpr qsizetype MaxChains = 20'000;

struct Caches {
    int driveGeneration = -1;
    QHash<QByteArray, Listing> listings;
    qsizetype listedNames = 0;
    QHash<QString, Chain> chains;
};

Caches& TheCaches()
{
    static Caches caches;
    if (caches.driveGeneration != DriveTableGeneration()) {
        caches.listings.clear();
        caches.listedNames = 0;
        caches.chains.clear();
        caches.driveGeneration = DriveTableGeneration();
    }
    return caches;
}

QString Folded(QStringView name) { return name.toString().toCaseFolded(); }

quint64 directoryReads = 0;

bool ReadListing(const QByteArray& directory, Listing& out)
{
    ++directoryReads;
    DIR* dir = ::opendir(directory.constData());
    if (!dir)
        return false;
    out.names.clear();
    while (dirent* e = ::readdir(dir)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        const QByteArray host(n);
        const QString key = Folded(DosNameOf(host));
        auto it = out.names.find(key);
        if (it == out.names.end())
            out.names.insert(key, host);
        else if (host < *it)
            *it = host;
    }
    ::closedir(dir);
    return true;
}

// The host name in `directory` equal to `name` ignoring case, or empty.
// `stamp` receives the directory's stamp when the answer may be kept.
QByteArray LookUp(const QByteArray& directory, QStringView name, Stamp* stamp, bool* trusted)
{
    Caches& caches = TheCaches();
    *trusted = false;
    struct stat st;
    if (::stat(directory.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QByteArray();
    const Stamp now = StampOf(st);
    const QString key = Folded(name);
    auto it = caches.listings.find(directory);
    if (it != caches.listings.end() && it->stamp == now) {
        *stamp = now;
        *trusted = true;
        return it->names.value(key);
    }
    if (it != caches.listings.end()) {
        caches.listedNames -= it->names.size();
        caches.listings.erase(it);
    }
    const qint64 readAt = RealNowNs();
    Listing listing;
    listing.stamp = now;
    if (!ReadListing(directory, listing))
        return QByteArray();
    const QByteArray found = listing.names.value(key);
    const bool racy = now.Modified >= readAt - RacyWindowNs;
    if (!racy && listing.names.size() <= MaxListedNames) {
        if (caches.listedNames + listing.names.size() > MaxListedNames) {
            caches.listings.clear();
            caches.listedNames = 0;
        }
        caches.listedNames += listing.names.size();
        caches.listings.insert(directory, std::move(listing));
        *stamp = now;
        *trusted = true;
    }
    return found;
}

QByteArray Child(const QByteArray& directory, const QByteArray& name)
{
    if (directory.endsWith('/'))
        return directory + name;
    return directory + '/' + name;
}

QString ChainKey(const DosPathParts& parts, qsizetype names)
{
    QString key(parts.Drive->Letter);
    key += QLatin1Char('|');
    for (const QByteArray& r : parts.Resolved) {
        key += QString::fromLatin1(r);
        key += QChar(u'/');
    }
    key += QLatin1Char('|');
    for (qsizetype i = 0; i < names; ++i) {
        key += parts.Names[i];
        key += QLatin1Char('\\');
    }
    return key;
}

// The directories above the last one are checked again once this much time
// has passed since their last check. A change to them within that time is
// seen as a look-up begun just before the change would see it; that the
// directory reached still exists is checked every time.
constexpr qint64 ChainCheckIntervalNs = 1'000'000;

bool ChainHolds(Chain& chain)
{
    const qint64 now = NowNs(CLOCK_MONOTONIC);
    if (chain.links.empty() || now - chain.checkedAt < ChainCheckIntervalNs)
        return true;
    for (const ChainLink& link : chain.links) {
        struct stat st;
        if (::stat(link.directory.constData(), &st) != 0 || !(StampOf(st) == link.stamp))
            return false;
    }
    chain.checkedAt = now;
    return true;
}

// Resolves the names from `from` up to `count` below `host`, component by
// component. Returns false when one of them does not exist; `host` then
// holds the resolved part followed by the rest as spelled.
bool WalkNames(const DosPathParts& parts, qsizetype from, qsizetype count, QByteArray& host, Chain& chain, bool& keep)
{
    for (qsizetype i = from; i < count; ++i) {
        const QByteArray spelled = HostNameOf(parts.Names[i]);
        const QByteArray exact = Child(host, spelled);
        struct stat st;
        if (::lstat(exact.constData(), &st) == 0) {
            host = exact;
            continue;
        }
        Stamp stamp;
        bool trusted = false;
        const QByteArray found = LookUp(host, parts.Names[i], &stamp, &trusted);
        if (found.isEmpty()) {
            host = exact;
            for (qsizetype k = i + 1; k < count; ++k)
                host = Child(host, HostNameOf(parts.Names[k]));
            return false;
        }
        if (!trusted)
            keep = false;
        chain.links.push_back({host, stamp});
        host = Child(host, found);
    }
    return true;
}
}

QByteArray JoinHost(const QByteArray& root, const QList<QByteArray>& components)
{
    QByteArray out = root;
    for (const QByteArray& c : components)
        out = Child(out, c);
    return out;
}

QList<QByteArray> ComponentsBelow(const QByteArray& root, const QByteArray& host)
{
    QByteArray rest = host;
    if (root != "/") {
        if (!host.startsWith(root) || (host.size() > root.size() && host[root.size()] != '/'))
            return {};
        rest = host.mid(root.size());
    }
    QList<QByteArray> out;
    for (const QByteArray& part : rest.split('/')) {
        if (!part.isEmpty())
            out.append(part);
    }
    return out;
}

QString DosTextOnDrive(const DriveInfo& drive, const QByteArray& host)
{
    QString text(drive.Letter);
    text += QStringLiteral(":\\");
    const QList<QByteArray> parts = ComponentsBelow(drive.HostRoot, host);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('\\');
        text += DosNameOf(parts[i]);
    }
    return text;
}

QByteArray NormalHostPath(const QByteArray& host)
{
    QList<QByteArray> parts;
    for (const QByteArray& part : host.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return JoinHost("/", parts);
}

bool ParseDosPath(QStringView dosPath, DosPathParts& parts)
{
    parts = DosPathParts();
    QStringView rest = dosPath;
    if (rest.size() >= 2 && rest[1] == QLatin1Char(':')) {
        parts.Drive = FindDrive(rest[0]);
        parts.NamedDrive = true;
        parts.DriveOnly = rest.size() == 2;
        rest = rest.mid(2);
    } else {
        const QChar current = CurrentDriveLetter();
        parts.Drive = current.isNull() ? nullptr : FindDrive(current);
    }
    if (!parts.Drive)
        return false;
    const bool absolute = !rest.isEmpty() && (rest[0] == QLatin1Char('\\') || rest[0] == QLatin1Char('/'));
    if (!absolute)
        parts.Resolved = ComponentsBelow(parts.Drive->HostRoot, CurrentHostDirOf(*parts.Drive));
    qsizetype start = 0;
    for (qsizetype i = 0; i <= rest.size(); ++i) {
        if (i < rest.size() && rest[i] != QLatin1Char('\\') && rest[i] != QLatin1Char('/'))
            continue;
        const QStringView name = rest.mid(start, i - start);
        start = i + 1;
        if (name.isEmpty() || name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            if (!parts.Names.isEmpty())
                parts.Names.removeLast();
            else if (!parts.Resolved.isEmpty())
                parts.Resolved.removeLast();
            continue;
        }
        parts.Names.append(name.toString());
    }
    return true;
}

ResolvedPath ResolveDosPath(const DosPathParts& parts, bool wantStat)
{
    ResolvedPath result;
    if (!parts.Drive)
        return result;
    const QByteArray base = JoinHost(parts.Drive->HostRoot, parts.Resolved);
    const qsizetype count = parts.Names.size();
    if (count == 0) {
        result.Host = base;
        result.Exists = ::lstat(base.constData(), &result.Stat) == 0;
        return result;
    }
    Caches& caches = TheCaches();
    const QString key = ChainKey(parts, count - 1);
    const QByteArray lastSpelled = HostNameOf(parts.Names[count - 1]);

    QByteArray directory;
    bool directoryExists = false;
    bool fromCache = false;
    auto cached = caches.chains.find(key);
    if (cached != caches.chains.end()) {
        if (ChainHolds(*cached)) {
            directory = cached->host;
            directoryExists = true;
            fromCache = true;
        } else {
            caches.chains.erase(cached);
        }
    }
    if (!fromCache) {
        // Exact spelling first: one lstat of the whole path.
        QByteArray exactDirectory = base;
        for (qsizetype i = 0; i + 1 < count; ++i)
            exactDirectory = Child(exactDirectory, HostNameOf(parts.Names[i]));
        const QByteArray exact = Child(exactDirectory, lastSpelled);
        if (::lstat(exact.constData(), &result.Stat) == 0) {
            result.Host = exact;
            result.Exists = true;
            if (caches.chains.size() >= MaxChains)
                caches.chains.clear();
            caches.chains.insert(key, Chain{exactDirectory, {}});
            return result;
        }
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!directoryExists) {
            Chain chain;
            bool keep = true;
            directory = base;
            qsizetype from = 0;
            // A walk goes down one directory at a time: start from the
            // parent's remembered chain, so that a new directory costs one
            // look-up, not one per level above it.
            if (attempt == 0 && count >= 2) {
                auto parent = caches.chains.find(ChainKey(parts, count - 2));
                if (parent != caches.chains.end() && ChainHolds(*parent)) {
                    directory = parent->host;
                    chain.links = parent->links;
                    from = count - 2;
                }
            }
            directoryExists = WalkNames(parts, from, count - 1, directory, chain, keep);
            if (directoryExists && keep) {
                chain.host = directory;
                chain.checkedAt = NowNs(CLOCK_MONOTONIC);
                if (caches.chains.size() >= MaxChains)
                    caches.chains.clear();
                caches.chains.insert(key, std::move(chain));
            }
        }
        if (!directoryExists) {
            result.Host = Child(directory, lastSpelled);
            return result;
        }
        const QByteArray exact = Child(directory, lastSpelled);
        if (::lstat(exact.constData(), &result.Stat) == 0) {
            result.Host = exact;
            result.Exists = true;
            return result;
        }
        Stamp stamp;
        bool trusted = false;
        const QByteArray found = LookUp(directory, parts.Names[count - 1], &stamp, &trusted);
        if (!found.isEmpty()) {
            result.Host = Child(directory, found);
            result.Exists = (trusted && !wantStat) || ::lstat(result.Host.constData(), &result.Stat) == 0;
            return result;
        }
        // A remembered chain whose directory has gone is walked once more.
        struct stat st;
        if (fromCache && ::stat(directory.constData(), &st) != 0) {
            caches.chains.remove(key);
            fromCache = false;
            directoryExists = false;
            continue;
        }
        result.Host = exact;
        return result;
    }
    return result;
}

quint64 DirectoryReadCount() { return directoryReads; }

void NoteDirectoryRead() { ++directoryReads; }

void ClearPathCaches()
{
    Caches& caches = TheCaches();
    caches.listings.clear();
    caches.listedNames = 0;
    caches.chains.clear();
}

QByteArray HostPathOf(const QString& dosPath)
{
    DosPathParts parts;
    if (!ParseDosPath(dosPath, parts))
        return QByteArray();
    return ResolveDosPath(parts, false).Host;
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
    const DriveInfo* best = nullptr;
    for (const DriveInfo& d : DriveTable()) {
        const QByteArray& root = d.HostRoot;
        const bool inside = root == "/" || absolute == root
                            || (absolute.startsWith(root) && absolute[root.size()] == '/');
        if (inside && (!best || root.size() > best->HostRoot.size()))
            best = &d;
    }
    if (!best)
        return QString();
    return DosTextOnDrive(*best, absolute);
}
