// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/Dialogs.h"

#include "platform/rtl/FileName.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Kernel.h"
#include "platform/win/ModalFrame.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace {
QString ProgramFileName()
{
    return ExtractFileName(GetModuleFileName());
}

// Picks the parent that the modal box stands over: the active window first, so a message raised
// from a dialog belongs to that dialog, then the main form if it is shown. Null leaves the box
// without a parent, as when Application does not exist yet.
QWidget* Owner()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    TForm* main = Application ? Application->MainForm() : nullptr;
    return main && main->isVisible() ? main : nullptr;
}
}

void ShowMessage(const QString& message)
{
    QMessageBox box(QMessageBox::NoIcon, ProgramFileName(), message, QMessageBox::NoButton, Owner());
    SetModalFrame(&box);
    QPushButton* ok = box.addButton(QStringLiteral("&OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    ExecModal(box);
}

int MessageDlg(const QString& message, TMsgDlgType type, int buttons, int /*helpContext*/)
{
    QMessageBox::Icon icon = QMessageBox::Information;
    QString caption;
    switch (type) {
    case TMsgDlgType::Warning: icon = QMessageBox::Warning; caption = QStringLiteral("Warnung"); break;
    case TMsgDlgType::Error: icon = QMessageBox::Critical; caption = QStringLiteral("Fehler"); break;
    case TMsgDlgType::Information: icon = QMessageBox::Information; caption = QStringLiteral("Information"); break;
    case TMsgDlgType::Confirmation: icon = QMessageBox::Question; caption = QStringLiteral("Bestätigen"); break;
    }
    QMessageBox box(icon, caption, message, QMessageBox::NoButton, Owner());
    SetModalFrame(&box);
    struct Choice { int flag; const char* text; int result; };
    const Choice choices[] = {{mbYes, "&Ja", mrYes}, {mbNo, "&Nein", mrNo}, {mbOK, "&OK", mrOk},
                              {mbCancel, "Abbrechen", mrCancel}};
    QMap<QAbstractButton*, int> results;
    QPushButton* first = nullptr;
    QPushButton* cancel = nullptr;
    // The table's order, not the caller's, decides which button comes first: mbCancel | mbYes (9)
    // adds "&Ja", then "Abbrechen", and "&Ja" becomes the default.
    for (const Choice& c : choices) {
        if (!(buttons & c.flag))
            continue;
        QPushButton* b = box.addButton(QString::fromUtf8(c.text), QMessageBox::ActionRole);
        results.insert(b, c.result);
        if (!first)
            first = b;
        // A later match replaces an earlier one, so with both mbNo and mbCancel Escape means
        // "Abbrechen".
        if (c.flag == mbNo || c.flag == mbCancel)
            cancel = b;
    }
    if (first)
        box.setDefaultButton(first);
    box.setEscapeButton(cancel);
    // The box needs its final size before it is centred: on a 1920x1080 screen at the origin the
    // centre is (959, 539), so a 400x200 box moves to (759, 439).
    box.adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        box.move(area.center() - QPoint(box.width() / 2, box.height() / 2));
    }
    ExecModal(box);
    // No clicked button, or one missing from the map, counts as mrCancel.
    return results.value(box.clickedButton(), mrCancel);
}
