// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/ListBoxPathExport.h"

#include "platform/dos/FileSystemOperation.h"
#include "platform/dos/HostPath.h"
#include "platform/vcl/TListBox.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>

std::unique_ptr<QMimeData> MarkedHostPaths(const TListBox& list)
{
    QByteArrayList paths, uris;
    // One look-up: each directory is resolved once for all the entries in it.
    const FileSystemOperation lookup;
    for (qsizetype i = 0; i < list.Count(); ++i) {
        if (!list.Selected(i))
            continue;
        const QByteArray host = HostPathOf(list.Item(i));
        if (host.isEmpty())
            continue;
        paths << host;
        // The URI carries the host bytes as they are, also where they are
        // no UTF-8.
        uris << "file://" + host.toPercentEncoding("/");
    }
    auto data = std::make_unique<QMimeData>();
    data->setText(QFile::decodeName(paths.join('\n')));
    data->setData(QStringLiteral("text/uri-list"), uris.isEmpty() ? QByteArray() : uris.join("\r\n") + "\r\n");
    return data;
}

namespace {

// Sits in front of the list (keys) and its viewport (mouse).
class PathExport : public QObject {
public:
    explicit PathExport(TListBox& list) : QObject(&list), list_(list) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &list_)
            return event->type() == QEvent::KeyPress && keyPress(static_cast<QKeyEvent*>(event));
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            return press(static_cast<QMouseEvent*>(event));
        case QEvent::MouseMove:
            return move(static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease:
            release();
            return false;
        case QEvent::MouseButtonDblClick:
            // The first click of the pair has marked already.
            held_.reset();
            return false;
        default:
            return false;
        }
    }

private:
    bool keyPress(QKeyEvent* key)
    {
        if (!key->matches(QKeySequence::Copy))
            return false;
        QApplication::clipboard()->setMimeData(MarkedHostPaths(list_).release());
        return true;
    }

    // A press on a marked entry waits: it becomes a drag or, at the
    // release, the click it was.
    bool press(QMouseEvent* mouse)
    {
        held_.reset();
        if (replaying_ || mouse->button() != Qt::LeftButton || mouse->modifiers() != Qt::NoModifier)
            return false;
        const QModelIndex index = list_.indexAt(mouse->position().toPoint());
        if (!index.isValid() || !list_.selectionModel()->isSelected(index))
            return false;
        held_.reset(mouse->clone());
        return true;
    }

    bool move(QMouseEvent* mouse)
    {
        if (!held_)
            return false;
        if (!(mouse->buttons() & Qt::LeftButton)) {
            held_.reset();
            return false;
        }
        const QPoint moved = mouse->position().toPoint() - held_->position().toPoint();
        if (moved.manhattanLength() >= QApplication::startDragDistance()) {
            held_.reset();
            auto* drag = new QDrag(&list_);
            drag->setMimeData(MarkedHostPaths(list_).release());
            drag->exec(Qt::CopyAction, Qt::CopyAction);
            drag->deleteLater();
        }
        return true;
    }

    void release()
    {
        if (!held_)
            return;
        const std::unique_ptr<QMouseEvent> press = std::move(held_);
        replaying_ = true;
        QCoreApplication::sendEvent(list_.viewport(), press.get());
        replaying_ = false;
    }

    TListBox& list_;
    // GUI thread only, as the list itself.
    std::unique_ptr<QMouseEvent> held_;
    bool replaying_ = false;
};

} // namespace

void InstallPathExport(TListBox& list)
{
    auto* filter = new PathExport(list);
    list.installEventFilter(filter);
    list.viewport()->installEventFilter(filter);
}
