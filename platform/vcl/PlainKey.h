// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QKeyEvent>

// A key pressed with no modifier: the keypad's Enter counts as Return.
inline bool IsPlainKey(const QKeyEvent& event, Qt::Key key)
{
    const bool matches = event.key() == key || (key == Qt::Key_Return && event.key() == Qt::Key_Enter);
    return matches && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}
