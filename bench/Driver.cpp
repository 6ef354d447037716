// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the program's own code offscreen for the benchmarks: the two windows
// are created as the entry point creates them, the main loop runs, and once
// the start-up search is over one measurement is made from inside the loop,
// as a user's clicks would come. Results are key=value lines.
//   quendrix_bench_driver search DIR MASK           one run, subdirectories ticked
//   quendrix_bench_driver setup DIR MASK            all that search does but the click,
//                                                   to subtract from its system calls
//   quendrix_bench_driver flat DIR MASK             one run, not ticked; memory too
//   quendrix_bench_driver marked DIR MASK LIST RUNS mark every hit; marked total
//                                                   and a stat loop over LIST, in turn
//   quendrix_bench_driver stop DIR RUNS             STOP while DIR's files are added
//   quendrix_bench_driver stop-dead DIR PID RUNS    STOP while the walk waits for a FUSE
//                                                   mount below DIR whose daemon PID is
//                                                   stopped (SIGSTOP) for each run
//   quendrix_bench_driver stopat DIR MASK MAXMS RUNS STOP at a random point of a run,
//                                                   within MAXMS of its click
//   quendrix_bench_driver wait DIR                  double-click DIR's one entry
// QUENDRIX_BENCH_STALLS=1: search runs list their GUI stalls over 10 ms.
// DIR is a DOS path on the drive table the platform reads (QUENDRIX_DRIVES).
// QUENDRIX_BENCH_READ_AHEAD=off: search runs read every directory themselves;
// =always: they read ahead (the default where there is more than one core).
#include "bench/BareWalk.h"
#include "platform/dos/DescriptorBudget.h"
#include "platform/dos/FileSystemOperation.h"
#include "platform/vcl/Application.h"
#include "ui/compunit/Compunit.h"
#include "ui/info/Info.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>

#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

namespace {
double msSince(std::int64_t startNs) { return double(MonotonicNs() - startNs) / 1e6; }

long residentKib()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

long peakResidentKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The processor time of the calling thread (the GUI thread's share of a run).
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void fail(const std::string& why) { throw std::runtime_error(why); }

bool idle() { return FileSuchForm->StopBt->isHidden() && !FileSuchForm->SuchButton->isHidden(); }

// Directory, mask and option as the user sets them before a click.
void prepare(const QString& directory, const QString& mask, bool subdirectories)
{
    FileSuchForm->DirectoryListBox1->SetDirectory(directory);
    FileSuchForm->maskencombobox->SetText(mask);
    FileSuchForm->VerzeichnisCheckBox->SetChecked(subdirectories);
    Application->ProcessMessages();
    if (FileSuchForm->DirectoryListBox1->Directory().compare(directory, Qt::CaseInsensitive) != 0)
        fail("the directory list did not move to " + directory.toStdString());
}

// A click on "&Suchen" up to the idle buttons, painted, with every hit
// shown in the list: the list takes in what it still buffers in its own
// message turns.
// The time from the click's return to the end goes to afterClickMs: the
// list's merges of what the click left buffered.
double search(double* afterClickMs = nullptr)
{
    const std::int64_t start = MonotonicNs();
    QTest::mouseClick(FileSuchForm->SuchButton, Qt::LeftButton);
    if (!idle())
        fail("the buttons are not idle after the run");
    const std::int64_t clickEnd = MonotonicNs();
    // The main loop's turns, which wait when there is nothing to do.
    TListBox* list = FileSuchForm->ListBox1;
    Application->ProcessMessages();
    while (list->model()->rowCount() < list->Count())
        Application->WaitForMessage(10);
    if (afterClickMs)
        *afterClickMs = msSince(clickEnd);
    return msSince(start);
}

// The longest time between two firings of a 5 ms timer: how long the GUI
// thread at most did not handle a message.
class StallWatch {
public:
    StallWatch()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const std::int64_t now = MonotonicNs();
            longestNs_ = std::max(longestNs_, now - lastNs_);
            if (listStalls_ && now - lastNs_ > 10'000'000)
                std::fprintf(stderr, "# GUI stall %.1f ms, ending %.1f ms after the click\n", double(now - lastNs_) / 1e6,
                             double(now - startNs_) / 1e6);
            lastNs_ = now;
        });
        lastNs_ = MonotonicNs();
        startNs_ = lastNs_;
        timer_.start();
    }
    double longestMs()
    {
        Application->ProcessMessages();
        return double(std::max(longestNs_, MonotonicNs() - lastNs_)) / 1e6;
    }

