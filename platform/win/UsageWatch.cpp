// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/UsageWatch.h"

#include "platform/win/ProcessEndWatch.h"

#include <QElapsedTimer>

#include <algorithm>
#include <map>
#include <memory>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace {

// How long the last look stands at most.
constexpr qint64 RenewMilliseconds = 2000;
// A program opened a moment ago may still be on its way to running:
// the looks of this long after an open are all fresh.
constexpr qint64 StartingMilliseconds = 250;
// Programs watched at once; the one asked about least recently goes first.
constexpr qsizetype WatchedPrograms = 8;

QElapsedTimer& Clock()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer;
}

class ProgramWatch {
public:
    explicit ProgramWatch(const ProgramModule& module) : module_(module)
    {
        opened_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (opened_ >= 0 && ::inotify_add_watch(opened_, module.path.constData(), IN_OPEN) < 0) {
            ::close(opened_);
            opened_ = -1;
        }
    }
    ~ProgramWatch()
    {
        if (opened_ >= 0)
            ::close(opened_);
    }
    ProgramWatch(const ProgramWatch&) = delete;
    ProgramWatch& operator=(const ProgramWatch&) = delete;

    bool watches(const ProgramModule& module) const
    {
        return module.device == module_.device && module.inode == module_.inode;
    }

    QList<pid_t> running()
    {
        const qint64 now = Clock().elapsed();
        if (wasOpened())
            freshUntil_ = now + StartingMilliseconds;
        if (opened_ < 0 || !looked_ || now >= lookedAt_ + RenewMilliseconds || now < freshUntil_ || copyEnded()) {
            look(ProcessesRunning(module_));
            lookedAt_ = now;
            looked_ = true;
        }
        QList<pid_t> pids;
        pids.reserve(qsizetype(copies_.size()));
        for (const auto& copy : copies_)
            pids.append(copy.first);
        return pids;
    }

private:
    bool wasOpened()
    {
        if (opened_ < 0)
            return false;
        bool any = false;
        alignas(inotify_event) char events[4096];
        while (::read(opened_, events, sizeof events) > 0)
            any = true;
        return any;
    }

    bool copyEnded() const
    {
        for (const auto& copy : copies_) {
            // One that cannot be watched is looked for every time.
            if (copy.second->pidfd() < 0 || copy.second->ended())
                return true;
        }
        return false;
    }

    void look(const QList<pid_t>& found)
    {
        std::erase_if(copies_, [&](const auto& copy) { return !found.contains(copy.first); });
        for (const pid_t pid : found) {
            if (!copies_.contains(pid))
                copies_.emplace(pid, std::make_unique<ProcessEndWatch>(pid));
        }
    }

    ProgramModule module_;
    int opened_ = -1; // inotify: the program file was opened
    std::map<pid_t, std::unique_ptr<ProcessEndWatch>> copies_; // the processes found running it
    bool looked_ = false;
    qint64 lookedAt_ = 0;
    qint64 freshUntil_ = 0;
};

std::vector<std::unique_ptr<ProgramWatch>>& Watches()
{
    // Never destroyed: its notifiers must not outlive the message loop's end.
    static auto* list = new std::vector<std::unique_ptr<ProgramWatch>>;
    return *list;
}

} // namespace

QList<pid_t> CopiesRunning(const ProgramModule& module)
{
    if (!module.valid)
        return {};
    auto& list = Watches();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i]->watches(module)) {
            // Most recently asked first.
            std::rotate(list.begin(), list.begin() + qsizetype(i), list.begin() + qsizetype(i) + 1);
            return list.front()->running();
        }
    }
    list.insert(list.begin(), std::make_unique<ProgramWatch>(module));
    if (qsizetype(list.size()) > WatchedPrograms)
        list.pop_back();
    return list.front()->running();
}
