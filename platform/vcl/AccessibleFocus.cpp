// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/AccessibleFocus.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QPointer>
#include <QTimer>

void AnnounceCurrentEntry(QWidget* focused)
{
    auto* view = qobject_cast<QAbstractItemView*>(focused);
    if (!view || !QAccessible::isActive())
        return;
    // Qt announces the list when its focus handling is over; the entry
    // follows as the next message.
    QTimer::singleShot(0, view, [list = QPointer<QAbstractItemView>(view)] {
        if (!list || !list->hasFocus())
            return;
        const QModelIndex current = list->currentIndex();
        if (!current.isValid())
            return;
        QAccessibleEvent event(list.data(), QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    });
}
