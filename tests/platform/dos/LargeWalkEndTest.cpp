// SPDX-License-Identifier: GPL-3.0-or-later
#include "DriveSetting.h"
#include "ReadAheadWalk.h"

#include "platform/dos/FileSystemOperation.h"
#include "platform/dos/FindFile.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

// A walk of many directories ends on a thread of its own: what it held is
// let go all the same, and nothing it read serves the next walk.
namespace {
using read_ahead_test::WorkersComeDownTo;

// Enough directories that the walk's end is left to its own thread.
constexpr int Directories = 1100;

class LargeWalkEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDirectoryReadAhead(ReadAhead::Always);
        for (int i = 0; i < Directories; ++i)
            tree.file(QStringLiteral("Top/D%1/f.txt").arg(i));
    }
    void TearDown() override { SetDirectoryReadAhead(DefaultDirectoryReadAhead()); }

    // The names of the files below c:\top, as a search run walks it.
    static QStringList WalkTop()
    {
        QStringList found;
        const FileSystemOperation run(FileSystemOperation::Walk);
        TSearchRec sub;
        if (FindFirst(QStringLiteral("c:\\top\\*.*"), faDirectory, sub) != 0)
            return found;
        do {
            if (sub.Name.startsWith(QLatin1Char('.')) || !(sub.Attr & faDirectory))
                continue;
            TSearchRec file;
            const QString directory = QStringLiteral("c:\\top\\") + sub.Name + QLatin1Char('\\');
            if (FindFirst(directory + QStringLiteral("*.txt"), faArchive | faReadOnly, file) == 0) {
                do
                    found << directory + file.Name;
                while (FindNext(file) == 0);
            }
        } while (FindNext(sub) == 0);
        return found;
    }

    TempTree tree;
};

TEST_F(LargeWalkEndTest, WhatTheWalkHeldIsLetGo)
{
    const DriveSetting setting("c=" + tree.rootBytes());
    ASSERT_TRUE(WorkersComeDownTo(0));
    const int descriptors = OpenDescriptors();
    EXPECT_EQ(WalkTop().size(), Directories);
    // Ample time on a loaded machine; the workers and every descriptor go.
    EXPECT_TRUE(WorkersComeDownTo(0));
    for (int i = 0; i < 2000 && OpenDescriptors() > descriptors; ++i)
        ::usleep(5000);
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(LargeWalkEndTest, TheNextWalkReadsAnew)
{
    const DriveSetting setting("c=" + tree.rootBytes());
    const QStringList first = WalkTop();
    ASSERT_EQ(first.size(), Directories);
    // Right after the end, while the last one may still be letting go.
    tree.file(QStringLiteral("Top/D7/g.txt"));
    const QStringList second = WalkTop();
    EXPECT_EQ(second.size(), Directories + 1);
    EXPECT_TRUE(second.contains(QStringLiteral("c:\\top\\D7\\g.txt"), Qt::CaseInsensitive)) << "not seen anew";
}
}
