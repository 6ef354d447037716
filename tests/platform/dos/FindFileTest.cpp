// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/FindFile.h"
#include "Descriptors.h"

#include "DriveSetting.h"
#include "platform/dos/DirectoryCache.h"
#include "platform/dos/DosTime.h"
#include "platform/dos/FileSystemOperation.h"
#include "platform/dos/HostName.h"
#include "platform/dos/HostPath.h"
#include "platform/dos/StoredAttributes.h"
#include "support/TempTree.h"

#include <QDir>
#include <QMap>

#include <gtest/gtest.h>

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
// Runs DOS-style searches over a real temporary directory tree reached through configured drive
// letters, and compares what comes back with what the host holds. Most checks go through Search,
// which drains one enumeration into a map from name to attributes, so the order of the host's
// directory does not matter. Tests of sizes, times, failures, single names and descriptors drive a
// TSearchRec by hand, where FindFirst has to precede FindNext. The caching tests wrap searches in
// FileSystemOperation scopes and compare DirectoryReadCount before and after, since remembered
// listings may last no longer than one operation.
const FileAttributes FilePass = faReadOnly | faHidden | faSysFile | faArchive;

// Name -> attributes of everything an enumeration returns.
QMap<QString, FileAttributes> Search(const QString& spec, FileAttributes attr)
{
    // The map sorts by name, upper case ahead of lower case, and the tests that compare keys()
    // with a list rely on that order.
    QMap<QString, FileAttributes> found;
    TSearchRec rec;
    // Zero means rec holds an entry. A search that cannot start and one that has run out both give
    // non-zero, so an empty map does not tell a missing directory from one without matches.
    for (int r = FindFirst(spec, attr, rec); r == 0; r = FindNext(rec)) {
        // insert() would silently replace an earlier entry of the same name, so a name returned
        // twice has to be caught before it.
        EXPECT_FALSE(found.contains(rec.Name)) << rec.Name.toStdString();
        found.insert(rec.Name, rec.Attr);
    }
    // Reached after an exhausted search and after a failed FindFirst alike, so FindClose has to
    // accept a record that holds nothing open.
    FindClose(rec);
    return found;
}

// A directory that holds an entry of every kind.
class FindFileTest : public ::testing::Test {
protected:
    // The order matters: files and directories first, then permissions and links, and the drive
    // setting last because its string needs the tree's root. "fifo" and "Dangling" stand for
    // entries that are neither file nor directory, and the two links have one target of each kind.
    FindFileTest()
    {
        tree.file(QStringLiteral("Dir/File.TXT"), "12345");
        tree.file(QStringLiteral("Dir/.hidden"), "h");
        tree.file(QStringLiteral("Dir/ReadOnly.txt"), "ro");
        tree.file(QStringLiteral("Dir/Sub/Inner.txt"), "inner");
        tree.dir(QStringLiteral("Dir/.HiddenDir"));
        root = tree.rootBytes();
        dir = root + "/Dir";
        ::chmod((dir + "/ReadOnly.txt").constData(), 0444);
        ::mkfifo((dir + "/fifo").constData(), 0644);
        ::symlink("Sub", (dir + "/LinkToDir").constData());
        ::symlink("File.TXT", (dir + "/LinkToFile").constData());
        ::symlink("nowhere", (dir + "/Dangling").constData());
        // d: starts at a directory that c: also reaches as c:\Dir\Sub, so one host directory can
        // be searched both as a root and as a subdirectory. m: points to a directory that does not
        // exist.
        setting = std::make_unique<DriveSetting>("c=" + root + ";d=" + root + "/Dir/Sub;m=" + root + "/missing");
    }

    TempTree tree;
    QByteArray root;
    QByteArray dir;
    // A pointer because the setting can be built only once root is known, in the constructor's
    // body. Declared last, it is destroyed first, while the tree still exists.
    std::unique_ptr<DriveSetting> setting;
};
}

TEST_F(FindFileTest, FilePassFindsEveryFileWhateverItsAttributes)
{
    const QMap<QString, FileAttributes> found = Search(QStringLiteral("c:\\dir\\*.*"), FilePass);
    // A leading dot gives faHidden, and an entry that leads to neither file nor directory gets
    // faSysFile without faArchive. LinkToFile reports its target's attributes. Sub, .HiddenDir and
    // LinkToDir are absent because the set lacks faDirectory, and so are the dot entries.
    const QMap<QString, FileAttributes> expected = {
        {QStringLiteral("File.TXT"), faArchive},
        {QStringLiteral(".hidden"), faArchive | faHidden},
        {QStringLiteral("ReadOnly.txt"), faArchive | faReadOnly},
        {QStringLiteral("fifo"), faSysFile},
        {QStringLiteral("LinkToFile"), faArchive},
        {QStringLiteral("Dangling"), faSysFile},
    };
    EXPECT_EQ(found, expected);
}

