// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QIcon>
#include <QPixmap>
#include <QString>

// A button picture: its normal look and its look on a disabled button.
struct Glyph {
    QPixmap normal, disabled;
};

// Loads a picture of `parts` equal parts side by side (normal, disabled,
// further looks ignored) and makes the colour of the picture's bottom-left
// pixel transparent in each part. A picture of one part gets a disabled look
// made from it: its dark pixels grey with a white copy one pixel down and
// right, its light pixels left out. Raises Exception when the picture cannot
// be read or is narrower than its parts.
Glyph LoadGlyph(const QString& resourcePath, int parts = 2);

// Loads a picture as it is, without transparency. Raises Exception when the
// picture cannot be read.
QPixmap LoadPicture(const QString& resourcePath);

// The program's icon in every size it is drawn in.
QIcon ProgramIcon();
