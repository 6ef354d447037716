// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/DirectoryReadAhead.h"
#include "ReadAheadWalk.h"

#include "support/TempTree.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <thread>

using namespace read_ahead_test;

namespace {
// Counts the changes made to the tree the way a sequence lock does: a
// counter is odd while its change is being made. Each directory of the tree
// has one for changes of its entries; one more counts every change of the
// tree's shape (directories made, removed or renamed), which can change what
// any path names.
class ChangeCounts {
public:
    explicit ChangeCounts(const std::vector<QByteArray>& directories)
    {
        for (const QByteArray& d : directories)
            perDirectory_[d];
    }
    std::atomic<quint64>& of(const QByteArray& directory) { return perDirectory_.at(directory); }
    std::atomic<quint64>& shape() { return shape_; }
    bool known(const QByteArray& directory) const { return perDirectory_.count(directory) > 0; }

    struct Snapshot {
        quint64 entries;
        quint64 shape;
    };
    Snapshot take(const QByteArray& directory) { return {of(directory).load(), shape_.load()}; }
    // Whether no change of the directory or of the shape was being made or
    // made since `before`.
    bool unchangedSince(const Snapshot& before, const QByteArray& directory)
    {
        const Snapshot now = take(directory);
        return before.entries % 2 == 0 && before.shape % 2 == 0 && now.entries == before.entries
               && now.shape == before.shape;
    }

private:
    // Made before the threads start; the counters alone change later.
    std::map<QByteArray, std::atomic<quint64>> perDirectory_;
    std::atomic<quint64> shape_{0};
};

// One change, counted around it.
template <typename Change>
void Counted(std::atomic<quint64>& counter, Change change)
{
    ++counter;
    change();
    ++counter;
}

TEST(DirectoryReadAheadStressTest, EveryListingHandedOutIsWhatAReadThenGivesUnlessAChangeCameBetween)
{
    // Four levels below the root, four directories each, a file in each.
    TempTree tree;
    std::vector<QString> relative = {QString()};
    for (const char* a : {"A", "b", "C", "d"}) {
        relative.push_back(QLatin1String(a));
        for (const char* b : {"e", "F", "g", "H"}) {
            relative.push_back(QStringLiteral("%1/%2").arg(QLatin1String(a), QLatin1String(b)));
            for (const char* c : {"i", "J", "k", "L"})
                relative.push_back(QStringLiteral("%1/%2/%3").arg(QLatin1String(a), QLatin1String(b), QLatin1String(c)));
        }
    }
    std::vector<QByteArray> hosts;
    for (const QString& r : relative) {
        tree.file((r.isEmpty() ? QString() : r + QLatin1Char('/')) + QStringLiteral("f.txt"));
        hosts.push_back(r.isEmpty() ? tree.rootBytes() : tree.rootBytes() + '/' + QFile::encodeName(r));
    }
    ChangeCounts counts(hosts);

    // Another thread changes the tree while the walks go on: files made,
    // removed and renamed in every directory, now and then a directory
    // made, removed or renamed and named back.
    std::atomic<bool> done{false};
    std::thread changer([&] {
        std::mt19937 random(22);
        int made = 0;
        while (!done) {
            const size_t at = random() % hosts.size();
            const QString dir = relative[at].isEmpty() ? QString() : relative[at] + QLatin1Char('/');
            const unsigned kind = random() % 20;
            if (kind < 8) {
                Counted(counts.of(hosts[at]), [&] { tree.file(dir + QStringLiteral("n%1.txt").arg(made++ % 7)); });
            } else if (kind < 14) {
                Counted(counts.of(hosts[at]), [&] { QFile::remove(tree.path(dir + QStringLiteral("n%1.txt").arg(random() % 7))); });
            } else if (kind < 18) {
                Counted(counts.of(hosts[at]), [&] {
                    QFile::rename(tree.path(dir + QStringLiteral("f.txt")), tree.path(dir + QStringLiteral("g.txt")));
                    QFile::rename(tree.path(dir + QStringLiteral("g.txt")), tree.path(dir + QStringLiteral("f.txt")));
                });
            } else if (kind == 18) {
                Counted(counts.shape(), [&] {
                    const QString sub = dir + QStringLiteral("Sub%1").arg(random() % 3);
                    if (!QDir().rmdir(tree.path(sub)))
                        QDir().mkdir(tree.path(sub));
                });
            } else if (!relative[at].isEmpty()) {
                Counted(counts.shape(), [&] {
                    QDir().rename(tree.path(relative[at]), tree.path(relative[at] + QStringLiteral(".away")));
                    QDir().rename(tree.path(relative[at] + QStringLiteral(".away")), tree.path(relative[at]));
                });
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    // The directory of the walk, its counts taken before it is opened.
    std::map<QByteArray, ChangeCounts::Snapshot> opening;
    int checked = 0;
    int checkedAhead = 0;
    int differing = 0;
    WalkOptions options;
    options.vanishing = true;
    options.beforeOpen = [&](const QByteArray& host) {
        if (counts.known(host))
            opening[host] = counts.take(host);
    };
    options.listed = [&](const QByteArray& host, const DirectoryListing& listing, bool fromAhead) {
        if (!counts.known(host))
            return;
        const std::shared_ptr<DirectoryListing> now = ReadNow(host);
        if (!now || !counts.unchangedSince(opening.at(host), host))
            return;
        ++checked;
        checkedAhead += fromAhead;
        if (Names(listing) != Names(*now)) {
            ++differing;
            ADD_FAILURE() << host.toStdString() << (fromAhead ? " (read ahead)" : "") << " listed "
                          << Names(listing).join(' ').toStdString() << ", a read now gives "
                          << Names(*now).join(' ').toStdString();
        }
    };
    // A few seconds of walks, whatever the machine's speed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int walks = 0;
    for (; walks < 400 && std::chrono::steady_clock::now() < until && differing < 5; ++walks) {
        DirectoryReadAhead ahead({4, 1000, 64u << 20});
        WalkFrom(&ahead, hosts.front(), options);
    }
    done = true;
    changer.join();
    EXPECT_EQ(differing, 0);
    // The check saw listings, read ahead ones among them.
    EXPECT_GT(checked, walks);
    EXPECT_GT(checkedAhead, 0);
    std::printf("%d walks, %d listings checked, %d of them read ahead\n", walks, checked, checkedAhead);
}
}