TEST_F(FindFileTest, DirectoryPassSeesOrdinaryEntriesOnly)
{
    const QMap<QString, FileAttributes> found = Search(QStringLiteral("c:\\dir\\*.*"), faDirectory);
    // faDirectory adds directories to the ordinary files; it does not ask for directories alone.
    // Read-only and archive bits keep nothing out, while hidden or system entries need their own
    // bit in the set: .hidden, .HiddenDir, fifo, Dangling and LinkToDir are missing for that
    // reason.
    const QMap<QString, FileAttributes> expected = {
        {QStringLiteral("."), faDirectory},
        {QStringLiteral(".."), faDirectory},
        {QStringLiteral("Sub"), faDirectory},
        {QStringLiteral("File.TXT"), faArchive},
        {QStringLiteral("ReadOnly.txt"), faArchive | faReadOnly},
        {QStringLiteral("LinkToFile"), faArchive},
    };
    EXPECT_EQ(found, expected);
}

TEST_F(FindFileTest, AnyFileShowsLinksToDirectoriesAsSystemDirectories)
{
    const QMap<QString, FileAttributes> found = Search(QStringLiteral("c:\\DIR\\*"), faAnyFile);
    EXPECT_EQ(found.value(QStringLiteral("LinkToDir")), faDirectory | faSysFile);
    EXPECT_EQ(found.value(QStringLiteral(".HiddenDir")), faDirectory | faHidden);
    EXPECT_EQ(found.value(QStringLiteral("Sub")), faDirectory);
    // Nine entries made by the fixture plus "." and "..".
    EXPECT_EQ(found.size(), 11);
    // A directory's read-only bit is its write permission too.
    ::chmod((dir + "/Sub").constData(), 0555);
    // A spec without wildcards that names a directory returns the directory itself, not its
    // contents. Write permission comes back afterwards because, without it, an ordinary user could
    // not delete Inner.txt when the tree is removed.
    EXPECT_EQ(Search(QStringLiteral("c:\\dir\\sub"), faAnyFile).value(QStringLiteral("Sub")), faDirectory | faReadOnly);
    ::chmod((dir + "/Sub").constData(), 0755);
}

TEST_F(FindFileTest, DotEntriesOnlyBelowARoot)
{
    const QMap<QString, FileAttributes> top = Search(QStringLiteral("c:\\*.*"), faDirectory);
    EXPECT_FALSE(top.contains(QStringLiteral(".")));
    EXPECT_FALSE(top.contains(QStringLiteral("..")));
    EXPECT_TRUE(top.contains(QStringLiteral("Dir")));
    // d:'s root is a directory below c:'s, and still a root.
    const QMap<QString, FileAttributes> d = Search(QStringLiteral("d:\\*.*"), faDirectory);
    // The exact list also proves that neither dot entry is there.
    EXPECT_EQ(d.keys(), QStringList{QStringLiteral("Inner.txt")});
    EXPECT_TRUE(Search(QStringLiteral("c:\\dir\\sub\\*.*"), faDirectory).contains(QStringLiteral("..")));
}

TEST_F(FindFileTest, MasksSelectNames)
{
    // Masks ignore case, so "*.txt" takes File.TXT.
    EXPECT_EQ(Search(QStringLiteral("c:\\dir\\*.txt"), FilePass).keys(),
              (QStringList{QStringLiteral("File.TXT"), QStringLiteral("ReadOnly.txt")}));
    // "*." selects names without an extension. ".hidden" is not among them, because what follows
    // its dot counts as one.
    EXPECT_EQ(Search(QStringLiteral("c:\\dir\\*."), FilePass).keys(),
              (QStringList{QStringLiteral("Dangling"), QStringLiteral("LinkToFile"), QStringLiteral("fifo")}));
    EXPECT_EQ(Search(QStringLiteral("c:\\dir\\f???.*"), FilePass).keys(),
              (QStringList{QStringLiteral("File.TXT"), QStringLiteral("fifo")}));
    EXPECT_TRUE(Search(QStringLiteral("c:\\dir\\*.doc"), FilePass).isEmpty());
    // The directory ends at the last backslash, colon or slash alike.
    const QStringList inner{QStringLiteral("Inner.txt")};
    // The last spec has no separator but the colon. It searches d:'s current directory, which here
    // is its root and so the same host directory as c:\dir\sub.
    for (const char* spec : {"c:/dir/sub/*.txt", "c:\\dir/sub\\*.txt", "c:/dir\\sub/*.txt", "d:*.txt"})
        EXPECT_EQ(Search(QString::fromLatin1(spec), FilePass).keys(), inner) << spec;
}

