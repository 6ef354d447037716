#include "platform/win/ModuleUsage.h"

#include "platform/win/LaunchProcess.h"

#include <QAbstractEventDispatcher>
#include <QHash>
#include <QSocketNotifier>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The copies that someone else started, each watched through a pidfd, so
// that the message loop wakes as soon as one ends and a wait that asks again
// hears of it at once. Our own children are watched where they are reaped.
class ForeignCopies {
public:
    void watchOnly(const QList<pid_t>& pids)
    {
        for (auto it = watches_.begin(); it != watches_.end();) {
            if (pids.contains(it.key())) {
                ++it;
                continue;
            }
            it.value()->setEnabled(false);
            it.value()->deleteLater();
            it = watches_.erase(it);
        }
        if (!QAbstractEventDispatcher::instance())
            return;
        for (const pid_t pid : pids) {
            if (watches_.contains(pid))
                continue;
            const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
            if (fd < 0)
                continue;
            auto* watch = new QSocketNotifier(fd, QSocketNotifier::Read);
            QObject::connect(watch, &QObject::destroyed, [fd] { ::close(fd); });
            // An ended process stays readable: one wake-up is all it gives.
            QObject::connect(watch, &QSocketNotifier::activated, watch, [watch] { watch->setEnabled(false); });
            watches_.insert(pid, watch);
        }
    }

private:
    QHash<pid_t, QSocketNotifier*> watches_;
};

ForeignCopies& foreignCopies()
{
    static ForeignCopies copies;
    return copies;
}

} // namespace

int GetModuleUsage(quintptr instance)
{
    const std::shared_ptr<const LaunchedProcess> launched = LaunchedProcessOf(instance);
    if (!launched)
        return 0;
    QList<pid_t> running = ProcessesRunning(launched->module);
    QList<pid_t> foreign = running;
    // Our own children of the same program count while they run, even where
    // their executable does not show it (a wrapper script that replaced
    // itself with another program, a terminal that hosts it).
    for (const auto& process : LaunchedProcesses()) {
        foreign.removeAll(process->pid);
        const bool sameProgram = process == launched
            || (launched->module.valid && process->module.valid && process->module.device == launched->module.device
                && process->module.inode == launched->module.inode);
        if (sameProgram && process->running && !running.contains(process->pid))
            running.append(process->pid);
    }
    foreignCopies().watchOnly(foreign);
    return static_cast<int>(running.size());
}
