// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"

#include <QAccessible>
#include <gtest/gtest.h>

namespace {

TEST(Accessibility, PanelsAreContainersLabelsOrBlankSpaceByWhatTheyHold)
{
    QWidget window;
    auto* holder = new TPanel(&window);
    new TLabel(holder);
    auto* caption = new TPanel(&window);
    caption->SetCaption(QStringLiteral(" Version vom :"));
    auto* blank = new TPanel(&window);
    blank->SetCaption(QStringLiteral("  "));
    const struct {
        const char* name;
        QWidget* panel;
        QAccessible::Role role;
        QString text;
    } rows[] = {
        {"holds controls", holder, QAccessible::Pane, QString()},
        {"caption", caption, QAccessible::StaticText, QStringLiteral(" Version vom :")},
        {"blank caption", blank, QAccessible::Whitespace, QStringLiteral("  ")},
    };
    for (const auto& row : rows) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(row.panel);
        ASSERT_NE(a, nullptr) << row.name;
        EXPECT_EQ(a->role(), row.role) << row.name;
        EXPECT_EQ(a->text(QAccessible::Name), row.text) << row.name;
    }
}

TEST(Accessibility, ABlankLabelIsBlankSpaceUntilItGetsAText)
{
    QWidget window;
    auto* label = new TLabel(&window);
    label->SetCaption(QStringLiteral(" "));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Whitespace);
    label->SetCaption(QStringLiteral("Markiert: 12 Bytes"));
    EXPECT_EQ(a->role(), QAccessible::StaticText);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Markiert: 12 Bytes"));

    auto* named = new TLabel(&window);
    named->SetCaption(QStringLiteral("Dateimaske "));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(named)->role(), QAccessible::StaticText);
}

}
