// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The double-click as the user makes it, around the test viewers of
// LaunchWorld: the program's windows, steps that run during a wait, and
// checks that every launched viewer ends and is reaped.
#include "LaunchWorld.h"
#include "support/MainWindowFixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <QtTest/QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Readable values in failure messages.
void PrintTo(const QString& text, std::ostream* os);
void PrintTo(const QByteArray& bytes, std::ostream* os);

namespace launchtest {

inline QByteArray Canonical(const QByteArray& hostPath)
{
    return QFile::encodeName(QFileInfo(QFile::decodeName(hostPath)).canonicalFilePath());
}

// Steps that run in the message turns of a wait, one after the other, each
// once its condition holds. A watchdog thread tells every viewer to end past
// the deadline, so that a wait that would not end by itself (or one that
// handles no messages) still ends, and the test fails instead of hanging.
class Script : public QObject {
public:
    explicit Script(const Records& records)
        : watchdog_([this, &records] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!finished_.wait_for(lock, std::chrono::seconds(20), [this] { return ending_; })) {
                  timedOut_ = true;
                  records.stopAll();
              }
          })
    {
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(5);
        sinceStep_.start();
    }
    ~Script() override
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        finished_.notify_all();
        watchdog_.join();
    }
    void Then(std::function<bool()> when, std::function<void()> act) { steps_.push_back({std::move(when), std::move(act)}); }
    // The step runs this long after the one before it.
    void After(int milliseconds, std::function<void()> act)
    {
        Then([this, milliseconds] { return sinceStep_.elapsed() >= milliseconds; }, std::move(act));
    }
    bool Done() const { return next_ == steps_.size(); }
    bool TimedOut() const { return timedOut_; }

private:
    void poll()
    {
        while (!timedOut_ && !Done() && steps_[next_].when()) {
            const std::function<void()> act = steps_[next_].act;
            ++next_;
            sinceStep_.restart();
            act();
        }
    }

    struct Step {
        std::function<bool()> when;
        std::function<void()> act;
    };
    std::vector<Step> steps_;
    size_t next_ = 0;
    std::atomic<bool> timedOut_{false};
    QTimer timer_;
    QElapsedTimer sinceStep_;
    std::mutex mutex_;
    std::condition_variable finished_;
    bool ending_ = false;
    std::thread watchdog_; // last: it uses the members above
};

class LaunchTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        UseDrives(tree.rootBytes());
        records = std::make_unique<Records>();
    }

    void TearDown() override
    {
        // Every launched viewer has ended and was reaped.
        records->stopAll();
        for (const pid_t pid : records->pids())
            EXPECT_TRUE(WaitUntil([pid] { return !Alive(pid); })) << "viewer " << pid << " still runs";
        EXPECT_TRUE(WaitUntil([] { return ZombieChildren().isEmpty(); }))
            << ZombieChildren().size() << " child process(es) left as zombies";
        records.reset();
        unsetenv("QX_VIEWER_LIFETIME_MS");
        MainWindowTest::TearDown();
    }

    // The windows as the program starts them, the start-up search done and
    // its hits cleared away.
    void Start()
    {
        tree.file(QStringLiteral("Start/Quendrix.txt"), "*.txt\r\n");
        CreateForms();
        ShowAndActivate();
        FileSuchForm->ListBox1->Clear();
    }
    // The row of the entry whose path ends with the name.
    int RowOf(const QString& name) const
    {
        const QStringList entries = Entries();
        for (int row = 0; row < entries.size(); ++row) {
            if (entries[row].endsWith(QLatin1Char('\\') + name))
                return row;
        }
        ADD_FAILURE() << "no entry " << name.toStdString() << " in " << entries.join(QLatin1Char('|')).toStdString();
        return 0;
    }
    QModelIndex Index(int row) const { return FileSuchForm->ListBox1->model()->index(row, 0); }
    QPoint PointOf(int row) const
    {
        FileSuchForm->ListBox1->scrollTo(Index(row));
        return FileSuchForm->ListBox1->visualRect(Index(row)).center();
    }
    void Click(int row) { QTest::mouseClick(FileSuchForm->ListBox1->viewport(), Qt::LeftButton, {}, PointOf(row)); }
    // A double-click as the mouse gives it; returns when the handler has.
    void DoubleClick(int row)
    {
        QWidget* viewport = FileSuchForm->ListBox1->viewport();
        const QPoint at = PointOf(row);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    }
    // The handler called as the list calls it.
    void OpenCurrent()
    {
        Application->Dispatch([] { FileSuchForm->ListBox1DblClick(FileSuchForm->ListBox1); });
    }
    // A viewer that started after the pids in `before`; 0 for none yet.
    pid_t NewViewer(const QList<pid_t>& before) const
    {
        for (const pid_t pid : records->pids()) {
            if (!before.contains(pid))
                return pid;
        }
        return 0;
    }
    // Double-clicks the row, lets the viewer that it starts end, and returns
    // that viewer's pid once the handler has returned (0 when none started).
    pid_t OpenAndEnd(int row)
    {
        const QList<pid_t> before = records->pids();
        pid_t viewer = 0;
        Script script(*records);
        script.Then([&] { return (viewer = NewViewer(before)) != 0; }, [&] { records->stop(viewer); });
        DoubleClick(row);
        EXPECT_TRUE(script.Done() && !script.TimedOut()) << "row " << row << ": no viewer, or the wait did not end";
        EXPECT_FALSE(viewer != 0 && Alive(viewer)) << "the handler returned while its viewer still ran";
        return viewer;
    }
    QByteArray Host(const QString& relative) const { return Canonical(QFile::encodeName(tree.path(relative))); }

    std::unique_ptr<Records> records;
};

} // namespace launchtest
