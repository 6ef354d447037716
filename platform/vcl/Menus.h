// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/vcl/Application.h"

#include <QMenuBar>

class QAction;
class QMenu;

// A menu command: on the menu bar itself or in a submenu.
class TMenuItem : public QObject {
    Q_OBJECT
public:
    TMenuItem(QAction* action, QMenu* submenu);
    QString Caption() const;
    QAction* Action() const { return action_; }
    QMenu* Submenu() const { return submenu_; }
    // Adds a command to this item's submenu.
    TMenuItem* Add(const QString& caption);
    void Click();
    TNotifyEvent OnClick;

private:
    QAction* action_;
    QMenu* submenu_;
};

// The menu bar of a form.
class TMainMenu : public QMenuBar {
    Q_OBJECT
public:
    explicit TMainMenu(QWidget* parent = nullptr);
    // A command directly on the bar.
    TMenuItem* AddCommand(const QString& caption);
    // An item on the bar that opens a submenu.
    TMenuItem* AddSubmenu(const QString& caption);
};
