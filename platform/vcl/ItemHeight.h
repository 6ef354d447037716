// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QFont>

// The height of a list's entries, given for the font the list had then and
// carried over to every later font as the old list boxes did: in proportion
// to the character height, and never below the font's line height, so that
// a list scaled with its window keeps whole, separate rows.
class ScaledItemHeight {
public:
    explicit ScaledItemHeight(int height) : height_(height) {}
    void set(int height, const QFont& font);
    int heightFor(const QFont& font) const;

private:
    int height_;
    int fontPixels_ = 0;
};
