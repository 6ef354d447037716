// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/Menus.h"

#include <QAction>
#include <QMenu>

// Wraps Qt actions as menu items: a trigger runs Click(), which fires OnClick through Application,
// and each item is its action's child, deleted with it.
TMenuItem::TMenuItem(QAction* action, QMenu* submenu) : QObject(action), action_(action), submenu_(submenu)
{
    connect(action_, &QAction::triggered, this, [this] { Click(); });
}

QString TMenuItem::Caption() const { return action_->text(); }

TMenuItem* TMenuItem::Add(const QString& caption)
{
    // Needs an item from AddSubmenu; those from Add and AddCommand have a null submenu_.
    QAction* action = submenu_->addAction(caption);
    return new TMenuItem(action, nullptr);
}

void TMenuItem::Click()
{
    // Click() can also be called directly, so a disabled item is stopped here.
    if (action_->isEnabled())
        Application->Fire(OnClick, this);
}

TMainMenu::TMainMenu(QWidget* parent) : QMenuBar(parent) {}

TMenuItem* TMainMenu::AddCommand(const QString& caption)
{
    QAction* action = addAction(caption);
    return new TMenuItem(action, nullptr);
}

TMenuItem* TMainMenu::AddSubmenu(const QString& caption)
{
    QMenu* menu = addMenu(caption);
    return new TMenuItem(menu->menuAction(), menu);
}
