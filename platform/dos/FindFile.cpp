#include "platform/dos/FindFile.h"

#include "platform/dos/DosMask.h"
#include "platform/dos/DosTime.h"
#include "platform/dos/HostName.h"
#include "platform/dos/IoError.h"
#include "platform/dos/Mounts.h"
#include "platform/dos/PathResolver.h"
#include "platform/dos/StoredAttributes.h"

#include <QHash>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
constexpr int NoMoreFiles = 18;
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int HiddenSystem = faHidden | faSysFile;
constexpr int Excluding = faHidden | faSysFile | faDirectory;

bool InGroups(gid_t gid)
{
    static const std::vector<gid_t> groups = [] {
        std::vector<gid_t> out;
        const int n = ::getgroups(0, nullptr);
        if (n > 0) {
            out.resize(size_t(n));
            if (::getgroups(n, out.data()) != n)
                out.clear();
        }
        out.push_back(::getegid());
        return out;
    }();
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// No write permission for this process by the permission bits; the
// superuser may write unless no one may.
bool WithoutWritePermission(mode_t mode, uid_t uid, gid_t gid)
{
    const uid_t me = ::geteuid();
    if (me == 0)
        return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if (uid == me)
        return (mode & S_IWUSR) == 0;
    if (InGroups(gid))
        return (mode & S_IWGRP) == 0;
    return (mode & S_IWOTH) == 0;
}

// The names of the pseudo-file-system mount points directly inside each
// directory, derived from the mount table while it stays the same.
const QSet<QByteArray>* PseudoMountNamesIn(const QByteArray& directory)
{
    static quint64 generation = 0;
    static QHash<QByteArray, QSet<QByteArray>> byParent;
    const quint64 now = MountTableGeneration();
    if (now != generation) {
        generation = now;
        byParent.clear();
        QHash<QByteArray, bool> topmost; // mount point -> pseudo
        for (const MountEntry& m : CurrentMounts())
            topmost.insert(m.MountPoint, IsPseudoFileSystem(m.FsType));
        for (auto it = topmost.cbegin(); it != topmost.cend(); ++it) {
            if (!it.value() || it.key() == "/")
                continue;
            const qsizetype slash = it.key().lastIndexOf('/');
            const QByteArray parent = slash <= 0 ? QByteArray("/") : it.key().left(slash);
            byParent[parent].insert(it.key().mid(slash + 1));
        }
    }
    const auto it = byParent.constFind(directory);
    return it == byParent.constEnd() ? nullptr : &it.value();
}

bool IsDotEntry(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }
}

namespace dos_detail {
struct FoundEntry {
    QByteArray path;
    int attr = 0;
    int known = 0;          // bits of attr that are final
    int fat = -1;           // -1: not yet known
    int readOnlyMount = -1; // -1: not yet known
    bool statDone = false;
    bool statOk = false;
    bool follow = false;    // a link to a file: the file counts
    bool directory = false;
    struct stat st {};

    void reset()
    {
        attr = 0;
        known = 0;
        fat = -1;
        readOnlyMount = -1;
        statDone = false;
        statOk = false;
        follow = false;
        directory = false;
    }

    void takeStat(const struct stat& s)
    {
        st = s;
        statDone = true;
        statOk = true;
    }

    const struct stat* inode()
    {
        if (!statDone) {
            statDone = true;
            statOk = (follow ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st)) == 0;
        }
        return statOk ? &st : nullptr;
    }

    int bits(int mask)
    {
        const int missing = mask & ~known & faAnyFile;
        if (missing & faReadOnly) {
            const struct stat* s = inode();
            if (s && readOnlyMount < 0) {
                struct statvfs v;
                readOnlyMount = ::statvfs(path.constData(), &v) == 0 && (v.f_flag & ST_RDONLY) ? 1 : 0;
            }
            if (s && (readOnlyMount == 1 || WithoutWritePermission(s->st_mode, s->st_uid, s->st_gid)))
                attr |= faReadOnly;
            known |= faReadOnly;
        }
        if (missing & HiddenSystem) {
            readStored();
        }
        return attr & mask;
    }

