// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/InterruptProcessors.h"

#include "DriveSetting.h"
#include "platform/dos/DirectoryCache.h"
#include "platform/dos/FileSystemOperation.h"
#include "platform/dos/FindFile.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <thread>

namespace {
using Processors = std::vector<int>;

TEST(ParseProcessorList, ReadsWhatTheKernelWrites)
{
    struct Case {
        const char* text;
        Processors processors;
    };
    const Case cases[] = {
        {"14\n", {14}},
        {"0-3,8\n", {0, 1, 2, 3, 8}},
        {"8,0-1", {0, 1, 8}},
        {"2,2-3", {2, 3}},
        {"", {}},
        {"\n", {}},
        {"x", {}},
        {"3-1", {}},
        {"1,", {}},
        {"-1", {}},
        {"0-99999", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseProcessorList(c.text), c.processors) << '"' << c.text << '"';
}

// A /sys and a /proc as the kernel lays them out (with device numbers no
// machine gives out), for a virtio disk with
// two message interrupts (one queue and its configuration), its partition,
// a device-mapper volume on that partition, a SATA disk on an old shared
// line, and a loop device whose file lies on the partition.
class InterruptProcessorsOfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        sys_ = root_.filePath("sys");
        proc_ = root_.filePath("proc");
        const QString virtio = "devices/pci0000:00/0000:00:02.0";
        file(sys_ + '/' + virtio + "/msi_irqs/35");
        file(sys_ + '/' + virtio + "/msi_irqs/36");
        file(sys_ + '/' + virtio + "/irq", "0\n");
        file(sys_ + '/' + virtio + "/virtio1/block/vda/vda1/partition", "1\n");
        link(sys_ + "/dev/block/4001:0", "../../" + virtio + "/virtio1/block/vda");
        link(sys_ + "/dev/block/4001:1", "../../" + virtio + "/virtio1/block/vda/vda1");
        file(proc_ + "/irq/35/effective_affinity_list", "9\n");
        file(proc_ + "/irq/36/effective_affinity_list", "14\n");

        link(sys_ + "/devices/virtual/block/dm-0/slaves/vda1", "../../../../pci0000:00/0000:00:02.0/virtio1/block/vda/vda1");
        link(sys_ + "/dev/block/4002:0", "../../devices/virtual/block/dm-0");

        const QString sata = "devices/pci0000:00/0000:00:1f.2";
        file(sys_ + '/' + sata + "/irq", "19\n");
        file(sys_ + '/' + sata + "/ata1/host0/target0:0:0/0:0:0:0/block/sda/size", "1\n");
        link(sys_ + "/dev/block/4003:0", "../../" + sata + "/ata1/host0/target0:0:0/0:0:0:0/block/sda");
        // No effective affinity shown: the one asked for counts.
        file(proc_ + "/irq/19/smp_affinity_list", "0-1\n");

        // The loop file lies on the file system of this folder: that device
        // is made the partition here.
        const QString backing = root_.filePath("disk.img");
        file(backing);
        file(sys_ + "/devices/virtual/block/loop0/loop/backing_file", (backing + '\n').toUtf8());
        link(sys_ + "/dev/block/4004:0", "../../devices/virtual/block/loop0");
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(backing).constData(), &st), 0);
        link(sys_ + QStringLiteral("/dev/block/%1:%2").arg(major(st.st_dev)).arg(minor(st.st_dev)),
             "../../" + virtio + "/virtio1/block/vda/vda1");
    }

    static void file(const QString& path, const QByteArray& text = {})
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    static void link(const QString& path, const QString& target)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0) << path.toStdString() << ": " << std::strerror(errno);
    }
    Processors of(dev_t device) const { return InterruptProcessorsOf(device, sys_, proc_); }

    QTemporaryDir root_;
    QString sys_;
    QString proc_;
};

TEST_F(InterruptProcessorsOfTest, FollowsEachKindOfVolumeToItsDevice)
{
    EXPECT_EQ(of(makedev(4001, 0)), Processors({9, 14})) << "the disk";
    EXPECT_EQ(of(makedev(4001, 1)), Processors({9, 14})) << "its partition";
    EXPECT_EQ(of(makedev(4002, 0)), Processors({9, 14})) << "a volume on the partition";
    EXPECT_EQ(of(makedev(4003, 0)), Processors({0, 1})) << "a disk on a shared line";
    EXPECT_EQ(of(makedev(4004, 0)), Processors({9, 14})) << "a loop file on the partition";
}

