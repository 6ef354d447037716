// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

// A modal message without icon; caption: the program file's name; one
// "&OK" button that Enter and Escape also press.
void ShowMessage(const QString& message);

enum class TMsgDlgType { Warning, Error, Information, Confirmation };
enum TMsgDlgBtn { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };

// A modal question centred on the screen with the type's icon and caption
// ("Warnung", "Fehler", "Information", "Bestätigen"); the first button is
// the default, "&Nein" or "Abbrechen" the cancel button. Returns the
// TModalResult of the button pressed (mrCancel for the close box without
// a cancel button).
int MessageDlg(const QString& message, TMsgDlgType type, int buttons, int helpContext);
