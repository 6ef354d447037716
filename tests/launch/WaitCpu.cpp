// SPDX-License-Identifier: GPL-3.0-or-later
// Measures what the wait for a launched program costs: a found file is
// opened by double-click with a viewer that sleeps 10 seconds, and the
// process's CPU time (all threads, user and system) is read before and after
// the handler, and once more half a second into the wait, so that the pure
// wait is shown apart from lookup and launch. Prints the figures; not a test.
#include "LaunchWorld.h"

#include "platform/dos/CurrentDir.h"
#include "platform/vcl/Application.h"
#include "platform/win/Shell.h"
#include "support/TempTree.h"
#include "support/TestEnvironment.h"
#include "ui/compunit/Compunit.h"
#include "ui/info/Info.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace {

double CpuMilliseconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv)
{
    SetUpTestEnvironment();
    QApplication qt(argc, argv);
    TApplication application;
    const QString problem = launchtest::PrepareWorld();
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    TempTree tree;
    tree.file(QStringLiteral("Warten/Quendrix.txt"), "*.txt\r\n");
    tree.file(QStringLiteral("Warten/brief.txt"), "x");
    launchtest::UseDrives(tree.rootBytes());
    if (::chdir(QFile::encodeName(tree.path(QStringLiteral("Warten"))).constData()) != 0)
        return 1;
    ResetCurrentDirectories();
    Records records;
    setenv("QX_VIEWER_LIFETIME_MS", "10000", 1);

    Application->CreateForm(FileSuchForm);
    Application->CreateForm(InfoForm);
    FileSuchForm->Show();
    // The first activation and its start-up search, before the measurement.
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();
    FileSuchForm->ListBox1->Clear();
    FileSuchForm->ListBox1->Add(QStringLiteral("c:\\warten\\brief.txt"));
    // Reading an entry merges the buffered add into the list.
    if (FileSuchForm->ListBox1->Item(0) != QStringLiteral("c:\\warten\\brief.txt"))
        return 1;
    FileSuchForm->ListBox1->selectionModel()->setCurrentIndex(FileSuchForm->ListBox1->model()->index(0, 0),
                                                              QItemSelectionModel::ClearAndSelect);
    // GIO's first look at the MIME database is start-up cost, not the wait's.
    char warm[250] = {};
    FindExecutable(QStringLiteral("brief.txt"), QStringLiteral("c:\\warten"), warm);

    // A launch that fails would hold the measurement in its message box.
    QTimer::singleShot(20000, [&records] {
        std::fprintf(stderr, "the wait did not end within 20 s (viewers started: %d)\n", records.count());
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                std::fprintf(stderr, "message box: %s\n", qPrintable(box->text()));
        }
        std::_Exit(1);
    });
    double cpuIntoWait = 0;
    qint64 wallIntoWait = 0;
    QElapsedTimer wall;
    QTimer::singleShot(500, [&] {
        cpuIntoWait = CpuMilliseconds();
        wallIntoWait = wall.elapsed();
    });
    const double cpuBefore = CpuMilliseconds();
    wall.start();
    Application->Dispatch([] { FileSuchForm->ListBox1DblClick(FileSuchForm->ListBox1); });
    const qint64 wallTotal = wall.elapsed();
    const double cpuAfter = CpuMilliseconds();

    const double waitCpu = cpuAfter - cpuIntoWait;
    const double waitWall = double(wallTotal - wallIntoWait);
    std::printf("viewers started: %d\n", records.count());
    std::printf("double-click to return: %.3f s wall, %.1f ms CPU\n", double(wallTotal) / 1000.0,
                cpuAfter - cpuBefore);
    std::printf("pure wait (from 0.5 s on): %.3f s wall, %.1f ms CPU (%.3f %% of one core)\n", waitWall / 1000.0,
                waitCpu, waitWall > 0 ? 100.0 * waitCpu / waitWall : 0.0);
    Application->DestroyForms();
    return records.count() == 1 ? 0 : 1;
}