TEST_F(FindFileTest, EntriesAreFoundAgainByTheirFullPath)
{
    // The search run's paths: the lower-case list directory and the names
    // as found.
    tree.file(QStringLiteral("Dir/names with blanks.txt"), "b");
    // Quotes and blanks are legal on the host and must pass through unchanged, with nothing
    // treating them as delimiters of a path.
    tree.file(QStringLiteral("Dir/\"quoted\" 'name'.txt"), "q");
    // rawFile takes the name as bytes. A lone E9 is not valid UTF-8, so this name can reach a
    // QString only through an escape.
    tree.rawFile("Dir/latin1-\xE9.txt", "latin");
    // One host name, not a directory and a file. Its backslash must not look like a separator once
    // the name is put into a DOS path, and the colon in the next name must not look like a drive.
    tree.rawFile("Dir/back\\slash", "slash");
    tree.rawFile("Dir/co:lon", "colon");
    // The mask rules drop dots and blanks at the end of a name, so this file and the next are
    // found again only if the spelling as written is tried too.
    tree.rawFile("Dir/trailing dot.", "dot");
    tree.rawFile("Dir/trailing blank ", "blank");
    // The name starts with a real U+F001, a character from the range used for escaped bytes.
    // Unless its three bytes are escaped one by one, the way back would turn it into the single
    // byte 01.
    tree.rawFile("Dir/\xEF\x80\x81stand-in", "standin");
    int checked = 0;
    TSearchRec rec;
    for (int r = FindFirst(QStringLiteral("c:\\dir\\*.*"), FilePass, rec); r == 0; r = FindNext(rec)) {
        // The directory is written "dir" although the host has "Dir", so each path below needs one
        // look-up that ignores case and one name taken as found.
        const QString full = QStringLiteral("c:\\dir\\") + rec.Name;
        const QByteArray host = dir + '/' + HostNameOf(rec.Name);
        struct stat st;
        ASSERT_EQ(::stat(host.constData(), &st) == 0 || S_ISLNK(st.st_mode) || rec.Name == QLatin1String("Dangling"),
                  true);
        // HostPathOf and FindFirst have to agree on the entry; a caller may search with one and
        // open the file through the other.
        EXPECT_EQ(HostPathOf(full), host) << full.toStdString();
        TSearchRec again;
        // The second search has its own record. Reusing rec would end the enumeration that the
        // loop is stepping through.
        ASSERT_EQ(FindFirst(full, faAnyFile, again), 0) << full.toStdString();
        EXPECT_EQ(again.Name, rec.Name);
        EXPECT_EQ(FileAttributes(again.Attr), FileAttributes(rec.Attr)) << full.toStdString();
        EXPECT_EQ(qint64(again.Size), qint64(rec.Size)) << full.toStdString();
        // A full path stands for one entry, so nothing may follow it.
        EXPECT_NE(FindNext(again), 0);
        FindClose(again);
        ++checked;
    }
    // Six entries from the fixture and the eight added above. Without the count, an enumeration
    // that stopped early would pass unnoticed.
    EXPECT_EQ(checked, 14);
}

