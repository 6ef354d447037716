// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/FindFile.h"

#include "platform/dos/DescriptorBudget.h"
#include "platform/dos/DosMask.h"
#include "platform/dos/DosTime.h"
#include "platform/dos/EntryAttributes.h"
#include "platform/dos/HangingCall.h"
#include "platform/dos/HostName.h"
#include "platform/dos/ListingInParts.h"
#include "platform/dos/PathResolver.h"
#include "platform/dos/StoredAttributes.h"
#include "platform/rtl/FileName.h"
#include "platform/rtl/IoError.h"

#include <QSet>

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>

using dos_detail::FoundEntry;
using dos_detail::HiddenSystem;
using dos_detail::Included;

namespace {
constexpr int NoMoreFiles = 18;
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
// A listing larger than this is read again by the next pass rather than
// kept through the whole operation beside its results.
constexpr qsizetype MaxKeptListingBytes = 8 << 20;

bool IsDotEntry(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }
}

namespace dos_detail {
// Holds its directory open while it runs, and lets go of it when the
// descriptors run out (a deep walk holds one per level): it is then opened
// again by its path when an entry needs it.
struct Enumeration {
    SharedDirectory handle;
    std::shared_ptr<const DirectoryListing> listing;
    size_t next = 0;
    QByteArray host;
    // The directory in the operation's cache, for the subdirectories that
    // the search opens on the way.
    QString key;
    FileSystemFacts facts;
    dev_t device = 0;
    std::shared_ptr<const DosMask> mask;
    FileAttributes set;
    bool root = false;
    // It lies on a file system that may hang: its calls wait in wait turns.
    bool mayHang = false;
    // Stored attributes decide which entries the set takes.
    bool needStored = false;
    // The directory keeps them for every entry (FAT, or Samba's own).
    bool storedForAll = false;
    QSet<QByteArray> pseudo;
    std::shared_ptr<FoundEntry> spare;
    // The next name's text, in storage the record's name gave back.
    QString name;

    const DescriptorHolder budget{[this] { handle.reset(); }};

    explicit Enumeration(std::shared_ptr<const DosMask> m) : mask(std::move(m)) {}
    // The directory open, opened again when it was let go; nullptr when
    // that fails.
    SharedDirectory directory()
    {
        if (!handle)
            handle = OpenDirectoryInBudget(nullptr, host.constData(), true, mayHang);
        return handle;
    }
};

void EnumerationDeleter::operator()(Enumeration* e) const { delete e; }

// Hands found entries to the record's three fields.
struct Found {
    // An entry to fill: the spare one when nothing else holds it.
    static std::shared_ptr<FoundEntry> take(std::shared_ptr<FoundEntry>& spare)
    {
        if (spare && spare.use_count() == 1) {
            std::shared_ptr<FoundEntry> entry = std::move(spare);
            entry->reset();
            return entry;
        }
        return std::make_shared<FoundEntry>();
    }
    // The record's former entry becomes the spare.
    static void give(TSearchRec& rec, std::shared_ptr<FoundEntry>& entry, std::shared_ptr<FoundEntry>& spare)
    {
        // Moved where it can be: a walk hands over every entry it returns,
        // and each copy of a shared pointer is an atomic count.
        std::shared_ptr<FoundEntry> former = std::move(rec.Attr.entry_);
        rec.Size.entry_ = entry;
        rec.Time.entry_ = entry;
        rec.Attr.entry_ = std::move(entry);
        if (former && rec.Attr.entry_ != former)
            spare = std::move(former);
    }
    static FoundEntry* of(const FoundAttr& a) { return a.entry_.get(); }
    static FoundEntry* of(const FoundSize& s) { return s.entry_.get(); }
    static FoundEntry* of(const FoundTime& t) { return t.entry_.get(); }
};
}

using dos_detail::Enumeration;
using dos_detail::Found;

FileAttributes FoundAttr::value(FileAttributes mask) const
{
    FoundEntry* e = Found::of(*this);
    return e ? e->bits(mask) : bits_ & mask;
}

FoundSize::operator qint64() const
{
    FoundEntry* e = Found::of(*this);
    if (!e)
        return size_;
    if (e->isDirectory)
        return 0;
    const struct stat* s = e->inode();
    return s ? qint64(s->st_size) : 0;
}

FoundTime::operator quint32() const
{
    FoundEntry* e = Found::of(*this);
    if (!e)
        return time_;
    const struct stat* s = e->inode();
    return s ? PackDosTime(s->st_mtim.tv_sec) : 0;
}