private:
    QTimer timer_;
    std::int64_t lastNs_ = 0;
    std::int64_t longestNs_ = 0;
    std::int64_t startNs_ = 0;
    // QUENDRIX_BENCH_STALLS=1: each stall over 10 ms to standard error, to
    // find where in the run it lies.
    const bool listStalls_ = qEnvironmentVariableIntValue("QUENDRIX_BENCH_STALLS") == 1;
};

void searchRun(const QStringList& args, bool subdirectories)
{
    prepare(args.value(0), args.value(1), subdirectories);
    const long before = residentKib();
    StallWatch stall;
    const double guiCpuBefore = threadCpuMs();
    double afterClick = 0;
    const double ms = search(&afterClick);
    const double guiCpu = threadCpuMs() - guiCpuBefore;
    std::printf("ms=%.3f\ncount=%lld\nfound=%d\nrss_before_kib=%ld\npeak_kib=%ld\ngui_stall_ms=%.3f\ngui_cpu_ms=%.3f\n"
                "after_click_ms=%.3f\n",
                ms, static_cast<long long>(FileSuchForm->ListBox1->Count()), FoundCount, before, peakResidentKib(),
                stall.longestMs(), guiCpu, afterClick);
}

// The same process life as searchRun without the run itself.
void setupOnly(const QStringList& args)
{
    prepare(args.value(0), args.value(1), true);
    Application->ProcessMessages();
    std::printf("count=%lld\n", static_cast<long long>(FileSuchForm->ListBox1->Count()));
}

void markedTotal(const QStringList& args)
{
    prepare(args.value(0), args.value(1), true);
    search();
    const std::vector<std::string> paths = ReadPathList(args.value(2).toStdString());
    const int runs = std::max(1, args.value(3).toInt());
    TListBox* list = FileSuchForm->ListBox1;
    list->selectAll();
    std::printf("count=%lld\npaths=%zu\n", static_cast<long long>(list->Count()), paths.size());
    for (int i = 0; i < runs; ++i) {
        const std::int64_t markedStart = MonotonicNs();
        FileSuchForm->GetSelectedFileSize();
        const double markedMs = msSince(markedStart);
        if (i == 0) // the list's own click for the new marking, before the loop goes on
            Application->ProcessMessages();
        const std::int64_t statStart = MonotonicNs();
        const StatCount stat = BareStat(paths);
        const double statMs = msSince(statStart);
        std::printf("marked_ms=%.3f\nstat_ms=%.3f\n", markedMs, statMs);
        if (i == 0)
            std::printf("caption=%s\nstat_bytes=%lld\n", qPrintable(FileSuchForm->FileSizeLabel->Caption()),
                        static_cast<long long>(stat.bytes));
    }
}

// Notes when "&Suchen" shows again after the click on STOP: the idle buttons.
class IdleWatch : public QObject {
public:
    IdleWatch(const std::atomic<std::int64_t>& clickNs, std::atomic<std::int64_t>& idleNs)
        : clickNs_(clickNs), idleNs_(idleNs)
    {
        FileSuchForm->SuchButton->installEventFilter(this);
    }
    ~IdleWatch() override { FileSuchForm->SuchButton->removeEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show && clickNs_ != 0 && idleNs_ == 0)
            idleNs_ = MonotonicNs();
        return false;
    }

private:
    const std::atomic<std::int64_t>& clickNs_;
    std::atomic<std::int64_t>& idleNs_;
};

// STOP is clicked from outside the loop, as a user's click arrives: a helper
// thread queues it 1 ms after the run's first message turn, while the run is
// adding the directory's files; it is handled at the next turn.
void stopLatency(const QStringList& args)
{
    prepare(args.value(0), QStringLiteral("*.txt"), true);
    const QString firstSpec = FileSuchForm->DirectoryListBox1->Directory() + QStringLiteral("\\*.txt");
    const int runs = std::max(1, args.value(1).toInt());
    for (int i = 0; i < runs; ++i) {
        FileSuchForm->ListBox1->Clear();
        Application->ProcessMessages();

        std::mutex mutex;
        std::condition_variable entered;
        bool inTurn = false;
        std::atomic<std::int64_t> clickNs{0}, idleNs{0}, secondTurnNs{0}, firstTurnNs{0};

        QTimer turnWatch;
        turnWatch.setInterval(0);
        QObject::connect(&turnWatch, &QTimer::timeout, [&] {
            const QString caption = FileSuchForm->DirSetlabel->Caption();
            if (firstTurnNs == 0 && caption == firstSpec) {
                firstTurnNs = MonotonicNs();
                std::lock_guard lock(mutex);
                inTurn = true;
                entered.notify_one();
            } else if (firstTurnNs != 0 && secondTurnNs == 0 && caption != firstSpec) {
                secondTurnNs = MonotonicNs();
                turnWatch.stop();
            }
        });
        IdleWatch idleWatch(clickNs, idleNs);

        std::thread user([&] {
            std::unique_lock lock(mutex);
            entered.wait(lock, [&] { return inTurn; });
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            clickNs = MonotonicNs();
            QMetaObject::invokeMethod(
                FileSuchForm->StopBt, [] { QTest::mouseClick(FileSuchForm->StopBt, Qt::LeftButton); },
                Qt::QueuedConnection);
        });
        turnWatch.start();
        search();
        user.join();
        turnWatch.stop();
        Application->ProcessMessages();
        if (idleNs == 0)
            fail("STOP did not bring the idle buttons");
        std::printf("stop_ms=%.3f\ndirectory_ms=%.3f\ncount=%lld\nstopped=%d\n",
                    double(idleNs - clickNs) / 1e6, double(secondTurnNs - firstTurnNs) / 1e6,
                    static_cast<long long>(FileSuchForm->ListBox1->Count()), StopRequested ? 1 : 0);
    }
}

