// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/ModalFrame.h"

#include <QWidget>
#include <QWindow>

void SetModalFrame(QWidget* window)
{
    // Without CustomizeWindowHint Qt leaves the buttons to the window
    // manager, which may add a minimise box to a dialog.
    window->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                           | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

void SetModalOwner(QWidget* window, QWidget* owner)
{
    if (!owner || owner->window() == window)
        return;
    // The native windows are made here if they do not exist yet.
    window->winId();
    owner->window()->winId();
    window->windowHandle()->setTransientParent(owner->window()->windowHandle());
}