TEST_F(FindFileTest, ASingleNameIsALookUpNotAScan)
{
    tree.file(QStringLiteral("Mixed/Case/Name.DOC"), "abc");
    {
        // The scope must enclose the first look-up as well as the loop, as the listings it reads
        // are kept until the operation ends.
        const FileSystemOperation operation;
        TSearchRec rec;
        ASSERT_EQ(FindFirst(QStringLiteral("c:\\mixed\\case\\name.doc"), faAnyFile, rec), 0);
        EXPECT_EQ(rec.Name, QStringLiteral("Name.DOC"));
        EXPECT_EQ(qint64(rec.Size), 3);
        // The directories on the way were read once for the operation.
        const quint64 reads = DirectoryReadCount();
        // Two hundred look-ups in two spellings, and none may read a directory again.
        for (int i = 0; i < 100; ++i) {
            ASSERT_EQ(FindFirst(QStringLiteral("c:\\mixed\\case\\name.doc"), faAnyFile, rec), 0);
            ASSERT_EQ(FindFirst(QStringLiteral("c:\\Mixed\\Case\\Name.DOC"), faAnyFile, rec), 0);
            EXPECT_EQ(qint64(rec.Size), 3);
        }
        EXPECT_EQ(DirectoryReadCount(), reads);
    }
    // The exact spelling reads no directory at all.
    const quint64 reads = DirectoryReadCount();
    TSearchRec rec;
    ASSERT_EQ(FindFirst(QStringLiteral("c:\\Mixed\\Case\\Name.DOC"), faAnyFile, rec), 0);
    EXPECT_EQ(DirectoryReadCount(), reads);

    // The attribute set applies to a single name as well.
    EXPECT_NE(FindFirst(QStringLiteral("c:\\dir\\sub"), FilePass, rec), 0);
    EXPECT_EQ(FindFirst(QStringLiteral("c:\\dir\\sub"), faDirectory, rec), 0);
    EXPECT_NE(FindFirst(QStringLiteral("c:\\dir\\.hidden"), faDirectory, rec), 0);
    EXPECT_EQ(FindFirst(QStringLiteral("c:\\dir\\.hidden"), FilePass, rec), 0);
    EXPECT_NE(FindFirst(QStringLiteral("c:\\dir\\linktodir"), faDirectory, rec), 0);
    EXPECT_EQ(FindFirst(QStringLiteral("c:\\dir\\linktodir"), faAnyFile, rec), 0);
    EXPECT_EQ(FileAttributes(rec.Attr), faDirectory | faSysFile);
    EXPECT_EQ(FindFirst(QStringLiteral("c:\\dir\\LINKTOFILE"), faAnyFile, rec), 0);
    // The size of File.TXT's five bytes, not the length of the link's own text.
    EXPECT_EQ(qint64(rec.Size), 5);
    // "name." and "name ." are "name" by the mask rules; a name that really
    // ends in a dot is found as written.
    EXPECT_EQ(FindFirst(QStringLiteral("c:\\dir\\fifo."), faAnyFile, rec), 0);
    EXPECT_EQ(rec.Name, QStringLiteral("fifo"));
    // Dots and blanks at the end go in any mixture, here ". .", and the rest still matches without
    // regard to case.
    EXPECT_EQ(FindFirst(QStringLiteral("c:\\dir\\FILE.TXT. ."), faAnyFile, rec), 0);
    EXPECT_EQ(rec.Name, QStringLiteral("File.TXT"));
    tree.rawFile("Dir/dotted.", "d");
    EXPECT_EQ(FindFirst(QStringLiteral("c:\\dir\\dotted."), faAnyFile, rec), 0);
    EXPECT_EQ(rec.Name, QStringLiteral("dotted."));
}

TEST_F(FindFileTest, BothPassesOfAnOperationReadTheDirectoryOnce)
{
    // Spelled as on the host: only the searched directory is read.
    const QMap<QString, FileAttributes> walk = Search(QStringLiteral("c:\\Dir\\*.*"), faDirectory);
    quint64 before = DirectoryReadCount();
    {
        const FileSystemOperation run;
        EXPECT_EQ(Search(QStringLiteral("c:\\Dir\\*.txt"), FilePass).size(), 2);
        EXPECT_EQ(DirectoryReadCount(), before + 1);
        // The first search had a narrower mask and another attribute set, yet its one read serves
        // this search in full. What is kept therefore has to be the whole directory, not the
        // entries that matched.
        EXPECT_EQ(Search(QStringLiteral("c:\\Dir\\*.*"), faDirectory), walk);
        EXPECT_EQ(DirectoryReadCount(), before + 1);
        // Once only: a third search of the directory reads it again.
        EXPECT_EQ(Search(QStringLiteral("c:\\Dir\\*.*"), faDirectory), walk);
        EXPECT_EQ(DirectoryReadCount(), before + 2);
        // The next level's file pass reads only its own directory.
        EXPECT_EQ(Search(QStringLiteral("c:\\Dir\\Sub\\*.txt"), FilePass).size(), 1);
        EXPECT_EQ(DirectoryReadCount(), before + 3);
    }
    // Outside an operation every search reads.
    before = DirectoryReadCount();
    // Results are dropped here; the two searches matter for their reads alone.
    Search(QStringLiteral("c:\\Dir\\*.txt"), FilePass);
    Search(QStringLiteral("c:\\Dir\\*.*"), faDirectory);
    EXPECT_EQ(DirectoryReadCount(), before + 2);
}

