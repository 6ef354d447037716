// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ModalCatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

// Polls the top-level widgets every 5 ms from a timer. A modal box runs its own event loop, which
// still serves this timer, so poll() can answer the box while the code that opened it is waiting.
ModalCatcher::ModalCatcher(QString answer) : answer_(std::move(answer))
{
    connect(&timer_, &QTimer::timeout, this, &ModalCatcher::poll);
    timer_.start(5);
}

ModalCatcher::~ModalCatcher() = default;

void ModalCatcher::poll()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible() || box->property("caught").toBool())
            continue;
        // Marked before onBox and the answer, since a box can stay visible over several polls and
        // must be recorded and answered once.
        box->setProperty("caught", true);
        Box seen{box->windowTitle(), box->text(), int(box->icon()), {}};
        for (QAbstractButton* b : box->buttons())
            seen.buttons << b->text();
        boxes << seen;
        if (onBox)
            onBox(box);
        if (answer_ == QLatin1String("<escape>")) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &esc);
        } else if (answer_ == QLatin1String("<close>")) {
            box->close();
        } else {
            QAbstractButton* press = box->defaultButton();
            // Texts are compared whole, including any "&" of a shortcut. Without a match the
            // default button stays chosen; without a default button the box is closed.
            for (QAbstractButton* b : box->buttons())
                if (!answer_.isEmpty() && b->text() == answer_)
                    press = b;
            if (press)
                press->click();
            else
                box->close();
        }
    }
}