    void readStored()
    {
        if (fat < 0) {
            struct statfs fs;
            fat = ::statfs(path.constData(), &fs) == 0 && IsFatFileSystem(long(fs.f_type)) ? 1 : 0;
        }
        const int stored = StoredAttributesOf(path, fat == 1, follow);
        if (stored > 0)
            attr |= stored & HiddenSystem;
        known |= HiddenSystem;
    }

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
    // Hands the entry to the record; the record's former entry becomes the
    // spare.
    static void give(TSearchRec& rec, std::shared_ptr<FoundEntry>& entry, std::shared_ptr<FoundEntry>& spare)
    {
        std::shared_ptr<FoundEntry> former = rec.Attr.entry_;
        rec.Attr.entry_ = entry;
        rec.Size.entry_ = entry;
        rec.Time.entry_ = entry;
        entry.reset();
        if (former && rec.Size.entry_ != former)
            spare = std::move(former);
    }
    static FoundEntry* of(const FoundAttr& a) { return a.entry_.get(); }
    static FoundEntry* of(const FoundSize& s) { return s.entry_.get(); }
    static FoundEntry* of(const FoundTime& t) { return t.entry_.get(); }
};

// The entries of a directory read to its end, kept for the next search of
// the same directory (the search run's subdirectory pass follows its file
// pass) while the directory's inode and modification time stay the same.
struct RecordedListing {
    QByteArray directory;
    dev_t device = 0;
    ino_t inode = 0;
    qint64 modified = 0;
    int fat = 0;
    int readOnlyMount = 0;
    QByteArray names; // each followed by NUL
    std::vector<std::pair<quint32, unsigned char>> entries; // offset, d_type
};

struct Enumeration {
    DIR* dir = nullptr;
    // Replaying a recorded listing instead of reading the directory.
    std::unique_ptr<RecordedListing> replay;
    size_t replayed = 0;
    // Recording what is read, for the next search of this directory.
    std::unique_ptr<RecordedListing> record;
    QByteArray directory;
    DosMask mask;
    int set = 0;
    bool root = false;
    bool fat = false;
    int readOnlyMount = 0;
    bool storedForAll = false;
    bool needStored = false;
    QSet<QByteArray> pseudo;
    std::shared_ptr<FoundEntry> spare;

    Enumeration(const QString& m) : mask(m) {}
    ~Enumeration()
    {
        if (dir)
            ::closedir(dir);
    }
};

void EnumerationDeleter::operator()(Enumeration* e) const { delete e; }

std::unique_ptr<RecordedListing>& LastListing()
{
    static std::unique_ptr<RecordedListing> last;
    return last;
}
}

using dos_detail::Enumeration;
using dos_detail::FoundEntry;
using dos_detail::RecordedListing;
using dos_detail::LastListing;

int FoundAttr::value(int mask) const
{
    FoundEntry* e = FoundEntry::of(*this);
    return e ? e->bits(mask) : bits_ & mask;
}

FoundSize::operator qint64() const
{
    FoundEntry* e = FoundEntry::of(*this);
    if (!e)
        return size_;
    if (e->directory)
        return 0;
    const struct stat* s = e->inode();
    return s ? qint64(s->st_size) : 0;
}