namespace {
// The directory's modification time put back after each change, as FAT and
// network file systems may leave it; and a clock by which every listing
// looks long settled.
class UnmovedTimeStamps {
public:
    // Construct it before the directory is changed: the time found now is the one that putBack
    // restores.
    explicit UnmovedTimeStamps(const QByteArray& directory) : directory_(directory)
    {
        struct stat st;
        if (::stat(directory.constData(), &st) == 0)
            times_[0] = times_[1] = st.st_mtim;
        // The clock belongs to the whole DirectoryCache, not to this object, and the constant 2^60
        // stays in force until the destructor runs.
        DirectoryCache::setClock([] { return qint64(1) << 60; });
    }
    // Hands back an empty function so that the fixed clock does not leak into tests that run later
    // in the same process.
    ~UnmovedTimeStamps() { DirectoryCache::setClock({}); }
    // Has to follow each batch of changes, because creating or removing an entry moves the
    // directory's modification time.
    void putBack() const { ::utimensat(AT_FDCWD, directory_.constData(), times_, 0); }

private:
    QByteArray directory_;
    // utimensat expects the access time first and the modification time second; both get the saved
    // modification time.
    timespec times_[2] {};
};
}

TEST_F(FindFileTest, NothingReadCarriesOverToTheNextOperationWhateverTheTimeStamps)
{
    const UnmovedTimeStamps stamps(dir);
    // Each call is an operation of its own that ends on return, so two calls in a row may share
    // nothing they have read.
    const auto lists = [](const QString& spec, FileAttributes set, const char* name) {
        const FileSystemOperation operation;
        return Search(spec, set).contains(QString::fromLatin1(name));
    };
    const auto looksUp = [](const QString& spec) {
        const FileSystemOperation operation;
        TSearchRec rec;
        return FindFirst(spec, faAnyFile, rec) == 0;
    };
    // From the second round on, the opening checks also follow a removal whose time stamp was put
    // back, so a stale listing would show there too.
    for (int round = 0; round < 3; ++round) {
        EXPECT_FALSE(lists(QStringLiteral("c:\\dir\\*.txt"), FilePass, "New.txt"));
        EXPECT_FALSE(lists(QStringLiteral("c:\\dir\\*.*"), faDirectory, "NewSub"));
        tree.file(QStringLiteral("Dir/New.txt"), "new");
        tree.dir(QStringLiteral("Dir/NewSub"));
        // With the old time restored, the directory's time gives no hint of the new entries.
        // Finding them below proves that the directory was read again.
        stamps.putBack();
        EXPECT_TRUE(lists(QStringLiteral("c:\\dir\\*.txt"), FilePass, "New.txt")) << round;
        EXPECT_TRUE(lists(QStringLiteral("c:\\dir\\*.*"), faDirectory, "NewSub")) << round;
        EXPECT_TRUE(looksUp(QStringLiteral("c:\\dir\\new.txt"))) << round;
        ASSERT_EQ(::unlink((dir + "/New.txt").constData()), 0);
        ASSERT_EQ(::rmdir((dir + "/NewSub").constData()), 0);
        stamps.putBack();
        EXPECT_FALSE(lists(QStringLiteral("c:\\dir\\*.txt"), FilePass, "New.txt")) << round;
        EXPECT_FALSE(looksUp(QStringLiteral("c:\\dir\\new.txt"))) << round;
    }
}

