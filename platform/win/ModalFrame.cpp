// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/ModalFrame.h"

#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {
void ShowAgain(QWidget* window)
{
    if (window->windowModality() == Qt::NonModal)
        return;
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        window->hide();
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
}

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

void KeepModalInSight(QWidget* window)
{
    window->winId();
    // The title bar Qt draws on Wayland sets the state on the native window.
    QObject::connect(window->windowHandle(), &QWindow::windowStateChanged, window, [window](Qt::WindowState state) {
        // Not from inside the state change itself.
        if (state == Qt::WindowMinimized && window->windowModality() != Qt::NonModal)
            QTimer::singleShot(0, window, [window] { ShowAgain(window); });
    });
}

int ExecModal(QDialog& dialog)
{
    dialog.setWindowModality(Qt::ApplicationModal);
    KeepModalInSight(&dialog);
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.show();
    loop.exec(QEventLoop::DialogExec);
    dialog.setWindowModality(Qt::NonModal);
    return dialog.result();
}