namespace {
void ClearRecord(TSearchRec& rec)
{
    rec.FindHandle.reset();
    rec.Name.clear();
    rec.Attr = FoundAttr();
    rec.Size = FoundSize();
    rec.Time = FoundTime();
}

// A subdirectory opened to read its stored attributes, with its file
// system's facts where it is a mount point.
struct OpenedSubdirectory {
    SharedDirectory directory;
    dev_t device = 0;
    FileSystemFacts facts;
    int stored = -1;
};

int StoredOfOpen(const OpenedSubdirectory& sub)
{
    if (!sub.facts.fat && !sub.facts.extendedAttributes)
        return -1;
    return StoredAttributesOfOpen(sub.directory->fd(), sub.facts.fat);
}

// On a file system that may hang, all of it on a thread of its own: false
// when it failed or the wait was given up.
bool OpenServedSubdirectory(Enumeration& en, const FoundEntry& e, const QByteArray& host, bool mountPoint,
                            OpenedSubdirectory& sub)
{
    SharedDirectory parent = en.directory();
    const bool done = CallWithoutFreezing(
        true,
        [parent, name = QByteArray(e.name.constData(), e.name.size()), host, mountPoint, device = en.device,
         facts = en.facts] {
            OpenedSubdirectory opened;
            opened.directory = OpenDirectoryAt(parent ? parent->fd() : AT_FDCWD,
                                               parent ? name.constData() : host.constData(), false);
            if (!opened.directory)
                return opened;
            opened.device = device;
            opened.facts = facts;
            struct stat st;
            if (mountPoint && ::fstat(opened.directory->fd(), &st) == 0) {
                opened.device = st.st_dev;
                opened.facts = ReadFileSystemFacts(opened.directory->fd());
            }
            opened.stored = StoredOfOpen(opened);
            return opened;
        },
        sub);
    return done && sub.directory;
}

// A subdirectory's stored attributes decide whether a set without hidden and
// system takes it. They are read from the subdirectory opened, and the open
// subdirectory is kept for the operation: a walk enters it next.
void ReadSubdirectoryStored(Enumeration& en, FoundEntry& e, const QString& dosName)
{
    DirectoryCache* cache = DirectoryCache::current();
    // Given up (STOP): the walk enters nothing more, so nothing is opened
    // to decide where it would go.
    if (cache && cache->givenUp()) {
        e.takeStored(-1);
        return;
    }
    KnownDirectory known;
    known.host = HostChild(en.host, e.name);
    const bool mountPoint = cache && cache->mounts().isMountPoint(known.host);
    OpenedSubdirectory sub;
    if (en.mayHang || (mountPoint && cache->mounts().mayHang(known.host))) {
        if (!OpenServedSubdirectory(en, e, known.host, mountPoint, sub)) {
            e.takeStored(-1);
            return;
        }
        if (mountPoint)
            sub.facts = cache->factsOf(sub.device, sub.facts);
    } else {
        DirectoryReadAhead* readAhead = cache ? cache->readAhead() : nullptr;
        const DirectoryReadAhead::Opened ahead =
            readAhead ? readAhead->opened(known.host) : DirectoryReadAhead::Opened();
        sub.directory = ahead.directory;
        if (!sub.directory) {
            // Relative to the directory where it can be held open, else by path.
            SharedDirectory parent = en.directory();
            sub.directory =
                OpenDirectoryInBudget(parent, parent ? e.name.constData() : known.host.constData(), false);
        }
        if (!sub.directory) {
            e.readStored();
            return;
        }
        sub.device = en.device;
        sub.facts = en.facts;
        if (mountPoint) {
            struct stat st;
            if (::fstat(sub.directory->fd(), &st) == 0) {
                sub.device = st.st_dev;
                sub.facts = cache->factsOf(st.st_dev, sub.directory->fd());
            }
        }
        sub.stored = ahead.directory && !sub.facts.fat ? ahead.stored : StoredOfOpen(sub);
        if (!sub.facts.fat && !sub.facts.extendedAttributes)
            sub.stored = -1;
    }
    known.device = sub.device;
    known.facts = sub.facts;
    known.storedSelf = sub.stored;
    e.takeStored(known.storedSelf);
    if (!cache || !Included(e.attr, en.set))
        return;
    known.handle = sub.directory;
    if (cache->rememberNew(ChildKey(en.key, dosName), std::move(known)))
        cache->hold(sub.directory);
}

int Advance(TSearchRec& rec)
{
    Enumeration* en = rec.FindHandle.get();
    if (!en)
        return NoMoreFiles;
    std::shared_ptr<FoundEntry> e;
    for (;;) {
        const DirectoryListing& listing = *en->listing;
        if (en->next == listing.entries.size()) {
            // A large directory's next part, read meanwhile; its end, or the
            // wait given up (STOP), end the enumeration.
            std::shared_ptr<const DirectoryListing> part = listing.rest ? listing.rest->next() : nullptr;
            if (!part)
                break;
            en->listing = std::move(part);
            en->next = 0;
            continue;
        }
        const DirectoryListing::Entry& entry = listing.entries[en->next++];
        const char* n = listing.name(entry);
        const bool dots = IsDotEntry(n);
        if (dots && en->root)
            continue;
        const int quick = en->mask->quickMatch(n, entry.length);
        if (quick == 0)
            continue;
        QString& name = en->name;
        DosNameInto(name, n, entry.length);
        if (quick < 0 && !en->mask->matches(name))
            continue;

        if (e)
            e->reset();
        else
            e = Found::take(en->spare);
        if (e->listing != en->listing) {
            e->directory = en->handle;
            e->directoryHost = en->host;
            e->listing = en->listing;
            e->facts = en->facts;
            e->mayHang = en->mayHang;
        }
        e->name = QByteArray::fromRawData(n, entry.length);
        if (dots) {
            e->attr = faDirectory;
            e->isDirectory = true;
            e->known = faAnyFile & ~faReadOnly;
        } else if (entry.type == DT_LNK || entry.type == DT_UNKNOWN) {
            // The type needs the inode, read relative to the directory.
            const SharedDirectory directory = en->directory();
            if (!en->mayHang) {
                dos_detail::Classify(*e, entry.type, directory ? directory->fd() : -1);
            } else {
                FoundEntry classified = *e;
                classified.name = QByteArray(n, entry.length);
                if (!CallWithoutFreezing(
                        true,
                        [classified, directory, type = entry.type]() mutable {
                            dos_detail::Classify(classified, type, directory ? directory->fd() : -1);
                            return classified;
                        },
                        classified)) {
                    // Given up: an entry whose type could not be read is
                    // neither listed nor entered.
                    classified.attr = faDirectory | faSysFile;
                    classified.known = faAnyFile;
                }
                classified.name = e->name;
                *e = std::move(classified);
            }
        } else {
            dos_detail::Classify(*e, entry.type, -1);
        }
        if (!dots) {
            if (e->isDirectory && !e->follow && en->pseudo.contains(e->name))
                e->attr |= faSysFile;
            if (n[0] == '.')
                e->attr |= faHidden;
            e->known |= e->attr & HiddenSystem;
        }
        if (!Included(e->attr, en->set))
            continue;
        if (en->needStored && (e->known & HiddenSystem) != HiddenSystem) {
            if (e->isDirectory)
                ReadSubdirectoryStored(*en, *e, name);
            else if (en->storedForAll)
                e->readStored();
            if (!Included(e->attr, en->set))
                continue;
        }
        rec.Name.swap(name);
        Found::give(rec, e, en->spare);
        return 0;
    }
    rec.FindHandle.reset();
    return NoMoreFiles;
}

// A spec whose mask names one entry: a look-up of that name, as written
// first, so that a name ending in dots or blanks is found again; then as
// the mask rules read it.
int FindOne(DirectoryCache& cache, OpenedDirectory& directory, const QString& maskText, FileAttributes set,
            TSearchRec& rec)
{
    const bool dots = maskText == QLatin1String(".") || maskText == QLatin1String("..");
    const QString ruled = DosMask::withoutTrailingDotsAndBlanks(maskText);
    const QString names[2] = {dots ? QString() : maskText, ruled != maskText ? ruled : QString()};
    for (const QString& candidate : names) {
        if (candidate.isEmpty())
            continue;
        QByteArray hostName;
        struct stat st;
        if (!FindNameIn(directory, candidate, hostName, &st))
            continue;
        std::shared_ptr<FoundEntry> spare;
        std::shared_ptr<FoundEntry> e = Found::take(spare);
        e->directory = directory.handle;
        e->directoryHost = directory.known->host;
        e->name = hostName;
        e->facts = directory.known->facts;
        e->mayHang = cache.mounts().mayHang(directory.known->host);
        dos_detail::ClassifyStat(*e, st, directory.fd());
        if (e->isDirectory && !e->follow) {
            const QSet<QByteArray>* pseudo = cache.mounts().pseudoNamesIn(directory.known->host);
            if (pseudo && pseudo->contains(hostName))
                e->attr |= faSysFile;
        }
        if (hostName.startsWith('.'))
            e->attr |= faHidden;
        e->known |= e->attr & HiddenSystem;
        if (Included(e->attr, set) && (set & HiddenSystem) != HiddenSystem)
            e->readStored();
        if (!Included(e->attr, set))
            return NoMoreFiles;
        rec.Name = DosNameOf(hostName);
        Found::give(rec, e, spare);
        return 0;
    }
    return FileNotFound;
}
}

