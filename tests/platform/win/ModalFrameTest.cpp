// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace {
// Runs the steps one after another, each once the message box is open and
// the events before it are handled; the last one answers the box.
void WithOpenBox(QList<std::function<void(QMessageBox*)>> steps)
{
    QTimer::singleShot(0, [steps] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            WithOpenBox(steps);
            return;
        }
        auto rest = steps;
        rest.takeFirst()(box);
        if (!rest.isEmpty())
            WithOpenBox(rest);
    });
}

struct ModalMessageBox : ::testing::Test {
    QWidget owner;
    void SetUp() override
    {
        owner.resize(200, 100);
        owner.show();
    }
};

TEST_F(ModalMessageBox, MinimisedComesBackAtOnceAndStaysModal)
{
    bool minimised = false;
    bool backInSight = false;
    bool stillModal = false;
    WithOpenBox({[&](QMessageBox* box) {
                     box->windowHandle()->setWindowState(Qt::WindowMinimized);
                     minimised = box->windowHandle()->windowState() == Qt::WindowMinimized;
                 },
                 [&](QMessageBox* box) {
                     backInSight = box->isVisible() && !(box->windowState() & Qt::WindowMinimized)
                                   && box->windowHandle()->windowState() != Qt::WindowMinimized;
                     stillModal = QApplication::activeModalWidget() == box && box->isModal();
                     box->buttons().front()->click();
                 }});
    EXPECT_EQ(MessageBox(&owner, QStringLiteral("Text"), QStringLiteral("Titel"), MB_ICONINFORMATION), IDOK);
    EXPECT_TRUE(minimised);
    EXPECT_TRUE(backInSight);
    EXPECT_TRUE(stillModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ModalMessageBox, MappedAnewIsNoAnswer)
{
    // How a Wayland window comes back: hidden and shown again. The box is
    // still open afterwards and ends only with its button.
    bool openAfterHide = false;
    WithOpenBox({[&](QMessageBox* box) {
                     box->hide();
                     box->show();
                 },
                 [&](QMessageBox* box) {
                     openAfterHide = box->isVisible() && QApplication::activeModalWidget() == box;
                     box->buttons().front()->click();
                 }});
    MessageBox(&owner, QStringLiteral("Text"), QStringLiteral("Titel"), MB_ICONWARNING);
    EXPECT_TRUE(openAfterHide);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
}