// Whether the process shows as stopped within the time.
bool stoppedWithin(pid_t pid, int ms)
{
    for (int waited = 0; waited < ms; ++waited) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The daemon is stopped before each run; STOP is queued from outside the
// loop 100 ms after the run's first message turn, when the walk waits for
// the mount. The daemon is continued after each run, and at the latest
// after 10 seconds, so that a walk that does not take STOP while it waits
// ends too (and shows the time it took).
void stopDeadMount(const QStringList& args)
{
    prepare(args.value(0), QStringLiteral("*.txt"), true);
    const QString firstSpec = FileSuchForm->DirectoryListBox1->Directory() + QStringLiteral("\\*.txt");
    const pid_t daemon = pid_t(args.value(1).toInt());
    const int runs = std::max(1, args.value(2).toInt());
    for (int i = 0; i < runs; ++i) {
        FileSuchForm->ListBox1->Clear();
        Application->ProcessMessages();
        std::atomic<bool> inTurn{false}, over{false};
        std::atomic<std::int64_t> clickNs{0}, idleNs{0};
        QTimer turnWatch;
        turnWatch.setInterval(0);
        QObject::connect(&turnWatch, &QTimer::timeout, [&] {
            if (FileSuchForm->DirSetlabel->Caption() == firstSpec) {
                inTurn = true;
                turnWatch.stop();
            }
        });
        IdleWatch idleWatch(clickNs, idleNs);
        ::kill(daemon, SIGSTOP);
        if (!stoppedWithin(daemon, 10000))
            fail("the daemon did not stop");
        std::thread user([&] {
            while (!inTurn)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            clickNs = MonotonicNs();
            QMetaObject::invokeMethod(
                FileSuchForm->StopBt, [] { QTest::mouseClick(FileSuchForm->StopBt, Qt::LeftButton); },
                Qt::QueuedConnection);
            for (int waited = 0; !over && waited < 10000; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ::kill(daemon, SIGCONT);
        });
        turnWatch.start();
        search();
        over = true;
        user.join();
        ::kill(daemon, SIGCONT);
        // What the run left waiting in the mount ends now.
        for (int turn = 0; turn < 20; ++turn)
            Application->WaitForMessage(10);
        if (idleNs == 0)
            fail("STOP did not bring the idle buttons");
        std::printf("stop_ms=%.3f\n", double(idleNs - clickNs) / 1e6);
    }
}

// STOP queued by a helper thread at a random time within MAXMS after the
// click on "&Suchen"; the time until the idle buttons show. A run that ends
// before the click comes prints stopped=0.
void stopAt(const QStringList& args)
{
    prepare(args.value(0), args.value(1), true);
    const int maxMs = std::max(1, args.value(2).toInt());
    const int runs = std::max(1, args.value(3).toInt());
    std::mt19937 random(std::random_device{}());
    for (int i = 0; i < runs; ++i) {
        FileSuchForm->ListBox1->Clear();
        Application->ProcessMessages();
        const int delayMs = std::uniform_int_distribution<int>(0, maxMs)(random);
        std::atomic<std::int64_t> clickNs{0}, idleNs{0};
        IdleWatch idleWatch(clickNs, idleNs);
        std::atomic<bool> over{false};
        std::thread user([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
            while (!over && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (over)
                return;
            clickNs = MonotonicNs();
            QMetaObject::invokeMethod(
                FileSuchForm->StopBt, [] {
                    if (FileSuchForm->StopBt->isVisible())
                        QTest::mouseClick(FileSuchForm->StopBt, Qt::LeftButton);
                },
                Qt::QueuedConnection);
        });
        search();
        over = true;
        user.join();
        Application->ProcessMessages();
        const bool stopped = StopRequested && idleNs != 0;
        std::printf("delay_ms=%d\nstopped=%d\nstop_ms=%.3f\ncount=%lld\n", delayMs, stopped ? 1 : 0,
                    stopped ? double(idleNs - clickNs) / 1e6 : 0.0,
                    static_cast<long long>(FileSuchForm->ListBox1->Count()));
    }
}

// The launched program sleeps 10 seconds; the handler waits for its end.
void launchWait(const QStringList& args)
{
    prepare(args.value(0), QStringLiteral("*"), false);
    search();
    TListBox* list = FileSuchForm->ListBox1;
    if (list->Count() != 1)
        fail("the launch directory should hold one file");
    // A double-click as the mouse makes it: press, release, the second press
    // (a double-click event), release. The handler waits inside the third.
    QWidget* viewport = list->viewport();
    const QPoint at = list->visualRect(list->model()->index(0, 0)).center();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    Application->ProcessMessages();
    const double cpuBefore = cpuMs();
    const std::int64_t start = MonotonicNs();
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    const double wallMs = msSince(start);
    const double cpu = cpuMs() - cpuBefore;
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    std::printf("cpu_ms=%.3f\nwall_ms=%.3f\nentry=%s\n", cpu, wallMs, qPrintable(list->Item(0)));
    if (wallMs < 9000)
        fail("the double-click did not wait for the launched program");
}

int measure(const QString& mode, const QStringList& args)
{
    if (mode == QLatin1String("search"))
        searchRun(args, true);
    else if (mode == QLatin1String("setup"))
        setupOnly(args);
    else if (mode == QLatin1String("flat"))
        searchRun(args, false);
    else if (mode == QLatin1String("marked"))
        markedTotal(args);
    else if (mode == QLatin1String("stop"))
        stopLatency(args);
    else if (mode == QLatin1String("stop-dead"))
        stopDeadMount(args);
    else if (mode == QLatin1String("stopat"))
        stopAt(args);
    else if (mode == QLatin1String("wait"))
        launchWait(args);
    else
        fail("unknown mode " + mode.toStdString());
    return 0;
}
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: quendrix_bench_driver search|setup|flat|marked|stop|stop-dead|stopat|wait DIR ...\n");
        return 2;
    }
    const QByteArray readAhead = qgetenv("QUENDRIX_BENCH_READ_AHEAD");
    if (readAhead == "off")
        SetDirectoryReadAhead(ReadAhead::Off);
    else if (readAhead == "always")
        SetDirectoryReadAhead(ReadAhead::Always);
    // As the program does.
    RaiseDescriptorLimit();
    QApplication qt(argc, argv);
    TApplication application;
    Application->CreateForm(FileSuchForm);
    Application->CreateForm(InfoForm);

    const QString mode = QString::fromLocal8Bit(argv[1]);
    QStringList args;
    for (int i = 2; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    // A message box would hold the run forever offscreen: report it instead.
    QTimer modalWatch;
    modalWatch.setInterval(500);
    QObject::connect(&modalWatch, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            QString text = modal->windowTitle();
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                text += QStringLiteral(": ") + box->text();
            for (QLabel* label : modal->findChildren<QLabel*>())
                text += QStringLiteral(" | ") + label->text();
            std::fprintf(stderr, "quendrix_bench_driver: unexpected dialog: %s\n", qPrintable(text));
            std::fflush(stdout);
            _exit(3);
        }
    });
    if (mode != QLatin1String("wait"))
        modalWatch.start();

    // Measure once the first activation and its start-up search are over and
    // control is back in the main loop.
    int result = 1;
    QTimer ready;
    ready.setInterval(10);
    QObject::connect(&ready, &QTimer::timeout, [&] {
        if (Application->Nesting() != 0 || Application->FocusedForm() != FileSuchForm || !idle())
            return;
        ready.stop();
        for (int i = 0; i < 5; ++i)
            Application->ProcessMessages();
        // The start-up search's hits do not belong to the measurement.
        FileSuchForm->ListBox1->Clear();
        Application->ProcessMessages();
        try {
            result = measure(mode, args);
        } catch (const std::exception& e) {
            // The platform's Exception carries its German message here too.
            std::fprintf(stderr, "quendrix_bench_driver: %s\n", e.what());
        }
        std::fflush(stdout);
        Application->Terminate();
    });
    ready.start();
    Application->Run();
    return result;
}