TEST_F(InterruptProcessorsOfTest, NoneWhereNoDeviceRaisesThem)
{
    // An anonymous device (tmpfs, FUSE, btrfs), a volume over nothing
    // known, and a device-mapper volume whose parts raise none.
    EXPECT_EQ(of(makedev(0, 42)), Processors());
    link(sys_ + "/devices/virtual/block/dm-1/slaves/ram0", "../../ram0");
    file(sys_ + "/devices/virtual/block/ram0/size", "1\n");
    link(sys_ + "/dev/block/4002:1", "../../devices/virtual/block/dm-1");
    EXPECT_EQ(of(makedev(4002, 1)), Processors());
}

Processors AllowedNow()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(::pthread_getaffinity_np(::pthread_self(), sizeof set, &set), 0);
    Processors allowed;
    for (int p = 0; p < CPU_SETSIZE; ++p)
        if (CPU_ISSET(p, &set))
            allowed.push_back(p);
    return allowed;
}

TEST(KeptOffProcessors, KeepsTheThreadOffAFewAndGivesThemBack)
{
    // On a thread of its own, so that a failure leaves the test's own as it was.
    std::thread([] {
        const Processors before = AllowedNow();
        if (before.size() < 3) {
            std::printf("skipped: needs three processors to run on, has %zu\n", before.size());
            return;
        }
        {
            const KeptOffProcessors keptOff({before.front(), CPU_SETSIZE - 1});
            Processors expected(before.begin() + 1, before.end());
            if (expected.back() == CPU_SETSIZE - 1)
                expected.pop_back();
            EXPECT_EQ(AllowedNow(), expected);
        }
        EXPECT_EQ(AllowedNow(), before);
        // Half of them or more: a queue per processor; nothing changes.
        {
            const KeptOffProcessors keptOff(Processors(before.begin(), before.begin() + ptrdiff_t(before.size() + 1) / 2));
            EXPECT_EQ(AllowedNow(), before);
        }
        {
            const KeptOffProcessors keptOff({});
            EXPECT_EQ(AllowedNow(), before);
        }
        EXPECT_EQ(AllowedNow(), before);
    }).join();
}

// A walk read ahead keeps its thread off the processors of the disk it
// reads while it lasts, and leaves the thread as it was at its end.
TEST(KeptOffProcessors, AWalkReadAheadKeepsOffTheDisksProcessorsWhileItLasts)
{
    TempTree tree;
    tree.file(QStringLiteral("Top/a.txt"));
    tree.file(QStringLiteral("Top/Sub/b.txt"));
    struct stat st;
    ASSERT_EQ(::stat(tree.rootBytes().constData(), &st), 0);
    const Processors avoided = InterruptProcessorsOf(st.st_dev);
    const DriveSetting setting("c=" + tree.rootBytes());
    SetDirectoryReadAhead(ReadAhead::Always);
    std::thread([&avoided] {
        const Processors before = AllowedNow();
        Processors during;
        {
            const FileSystemOperation run(FileSystemOperation::Walk);
            TSearchRec rec;
            ASSERT_EQ(FindFirst(QStringLiteral("c:\\top\\*.*"), faAnyFile, rec), 0);
            during = AllowedNow();
            FindClose(rec);
        }
        EXPECT_EQ(AllowedNow(), before);
        Processors expected;
        std::set_difference(before.begin(), before.end(), avoided.begin(), avoided.end(), std::back_inserter(expected));
        if (avoided.empty() || 2 * (before.size() - expected.size()) >= before.size()) {
            EXPECT_EQ(during, before);
            std::printf("skipped in part: the disk here takes its interrupts on %zu of %zu processors\n",
                        before.size() - expected.size(), before.size());
        } else {
            EXPECT_EQ(during, expected);
        }
    }).join();
    SetDirectoryReadAhead(DefaultDirectoryReadAhead());
}
}
