// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/FontFit.h"

#include <QFontMetrics>

namespace {
int WidthOf(const QFont& font, const QString& text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}
}

QFont FittedFont(QFont font, const QString& text, int width)
{
    // The face's own width first, whatever an earlier fit made of it.
    font.setStretch(QFont::AnyStretch);
    const int natural = WidthOf(font, text);
    if (text.isEmpty() || width <= 0 || natural <= width)
        return font;
    // Advances round per glyph: start from the proportion, then narrow by
    // single steps until it fits.
    int stretch = qMax(MinimumStretch, 100 * width / natural);
    font.setStretch(stretch);
    while (stretch > MinimumStretch && WidthOf(font, text) > width)
        font.setStretch(--stretch);
    return font;
}
