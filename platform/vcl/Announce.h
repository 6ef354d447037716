// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QString;
class QWidget;

// Tells a screen reader of a change that a sighted user sees at once but
// that happens away from the focus (a count at the end of a run, a total,
// controls that appear): the text is spoken as a notification beside the
// control. A screen reader speaks it whenever it is raised, also when the
// text is the same as before. The control's parent holds a few invisible
// notifications for this, the newest announcements.
void Announce(QWidget* control, const QString& text);