namespace {
// The matcher of a mask text: a walk uses the same two masks at every level.
std::shared_ptr<const DosMask> MaskOf(const QString& text)
{
    static std::shared_ptr<const DosMask> recent[2];
    for (const auto& mask : recent)
        if (mask && mask->text() == text)
            return mask;
    recent[1] = std::move(recent[0]);
    recent[0] = std::make_shared<const DosMask>(text);
    return recent[0];
}

// A directory this operation has opened before, found by its text alone: a
// walk searches each directory twice and enters the subdirectories it found.
OpenedDirectory Remembered(DirectoryCache& cache, QStringView directoryText)
{
    const QString key = PlainDirectoryKey(directoryText);
    if (key.isEmpty())
        return {};
    KnownDirectory* known = cache.find(key);
    if (!known)
        return {};
    SharedDirectory handle = cache.open(*known);
    return handle ? OpenedDirectory{known, handle, key} : OpenedDirectory{};
}
}

int FindFirst(const PathText& spec, FileAttributes attr, TSearchRec& rec)
{
    ClearRecord(rec);
    const QString& text = spec.str();
    // The directory ends where the run-time library's file path does, or at
    // a "/", which DOS paths here accept as a separator too.
    const qsizetype split = std::max(ExtractFilePath(text).size(), text.lastIndexOf(QLatin1Char('/')) + 1);
    const QString maskText = text.mid(split);
    const bool oneName = !DosMask::hasWildcards(maskText);
    if (oneName && maskText.isEmpty())
        return NoMoreFiles;

    const QStringView directoryText = QStringView(text).left(split);
    CacheForCall cache;
    OpenedDirectory directory = Remembered(*cache, directoryText);
    bool root = false;
    if (directory) {
        root = directory.key.endsWith(QLatin1String("||"));
    } else {
        DosPathParts parts;
        if (!ParseDosPath(directoryText, parts))
            return PathNotFound;
        directory = OpenDosDirectory(*cache, parts, parts.names.size());
        if (!directory)
            return oneName ? FileNotFound : PathNotFound;
        root = parts.resolved.isEmpty() && parts.names.isEmpty();
    }
    if (oneName)
        return FindOne(*cache, directory, maskText, attr, rec);

    auto en = std::unique_ptr<Enumeration, dos_detail::EnumerationDeleter>(new Enumeration(MaskOf(maskText)));
    KnownDirectory& known = *directory.known;
    const bool mayHang = cache->mounts().mayHang(known.host);
    if (known.listing) {
        // Read by this operation's other pass of the directory.
        en->listing = std::move(known.listing);
    } else {
        std::shared_ptr<const DirectoryListing> listing;
        DirectoryReadAhead* ahead = cache->readAhead();
        if (ahead && !mayHang) {
            cache->keepOffInterruptsOf(known.device);
            const QSet<QByteArray>* pseudo = cache->mounts().pseudoNamesIn(known.host);
            listing = ahead->list(known.host, directory.handle, pseudo ? *pseudo : QSet<QByteArray>());
        } else if (mayHang) {
            CallWithoutFreezing(
                true,
                [handle = directory.handle]() -> std::shared_ptr<const DirectoryListing> { return ReadListing(*handle); },
                listing);
        } else {
            listing = ReadListingInParts(directory.handle);
        }
        if (!listing)
            return DosErrorOfErrno(errno);
        // A listing in parts is large, and serves no look-up of names.
        if (listing->names.size() <= MaxKeptListingBytes && !listing->rest)
            known.listing = listing;
        en->listing = std::move(listing);
    }
    en->handle = directory.handle;
    en->host = known.host;
    en->key = directory.key;
    en->facts = known.facts;
    en->device = known.device;
    en->mayHang = mayHang;
    en->set = attr;
    en->root = root;
    en->needStored = (attr & HiddenSystem) != HiddenSystem && (known.facts.fat || known.facts.extendedAttributes);
    if (en->needStored) {
        if (known.storedSelf == StoredUnread
            && !CallWithoutFreezing(
                mayHang,
                [handle = directory.handle, fat = known.facts.fat] { return StoredAttributesOfOpen(handle->fd(), fat); },
                known.storedSelf))
            known.storedSelf = -1;
        en->storedForAll = known.facts.fat || known.storedSelf >= 0;
    }
    if (const QSet<QByteArray>* pseudo = cache->mounts().pseudoNamesIn(known.host))
        en->pseudo = *pseudo;
    rec.FindHandle = std::move(en);
    return Advance(rec);
}

int FindNext(TSearchRec& rec) { return Advance(rec); }

void FindClose(TSearchRec& rec) { rec.FindHandle.reset(); }
