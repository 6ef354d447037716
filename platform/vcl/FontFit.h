// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QFont>
#include <QString>

// The font, narrowed just enough (by its stretch, the character height
// unchanged) that `text` fits `width` pixels; the font itself where the
// text fits already. The layouts were measured with Arial; where the face
// the system resolves it to is wider (DejaVu Sans, say), the texts still
// fit the room the layout gives them. Never narrower than MinimumStretch
// percent: a text longer than its room in any face (a long path) is not
// squeezed past reading, it is cut as before.
constexpr int MinimumStretch = 75;
QFont FittedFont(QFont font, const QString& text, int width);
