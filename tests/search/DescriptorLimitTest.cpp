// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ChildTestRun.h"
#include "support/MainWindowFixture.h"

#include "platform/dos/DescriptorBudget.h"
#include "platform/dos/FileSystemOperation.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <sys/resource.h>

#include <cstdlib>

// Under a small descriptor limit a search run lists every file that find
// lists. Each case runs in a child process of its own (this program again,
// with one test selected), as the limit holds for the whole process.
namespace {

constexpr const char* TreeVariable = "QX_LIMIT_TREE";
constexpr const char* LimitVariable = "QX_LIMIT_NOFILE";
constexpr const char* AheadVariable = "QX_LIMIT_READ_AHEAD";

// 400 leaf directories of five "*.txt" each beside a chain 110 deep with
// one in every level: a walk deeper than the limit has descriptors.
void BuildLeavesAndChain(TempTree& tree)
{
    for (int leaf = 0; leaf < 400; ++leaf)
        for (char f = 'a'; f <= 'e'; ++f)
            tree.file(QStringLiteral("Start/Leaves/L%1/%2.txt").arg(leaf, 3, 10, QLatin1Char('0')).arg(QLatin1Char(f)));
    QString level = QStringLiteral("Start/Chain");
    for (int depth = 0; depth < 110; ++depth) {
        level += QStringLiteral("/d");
        tree.file(level + QStringLiteral("/x.txt"));
        tree.file(level + QStringLiteral("/x.doc"));
    }
}

// 40 directories with one "*.txt" each.
void BuildForty(TempTree& tree)
{
    for (int i = 0; i < 40; ++i)
        tree.file(QStringLiteral("Start/D%1/f.txt").arg(i));
}

int FindCount(const QString& root)
{
    QProcess find;
    find.start(QStringLiteral("find"), {root, QStringLiteral("-name"), QStringLiteral("*.txt")});
    if (!find.waitForFinished(60000) || find.exitCode() != 0)
        return -1;
    return int(find.readAllStandardOutput().count('\n'));
}

class DescriptorLimitChild : public MainWindowTest {};

// The child's part: skipped when run on its own.
TEST_F(DescriptorLimitChild, ListsWhatFindLists)
{
    const QByteArray which = qgetenv(TreeVariable);
    const int limit = qEnvironmentVariableIntValue(LimitVariable);
    if (which.isEmpty() || limit <= 0)
        GTEST_SKIP() << "runs only as the child of DescriptorLimitTest, under its descriptor limit";
    if (which == "leaves-and-chain")
        BuildLeavesAndChain(tree);
    else
        BuildForty(tree);
    const int expected = FindCount(tree.path(QStringLiteral("Start")));
    ASSERT_GT(expected, 0);
    SetDirectoryReadAhead(qgetenv(AheadVariable) == "on" ? ReadAhead::Always : ReadAhead::Off);

    // As "ulimit -n" sets it: the program cannot raise it again.
    ASSERT_TRUE(SetDescriptorLimit(rlim_t(limit), rlim_t(limit)));
    CreateForms();
    ShowAndActivate();
    FileSuchForm->ListBox1->Clear();
    Search(QStringLiteral("*.txt"), true);

    EXPECT_EQ(FileSuchForm->ListBox1->Count(), expected);
    EXPECT_EQ(FileSuchForm->Label1->Caption(), QString::number(expected) + QStringLiteral(" Datei(en) gefunden !"));
    for (const ModalCatcher::Box& box : catcher->boxes)
        EXPECT_FALSE(box.text.contains(QStringLiteral("Zu viele Dateien"))) << box.text.toStdString();
}

struct LimitCase {
    const char* tree;
    int limit;
    const char* readAhead;
};

class DescriptorLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(DescriptorLimitTest, EveryFileIsListed)
{
    const LimitCase& c = GetParam();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(TreeVariable), QString::fromLatin1(c.tree));
    env.insert(QString::fromLatin1(LimitVariable), QString::number(c.limit));
    env.insert(QString::fromLatin1(AheadVariable), QString::fromLatin1(c.readAhead));
    RunTestInChild(QStringLiteral("DescriptorLimitChild.ListsWhatFindLists"), env);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, DescriptorLimitTest,
    ::testing::Values(LimitCase{"leaves-and-chain", 64, "off"}, LimitCase{"leaves-and-chain", 64, "on"},
                      LimitCase{"leaves-and-chain", 32, "off"}, LimitCase{"leaves-and-chain", 32, "on"},
                      LimitCase{"forty", 64, "off"}, LimitCase{"forty", 64, "on"}, LimitCase{"forty", 32, "off"},
                      LimitCase{"forty", 32, "on"},
                      // Below about 140 descriptors nothing is read ahead; here it is.
                      LimitCase{"leaves-and-chain", 256, "on"}, LimitCase{"forty", 256, "on"}),
    [](const ::testing::TestParamInfo<LimitCase>& info) {
        return std::string(info.param.tree[0] == 'l' ? "LeavesAndChain" : "Forty") + std::to_string(info.param.limit)
               + "ReadAhead" + (info.param.readAhead[1] == 'n' ? "On" : "Off");
    });
}
