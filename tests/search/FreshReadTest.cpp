// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FatVolume.h"
#include "support/MainWindowFixture.h"

#include "platform/dos/DirectoryCache.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <ostream>

// Files created and deleted just before a search run, a marked total or a
// rebuild of the directory list are seen by it, on volumes whose time stamps
// do not show the change: a FAT volume (two-second time stamps, none on its
// root) mounted through FUSE, and a folder whose time stamps are put back
// after every change while a clock makes every listing look long settled.
namespace {
enum class Volume { Fat, UnmovedTimeStamps };
void PrintTo(Volume volume, std::ostream* out) { *out << (volume == Volume::Fat ? "FAT" : "unmoved time stamps"); }

class FreshReadTest : public MainWindowTest, public ::testing::WithParamInterface<Volume> {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        tree.dir(QStringLiteral("Start/Vol"));
        volume = tree.path(QStringLiteral("Start/Vol"));
        if (GetParam() == Volume::Fat) {
            fat = std::make_unique<FatVolume>(QFile::encodeName(tree.path(QStringLiteral("fat.img"))), QFile::encodeName(volume));
            if (!fat->Problem().isEmpty())
                GTEST_SKIP() << "no FAT volume: " << fat->Problem().toStdString();
        } else {
            DirectoryCache::setClock([] { return qint64(1) << 60; });
        }
        write(QStringLiteral("Alt.txt"), "abc");
        ASSERT_TRUE(QDir(volume).mkdir(QStringLiteral("Unter")));
        write(QStringLiteral("Unter/Tief.txt"), "12345");
        stamps = {stampOf(volume), stampOf(volume + QStringLiteral("/Unter"))};
    }
    void TearDown() override
    {
        DirectoryCache::setClock({});
        MainWindowTest::TearDown();
        fat.reset();
    }

    void write(const QString& name, const QByteArray& content)
    {
        QFile file(volume + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write(content);
    }
    void remove(const QString& name) { ASSERT_TRUE(QFile::remove(volume + QLatin1Char('/') + name)) << name.toStdString(); }
    static timespec stampOf(const QString& path)
    {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mtim;
    }
    // The folder's time stamps as they were, as FAT and network file
    // systems may leave them; the FAT volume keeps its own.
    void putBackTimeStamps()
    {
        if (GetParam() == Volume::Fat)
            return;
        const QString paths[] = {volume, volume + QStringLiteral("/Unter")};
        for (int i = 0; i < 2; ++i) {
            const timespec times[2] = {stamps[i], stamps[i]};
            ::utimensat(AT_FDCWD, QFile::encodeName(paths[i]).constData(), times, 0);
        }
    }

    QStringList SearchedNow()
    {
        FileSuchForm->ListBox1->Clear();
        Search(QStringLiteral("*.txt"), true);
        return Entries();
    }
    QString MarkedTotal()
    {
        FileSuchForm->ListBox1->selectAll();
        FileSuchForm->GetSelectedFileSize();
        return FileSuchForm->FileSizeLabel->Caption();
    }
    QStringList DirectoryListAfterRebuild()
    {
        FileSuchForm->DirectoryListBox1->SetDirectory(QStringLiteral("c:\\start"));
        FileSuchForm->DirectoryListBox1->SetDirectory(QStringLiteral("c:\\start\\vol"));
        QStringList texts;
        for (int i = 0; i < FileSuchForm->DirectoryListBox1->count(); ++i)
            texts << FileSuchForm->DirectoryListBox1->item(i)->text();
        return texts;
    }

    QString volume;
    std::unique_ptr<FatVolume> fat;
    std::array<timespec, 2> stamps {};
};

TEST_P(FreshReadTest, ChangesJustBeforeAnOperationAreSeenByIt)
{
    CreateForms();
    ShowAndActivate();
    FileSuchForm->DirectoryListBox1->SetDirectory(QStringLiteral("c:\\start\\vol"));
    const QStringList before = {"c:\\start\\vol\\Alt.txt", "c:\\start\\vol\\Unter\\Tief.txt"};
    const QStringList with = {"c:\\start\\vol\\Alt.txt", "c:\\start\\vol\\Neu.txt", "c:\\start\\vol\\Unter\\Neu2.txt",
                              "c:\\start\\vol\\Unter\\Tief.txt"};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(SearchedNow(), before);
        EXPECT_EQ(MarkedTotal(), QStringLiteral("Markiert: 8 Bytes"));
        EXPECT_FALSE(DirectoryListAfterRebuild().contains(QStringLiteral("neuer")));

        write(QStringLiteral("Neu.txt"), "1234567");
        write(QStringLiteral("Unter/Neu2.txt"), "12");
        ASSERT_TRUE(QDir(volume).mkdir(QStringLiteral("Neuer")));
        putBackTimeStamps();
        EXPECT_TRUE(DirectoryListAfterRebuild().contains(QStringLiteral("neuer")));
        ASSERT_EQ(SearchedNow(), with);
        EXPECT_EQ(MarkedTotal(), QStringLiteral("Markiert: 17 Bytes"));

        // Gone again: the entries stay in the list, their sizes count no more.
        remove(QStringLiteral("Neu.txt"));
        remove(QStringLiteral("Unter/Neu2.txt"));
        ASSERT_TRUE(QDir(volume).rmdir(QStringLiteral("Neuer")));
        putBackTimeStamps();
        EXPECT_EQ(MarkedTotal(), QStringLiteral("Markiert: 8 Bytes"));
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, FreshReadTest, ::testing::Values(Volume::Fat, Volume::UnmovedTimeStamps),
                         [](const ::testing::TestParamInfo<Volume>& info) {
                             return info.param == Volume::Fat ? "FatThroughFuse" : "UnmovedTimeStamps";
                         });
}