TEST_F(FindFileTest, SizeAndTimeOfTheEntry)
{
    const QByteArray big = dir + "/Big.bin";
    const int fd = ::open(big.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // 5 GiB does not fit in 32 bits: a truncated size would come out as 1 GiB, so this catches a
    // narrow type anywhere on the way.
    ASSERT_EQ(::ftruncate(fd, 5LL << 30), 0); // sparse: 5 GiB without the disk space
    ::close(fd);
    const time_t stamp = 849443131; // 1996-12-01
    const timespec times[2] = {{stamp, 0}, {stamp, 0}};
    // Only File.TXT gets the stamp. LinkToFile keeps its own recent time on the host, so the same
    // value there below shows that the link's target is asked.
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir + "/File.TXT").constData(), times, AT_SYMLINK_NOFOLLOW), 0);

    TSearchRec rec;
    QMap<QString, qint64> sizes;
    QMap<QString, quint32> stamps;
    // Entries come in whatever order the host gives, so sizes and times are collected by name and
    // checked after the loop.
    for (int r = FindFirst(QStringLiteral("c:\\dir\\*"), faAnyFile, rec); r == 0; r = FindNext(rec)) {
        sizes.insert(rec.Name, rec.Size);
        stamps.insert(rec.Name, rec.Time);
    }
    EXPECT_EQ(sizes.value(QStringLiteral("Big.bin")), 5LL << 30);
    EXPECT_EQ(sizes.value(QStringLiteral("File.TXT")), 5);
    EXPECT_EQ(sizes.value(QStringLiteral("LinkToFile")), 5);
    // A directory reports zero whatever size the host gives for it.
    EXPECT_EQ(sizes.value(QStringLiteral("Sub")), 0);
    // The expected value passes through the same PackDosTime, so this checks which time is taken
    // and not how it is packed.
    EXPECT_EQ(stamps.value(QStringLiteral("File.TXT")), PackDosTime(stamp));
    EXPECT_EQ(stamps.value(QStringLiteral("LinkToFile")), PackDosTime(stamp));
    EXPECT_NE(stamps.value(QStringLiteral("Sub")), 0u);
}

TEST_F(FindFileTest, NothingFoundIsNonZero)
{
    TSearchRec rec;
    EXPECT_NE(FindNext(rec), 0); // never started
    EXPECT_NE(FindFirst(QStringLiteral("c:\\nowhere\\*.*"), faAnyFile, rec), 0);
    // An existing file in the place of a directory fails like a missing directory.
    EXPECT_NE(FindFirst(QStringLiteral("c:\\dir\\file.txt\\*.*"), faAnyFile, rec), 0);
    // No such drive is configured, whereas m: in the next check is configured but its root is
    // missing.
    EXPECT_NE(FindFirst(QStringLiteral("q:\\*.*"), faAnyFile, rec), 0);
    EXPECT_NE(FindFirst(QStringLiteral("m:\\*.*"), faAnyFile, rec), 0);
    // Nothing follows the last backslash, so there is no name to look for, and the directory
    // itself is not returned.
    EXPECT_NE(FindFirst(QStringLiteral("c:\\dir\\"), faAnyFile, rec), 0);
    EXPECT_NE(FindFirst(QStringLiteral("c:\\dir\\nothing.txt"), faAnyFile, rec), 0);
    // ".." appears in a listing of the directory but cannot be looked up by name.
    EXPECT_NE(FindFirst(QStringLiteral("c:\\dir\\.."), faAnyFile, rec), 0);
    EXPECT_NE(FindFirst(QStringLiteral("c:\\dir\\*.none"), faAnyFile, rec), 0);
    // The record has been through nothing but failures so far and must still be able to start a
    // search.
    ASSERT_EQ(FindFirst(QStringLiteral("c:\\dir\\file.*"), faAnyFile, rec), 0);
    EXPECT_NE(FindNext(rec), 0);
    // The end is lasting: asking again must not restart the enumeration or repeat an entry.
    EXPECT_NE(FindNext(rec), 0);
}

TEST_F(FindFileTest, RelativeSpecsSearchTheCurrentDirectory)
{
    ChDir(QStringLiteral("c:\\dir"));
    // A bare mask goes to the current drive's directory and "c:" without a backslash to c:'s own,
    // which are the same here.
    EXPECT_EQ(Search(QStringLiteral("*.txt"), FilePass).size(), 2);
    EXPECT_EQ(Search(QStringLiteral("c:*.txt"), FilePass).size(), 2);
    EXPECT_EQ(Search(QStringLiteral("sub\\*.txt"), FilePass).keys(), QStringList{QStringLiteral("Inner.txt")});
    // A leading backslash starts at the drive's root, whatever the current directory is.
    EXPECT_EQ(Search(QStringLiteral("\\dir\\sub\\*.txt"), FilePass).keys(), QStringList{QStringLiteral("Inner.txt")});
}

