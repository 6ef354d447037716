// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/ItemHeight.h"

#include <QFontInfo>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>

// Remembers a row height with its font's pixel size, and scales it from there for later fonts.
void ScaledItemHeight::set(int height, const QFont& font)
{
    height_ = std::max(1, height);
    fontPixels_ = QFontInfo(font).pixelSize();
}

int ScaledItemHeight::heightFor(const QFont& font) const
{
    const int pixels = QFontInfo(font).pixelSize();
    int height = height_;
    // A height of 16 given at 12 pixels becomes 24 at 18.
    if (fontPixels_ > 0 && pixels > 0)
        height = int(std::lround(double(height_) * pixels / fontPixels_));
    return std::max({1, height, QFontMetrics(font).height()});
}