FoundTime::operator quint32() const
{
    FoundEntry* e = FoundEntry::of(*this);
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

// The bits an entry's type gives; for links and unknown types the inode is
// read here, as the directory bit depends on it.
void Classify(FoundEntry& e, unsigned char type, int directoryFd, const char* name)
{
    e.known = faDirectory | faArchive | faVolumeID;
    struct stat st;
    if (type == DT_UNKNOWN) {
        if (::fstatat(directoryFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            e.attr = faSysFile; // gone since it was listed
            e.known = faAnyFile;
            return;
        }
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_FIFO;
        if (type != DT_LNK)
            e.takeStat(st);
    }
    switch (type) {
    case DT_DIR:
        e.attr = faDirectory;
        e.directory = true;
        break;
    case DT_REG:
        e.attr = faArchive;
        break;
    case DT_LNK:
        // A link to a file is the file; to a directory a system directory
        // that is never entered; a dangling link a system file.
        if (::fstatat(directoryFd, name, &st, 0) == 0) {
            if (S_ISDIR(st.st_mode)) {
                e.attr = faDirectory | faSysFile;
                e.directory = true;
                e.takeStat(st);
            } else if (S_ISREG(st.st_mode)) {
                e.attr = faArchive;
                e.follow = true;
                e.takeStat(st);
            } else {
                e.attr = faSysFile;
                e.follow = true;
                e.takeStat(st);
            }
        } else {
            e.attr = faSysFile;
        }
        break;
    default:
        e.attr = faSysFile; // fifo, socket, device
        break;
    }
    if (e.attr & faSysFile)
        e.known |= faSysFile;
}

bool Included(int bits, int set) { return (bits & Excluding & ~set) == 0; }

constexpr qsizetype MaxRecordedBytes = 8 << 20;
constexpr qint64 RacyWindowNs = 50'000'000;

qint64 RealNowNs()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

qint64 ModifiedNs(const struct stat& st) { return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

// The next entry of the directory, read or replayed; nullptr at the end.
const char* NextRaw(Enumeration& en, unsigned char& type)
{
    if (en.replay) {
        if (en.replayed >= en.replay->entries.size())
            return nullptr;
        const auto& [offset, t] = en.replay->entries[en.replayed++];
        type = t;
        return en.replay->names.constData() + offset;
    }
    dirent* d = ::readdir(en.dir);
    if (!d) {
        // Read to the end: kept for the next search here.
        if (en.record)
            LastListing() = std::move(en.record);
        return nullptr;
    }
    type = d->d_type;
    if (en.record) {
        if (en.record->names.size() > MaxRecordedBytes) {
            en.record.reset();
        } else {
            en.record->entries.emplace_back(quint32(en.record->names.size()), type);
            en.record->names.append(d->d_name, qsizetype(std::strlen(d->d_name)) + 1);
        }
    }
    return d->d_name;
}

int Advance(TSearchRec& rec)
{
    Enumeration* en = rec.FindHandle.get();
    if (!en)
        return NoMoreFiles;
    // A replayed entry's links are looked up by full path.
    const int fd = en->dir ? ::dirfd(en->dir) : AT_FDCWD;
    std::shared_ptr<FoundEntry> e;
    unsigned char type = DT_UNKNOWN;
    while (const char* n = NextRaw(*en, type)) {
        const bool dots = IsDotEntry(n);
        if (dots && en->root)
            continue;
        const size_t length = std::strlen(n);
        const int quick = en->mask.quickMatch(n, qsizetype(length));
        if (quick == 0)
            continue;
        QString name = DosNameOf(n, qsizetype(length));
        if (quick < 0 && !en->mask.matches(name))
            continue;

        if (e)
            e->reset();
        else
            e = FoundEntry::take(en->spare);
        e->fat = en->fat ? 1 : 0;
        e->readOnlyMount = en->readOnlyMount;
        e->path.resize(0);
        e->path += en->directory;
        if (!en->directory.endsWith('/'))
            e->path += '/';
        e->path.append(n, qsizetype(length));
        if (dots) {
            e->attr = faDirectory;
            e->directory = true;
            e->known = faAnyFile & ~faReadOnly;
        } else {
            Classify(*e, type, fd, en->dir ? n : e->path.constData());
            if (e->directory && en->pseudo.contains(QByteArray::fromRawData(n, qsizetype(length))))
                e->attr |= faSysFile;
            if (n[0] == '.')
                e->attr |= faHidden;
            e->known |= e->attr & HiddenSystem;
        }
        if (!Included(e->attr, en->set))
            continue;
        // Stored attributes decide only where the set leaves out hidden or
        // system entries; they are read for directories, and for every entry
        // where the directory keeps them.
        if (en->needStored && (e->known & HiddenSystem) != HiddenSystem && (e->directory || en->storedForAll)) {
            e->readStored();
            if (!Included(e->attr, en->set))
                continue;
        }
        rec.Name = std::move(name);
        FoundEntry::give(rec, e, en->spare);
        return 0;
    }
    rec.FindHandle.reset();
    return NoMoreFiles;
}

// A spec whose mask names one entry: a look-up of that name.
int FindOne(const DosPathParts& directory, const QString& maskText, int set, TSearchRec& rec)
{
    // The name as written first, so that a name ending in dots or blanks is
    // found again; then as the mask rules read it.
    QStringList names;
    if (maskText != QLatin1String(".") && maskText != QLatin1String(".."))
        names.append(maskText);
    QString stripped = maskText;
    while (!stripped.isEmpty() && (stripped.back() == QLatin1Char('.') || stripped.back() == QLatin1Char(' ')))
        stripped.chop(1);
    if (!stripped.isEmpty() && stripped != maskText)
        names.append(stripped);

    for (const QString& candidate : names) {
        DosPathParts parts = directory;
        parts.Names.append(candidate);
        const ResolvedPath found = ResolveDosPath(parts);
        if (!found.Exists)
            continue;
        std::shared_ptr<FoundEntry> spare;
        std::shared_ptr<FoundEntry> e = FoundEntry::take(spare);
        e->path = found.Host;
        e->known = faDirectory | faArchive | faVolumeID;
        const struct stat& st = found.Stat;
        struct stat target;
        if (S_ISDIR(st.st_mode)) {
            e->attr = faDirectory;
            e->directory = true;
            e->takeStat(st);
        } else if (S_ISREG(st.st_mode)) {
            e->attr = faArchive;
            e->takeStat(st);
        } else if (S_ISLNK(st.st_mode) && ::stat(found.Host.constData(), &target) == 0) {
            e->follow = true;
            e->takeStat(target);
            e->directory = S_ISDIR(target.st_mode);
            e->attr = e->directory ? faDirectory | faSysFile : S_ISREG(target.st_mode) ? faArchive : faSysFile;
        } else {
            e->attr = faSysFile;
            e->takeStat(st);
        }
        const qsizetype slash = found.Host.lastIndexOf('/');
        const QByteArray hostName = found.Host.mid(slash + 1);
        if (e->directory && slash >= 0) {
            if (const QSet<QByteArray>* pseudo = PseudoMountNamesIn(found.Host.left(qMax<qsizetype>(slash, 1))))
                if (pseudo->contains(hostName))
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
        FoundEntry::give(rec, e, spare);
        return 0;
    }
    return FileNotFound;
}
}

int FindFirst(const PathText& spec, int attr, TSearchRec& rec)
{
    ClearRecord(rec);
    const QString& text = spec.str();
    const qsizetype split = std::max({text.lastIndexOf(QLatin1Char('\\')), text.lastIndexOf(QLatin1Char('/')),
                                      text.lastIndexOf(QLatin1Char(':'))})
                            + 1;
    const QString maskText = text.mid(split);
    DosPathParts parts;
    if (!ParseDosPath(QStringView(text).left(split), parts))
        return PathNotFound;

    auto en = std::unique_ptr<Enumeration, dos_detail::EnumerationDeleter>(new Enumeration(maskText));
    if (!en->mask.hasWildcards()) {
        if (maskText.isEmpty())
            return NoMoreFiles;
        return FindOne(parts, maskText, attr, rec);
    }
    const ResolvedPath directory = ResolveDosPath(parts);
    if (!directory.Exists)
        return PathNotFound;
    en->directory = directory.Host;
    en->set = attr;
    en->root = parts.Resolved.isEmpty() && parts.Names.isEmpty();
    const struct stat& st = directory.Stat;
    const bool plainDirectory = S_ISDIR(st.st_mode);
    std::unique_ptr<RecordedListing>& last = LastListing();
    if (plainDirectory && last && last->directory == directory.Host && last->device == st.st_dev
        && last->inode == st.st_ino && last->modified == ModifiedNs(st)) {
        en->replay = std::move(last);
        en->fat = en->replay->fat;
        en->readOnlyMount = en->replay->readOnlyMount;
    } else {
        NoteDirectoryRead();
        en->dir = ::opendir(directory.Host.constData());
        if (!en->dir)
            return errno == ENOENT || errno == ENOTDIR ? PathNotFound : DosErrorOfErrno(errno);
        struct statfs fs;
        if (::fstatfs(::dirfd(en->dir), &fs) == 0) {
            en->fat = IsFatFileSystem(long(fs.f_type));
            en->readOnlyMount = (fs.f_flags & ST_RDONLY) ? 1 : 0;
        }
        // A directory changed a moment ago may change again within the same
        // time stamp; its listing is not kept.
        if (plainDirectory && ModifiedNs(st) < RealNowNs() - RacyWindowNs) {
            en->record = std::make_unique<RecordedListing>();
            en->record->directory = directory.Host;
            en->record->device = st.st_dev;
            en->record->inode = st.st_ino;
            en->record->modified = ModifiedNs(st);
            en->record->fat = en->fat;
            en->record->readOnlyMount = en->readOnlyMount;
        }
    }
    en->needStored = (attr & HiddenSystem) != HiddenSystem;
    if (en->needStored)
        en->storedForAll = KeepsStoredAttributes(directory.Host, en->fat);
    if (const QSet<QByteArray>* pseudo = PseudoMountNamesIn(directory.Host))
        en->pseudo = *pseudo;
    rec.FindHandle = std::move(en);
    return Advance(rec);
}

int FindNext(TSearchRec& rec) { return Advance(rec); }

void FindClose(TSearchRec& rec) { rec.FindHandle.reset(); }