TEST_F(FindFileTest, TheDirectoryIsHeldOnlyWhileTheEnumerationRuns)
{
    // The process holds descriptors of its own, so every check is relative to this count.
    const int before = OpenDescriptors();
    {
        TSearchRec rec;
        ASSERT_EQ(FindFirst(QStringLiteral("c:\\dir\\*"), faAnyFile, rec), 0);
        EXPECT_EQ(OpenDescriptors(), before + 1);
        // Only the stepping to the end matters; that step has to release the directory without
        // FindClose.
        while (FindNext(rec) == 0) {
        }
        EXPECT_EQ(OpenDescriptors(), before); // released at the end
        ASSERT_EQ(FindFirst(QStringLiteral("c:\\dir\\*"), faAnyFile, rec), 0);
        FindClose(rec);
        EXPECT_EQ(OpenDescriptors(), before); // released by FindClose
        ASSERT_EQ(FindFirst(QStringLiteral("c:\\dir\\*"), faAnyFile, rec), 0);
        ASSERT_EQ(FindFirst(QStringLiteral("c:\\dir\\*"), faAnyFile, rec), 0);
        EXPECT_EQ(OpenDescriptors(), before + 1); // a new search releases the old one
    }
    EXPECT_EQ(OpenDescriptors(), before); // released with the record
    {
        // Nested levels each hold their own.
        TSearchRec outer, inner;
        // A recursive walk keeps one search open per level, so the inner one must not disturb the
        // outer.
        ASSERT_EQ(FindFirst(QStringLiteral("c:\\*"), faDirectory, outer), 0);
        ASSERT_EQ(FindFirst(QStringLiteral("c:\\dir\\*"), faDirectory, inner), 0);
        EXPECT_EQ(OpenDescriptors(), before + 2);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(FindFileTest, AFieldReadLaterStillDescribesItsEntry)
{
    TSearchRec rec;
    ASSERT_EQ(FindFirst(QStringLiteral("c:\\dir\\readonly.txt"), FilePass, rec), 0);
    // Kept in the field's own type and converted only after rec has moved on to another file. The
    // copies must go on describing ReadOnly.txt, whose content "ro" is two bytes long.
    const FoundAttr attr = rec.Attr;
    const FoundSize size = rec.Size;
    ASSERT_EQ(FindFirst(QStringLiteral("c:\\dir\\file.txt"), FilePass, rec), 0);
    EXPECT_EQ(FileAttributes(attr), faArchive | faReadOnly);
    EXPECT_EQ(qint64(size), 2);
    EXPECT_EQ(FileAttributes(rec.Attr), faArchive);
    // The field has to work as either operand of "&" without an explicit conversion.
    EXPECT_FALSE(rec.Attr & faDirectory);
    EXPECT_EQ(faArchive & rec.Attr, FileAttributes(faArchive));
}

TEST(FindFileSystem, PseudoFileSystemsAreSystemDirectories)
{
    // Maps c: to the host's real root, so this test needs the usual top-level directories but no
    // temporary tree.
    const DriveSetting setting("c=/");
    const QMap<QString, FileAttributes> top = Search(QStringLiteral("c:\\*.*"), faAnyFile);
    ASSERT_TRUE(top.contains(QStringLiteral("proc")));
    // (Both are read-only to everyone, root included.)
    EXPECT_EQ(top.value(QStringLiteral("proc")) & ~faReadOnly, faDirectory | faSysFile);
    EXPECT_EQ(top.value(QStringLiteral("sys")) & ~faReadOnly, faDirectory | faSysFile);
    // Counted as system, they stay out of a set with faDirectory alone, and a recursive walk that
    // starts at the root does not descend into them.
    const QMap<QString, FileAttributes> walk = Search(QStringLiteral("c:\\*.*"), faDirectory);
    EXPECT_FALSE(walk.contains(QStringLiteral("proc")));
    EXPECT_FALSE(walk.contains(QStringLiteral("sys")));
    EXPECT_TRUE(walk.contains(QStringLiteral("tmp")));
    TSearchRec rec;
    ASSERT_EQ(FindFirst(QStringLiteral("c:\\PROC"), faAnyFile, rec), 0);
    EXPECT_EQ(FileAttributes(rec.Attr) & ~faReadOnly, faDirectory | faSysFile);
}

TEST(FindFileStored, ParsesSambaAttributeRecords)
{
    // The lengths are given because these values contain NUL bytes, at which a plain literal would
    // end.
    const QByteArray v4 = QByteArray("\0\0\4\0\4\0\0\0\x13\0\0\0\x22\0\0\0", 16) + QByteArray(24, '\0');
    const QByteArray v3 = QByteArray("0x27\0\0\3\0\3\0\0\0\x01\0\0\0\x27\0\0\0", 20);
    const QByteArray v1 = QByteArray("\0\0\1\0\1\0\0\0\x06\0\0\0", 12);
    const QByteArray invalid = QByteArray("\0\0\3\0\3\0\0\0\0\0\0\0\x02\0\0\0", 16);
    // bits is -1 where the value yields no attributes, which keeps that apart from a valid result
    // of zero. Text such as "0x22" is read as a hexadecimal number, with or without a closing NUL.
    struct Case {
        QByteArray value;
        int bits;
    } cases[] = {
        {"0x2", 2},  {"0x22", 0x22},     {QByteArray("0x10\0", 5), 0x10}, {v4, 0x22}, {v3, 0x27},
        {v1, 6},     {invalid, -1},      {"hidden", -1},                 {QByteArray(), -1},
        {QByteArray("\0\0\7\0\7\0", 6), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseDosAttrib(c.value), c.bits) << c.value.toHex().constData();
}

TEST_F(FindFileTest, StoredDosAttributesCount)
{
    tree.file(QStringLiteral("Samba/Secret.txt"));
    tree.file(QStringLiteral("Samba/Plain.txt"));
    tree.dir(QStringLiteral("Samba/SystemDir"));
    tree.file(QStringLiteral("Local/Marked.txt"));
    // Stores the text without its closing NUL. Flags of 0 create the attribute or replace an
    // existing one.
    const auto mark = [](const QByteArray& path, const char* value) {
        return ::setxattr(path.constData(), "user.DOSATTRIB", value, std::strlen(value), 0) == 0;
    };
    // The first mark doubles as the probe: if the file system refuses it the test is skipped, and
    // after it succeeds the others have to succeed as well.
    if (!mark(root + "/Samba", "0x10"))
        GTEST_SKIP() << "no user extended attributes on the temporary folder's file system";
    ASSERT_TRUE(mark(root + "/Samba/Secret.txt", "0x22"));
    ASSERT_TRUE(mark(root + "/Samba/Plain.txt", "0x20"));
    ASSERT_TRUE(mark(root + "/Samba/SystemDir", "0x14"));
    // 0x23 is the 0x22 of Secret.txt plus the read-only bit 0x01. The file stays writable, so that
    // bit must not be reported. Local itself gets no stored value, and the file's own still
    // counts.
    ASSERT_TRUE(mark(root + "/Local/Marked.txt", "0x23"));

    // Every set reports them.
    const QMap<QString, FileAttributes> all = Search(QStringLiteral("c:\\samba\\*"), faAnyFile);
    // 0x22 is 0x20 for archive plus 0x02 for hidden, though the name has no leading dot.
    // SystemDir's 0x14 is 0x10 for directory plus 0x04 for system.
    EXPECT_EQ(all.value(QStringLiteral("Secret.txt")), faArchive | faHidden);
    EXPECT_EQ(all.value(QStringLiteral("Plain.txt")), faArchive);
    EXPECT_EQ(all.value(QStringLiteral("SystemDir")), faDirectory | faSysFile);
    // Read-only is the write permission, whatever is stored.
    EXPECT_EQ(Search(QStringLiteral("c:\\local\\*"), FilePass).value(QStringLiteral("Marked.txt")), faArchive | faHidden);
    // And they keep entries out of a set without hidden and system.
    const QMap<QString, FileAttributes> walk = Search(QStringLiteral("c:\\samba\\*.*"), faDirectory);
    EXPECT_FALSE(walk.contains(QStringLiteral("SystemDir")));
    EXPECT_FALSE(walk.contains(QStringLiteral("Secret.txt")));
    EXPECT_TRUE(walk.contains(QStringLiteral("Plain.txt")));
    TSearchRec rec;
    // The single-name look-up has to apply stored attributes too, or a file left out of the
    // listing could still be found by name.
    EXPECT_NE(FindFirst(QStringLiteral("c:\\samba\\secret.txt"), faDirectory, rec), 0);
    EXPECT_EQ(FindFirst(QStringLiteral("c:\\samba\\secret.txt"), FilePass, rec), 0);
}
