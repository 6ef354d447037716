// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/MessageBox.h"

#include "platform/win/ModalFrame.h"

#include <QMessageBox>
#include <QPushButton>

// Builds a one-button QMessageBox, frames it before it is first shown and blocks in ExecModal
// until it is answered; every way out gives IDOK.
int MessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The icon is one number in bits 4 to 7, not a set of flags: 0x30 is the warning, not error
    // plus question.
    switch (flags & 0xF0) {
    case MB_ICONERROR: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONWARNING: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    default: break;
    }
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, owner);
    SetModalFrame(&box);
    QPushButton* ok = box.addButton(QStringLiteral("&OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    ExecModal(box);
    return IDOK;
}
