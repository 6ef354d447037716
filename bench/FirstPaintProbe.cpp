// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the program for the start-up benchmark. It notes the
// monotonic time of the first paint event of the main window and writes it
// to the file descriptor named by QUENDRIX_BENCH_PAINT_FD. It only watches:
// the filter passes every event on unchanged.
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <time.h>
#include <unistd.h>

namespace {
class FirstPaintFilter : public QObject {
public:
    explicit FirstPaintFilter(int fd) : fd_(fd) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (fd_ >= 0 && event->type() == QEvent::Paint && watched->isWidgetType()) {
            const auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->inherits("TFileSuchForm")) {
                timespec ts;
                clock_gettime(CLOCK_MONOTONIC, &ts);
                char text[32];
                const int n = std::snprintf(text, sizeof text, "%lld\n",
                                            static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
                if (write(fd_, text, std::size_t(n)) < 0) {
                    // Nobody listens any more; nothing to report to.
                }
                close(fd_);
                fd_ = -1;
            }
        }
        return false;
    }

private:
    int fd_;
};

void installFirstPaintFilter()
{
    const char* fd = std::getenv("QUENDRIX_BENCH_PAINT_FD");
    QCoreApplication* app = QCoreApplication::instance();
    if (!fd || !app)
        return;
    app->installEventFilter(new FirstPaintFilter(std::atoi(fd)));
}
}

Q_COREAPP_STARTUP_FUNCTION(installFirstPaintFilter)
