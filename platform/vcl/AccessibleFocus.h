// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// A list that gets the focus names its current entry to assistive
// technology right after the list itself, as Qt does whenever the current
// entry moves: a screen reader then reads the entry the keys act on, not
// only the list.
void AnnounceCurrentEntry(QWidget* focused);
