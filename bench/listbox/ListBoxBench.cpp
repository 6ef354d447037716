// SPDX-License-Identifier: GPL-3.0-or-later
// Adds 1,000,000 paths in random order to a shown result list, with a
// message turn every 2,000 adds as a search run gives them, and reports the
// time until the view holds them all, and the memory the list took.
// Argument: the number of runs (default 3).
#include "platform/vcl/Application.h"
#include "platform/vcl/ListOrder.h"
#include "platform/vcl/TListBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int Entries = 1'000'000;
constexpr int AddsPerTurn = 2'000;

// Resident memory in bytes, from the kernel's status of this process.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Paths as a search run composes them: lower-case start directory, names as
// the file system spells them.
std::vector<QString> makePaths()
{
    std::vector<QString> paths;
    paths.reserve(Entries);
    for (int i = 0; i < Entries; ++i)
        paths.push_back(QStringLiteral("c:\\users\\anna\\dokumente\\Projekt%1\\Teil%2\\Bericht_%3.doc")
                            .arg(i % 997, 3, 10, QLatin1Char('0'))
                            .arg(i % 31)
                            .arg(i, 7, 10, QLatin1Char('0')));
    std::mt19937 random(1996);
    std::shuffle(paths.begin(), paths.end(), random);
    return paths;
}

}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    TApplication application;

    const std::vector<QString> paths = makePaths();
    qint64 characters = 0;
    for (const QString& path : paths)
        characters += path.size();

    // The machine is shared: the best of a few runs is the figure; memory
    // is taken from the first, which starts from a clean heap.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    double seconds = 0;
    qint64 growth = 0;
    for (int run = 0; run < runs; ++run) {
        TListBox list(nullptr);
        list.SetItemHeight(14);
        list.resize(377, 313);
        list.show();
        Application->ProcessMessages();

        const qint64 before = residentBytes();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < Entries; ++i) {
            list.Add(paths[size_t(i)]);
            if ((i + 1) % AddsPerTurn == 0)
                Application->ProcessMessages();
        }
        // Until the view has every row laid out and painted.
        while (list.model()->rowCount() < list.Count())
            Application->ProcessMessages();
        list.visualRect(list.model()->index(Entries - 1, 0));
        list.viewport()->repaint();
        const double took = double(clock.nsecsElapsed()) / 1e9;
        if (run == 0)
            growth = residentBytes() - before;
        seconds = run == 0 ? took : std::min(seconds, took);
        std::printf("run %d: %.3f s\n", run + 1, took);

        // The result must be the sorted list, or the figure means nothing.
        for (qsizetype i = 1; i < list.Count(); i += 997)
            if (CompareListText(list.Item(i - 1), list.Item(i)) > 0) {
                std::fprintf(stderr, "not sorted at %lld\n", static_cast<long long>(i));
                return 1;
            }
        if (list.Count() != Entries) {
            std::fprintf(stderr, "%lld entries instead of %d\n", static_cast<long long>(list.Count()), Entries);
            return 1;
        }
    }

    std::printf("listbox_add_1M_seconds: %.3f\n", seconds);
    std::printf("listbox_add_items_per_second: %.0f\n", Entries / seconds);
    // The texts themselves: as QStrings hold them, and one byte a character.
    std::printf("listbox_text_utf16_mb: %.1f\n", double(characters) * 2 / 1e6);
    std::printf("listbox_text_8bit_mb: %.1f\n", double(characters) / 1e6);
    std::printf("listbox_memory_growth_mb: %.1f\n", double(growth) / 1e6);
    return 0;
}
