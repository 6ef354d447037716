// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

class QWidget;

// The texts a window shows, as a sighted user reads them: every shown
// static text under root (labels, captioned panels, the shadow label),
// trimmed, row by row from the top and from the left within a row. Texts
// that begin on the same line are joined by a blank, rows by a comma.
QString ReadingOrderText(const QWidget* root);
