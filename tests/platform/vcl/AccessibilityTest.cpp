// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/Announce.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ReadingOrder.h"

#include <QAccessible>
#include <gtest/gtest.h>

namespace {

// Checks what a screen reader is told about the controls: the role and name of panels and labels,
// the notifications left by Announce, and the text that ReadingOrderText gathers from a window.
// The first tests ask Qt for a widget's accessible interface and compare its answers with the
// caption set before. The announcement tests find their notifications among the window's
// accessible children, while the reading order depends on position and visibility, so that window
// is laid out and shown first.
TEST(Accessibility, PanelsAreContainersLabelsOrBlankSpaceByWhatTheyHold)
{
    QWidget window;
    auto* holder = new TPanel(&window);
    // The label is owned by its parent panel; its presence alone makes the panel a container, as
    // no caption is set.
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
    // The interface fetched before the caption changed is asked again, so the role has to be
    // worked out at each query and not kept from the first one.
    EXPECT_EQ(a->role(), QAccessible::StaticText);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Markiert: 12 Bytes"));

    auto* named = new TLabel(&window);
    named->SetCaption(QStringLiteral("Dateimaske "));
    // A trailing blank does not make a label blank; only a text of nothing but blanks does.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(named)->role(), QAccessible::StaticText);
}

}

namespace {

// The notifications a window holds for a screen reader, oldest first, as
// they read when a screen reader asks, possibly after later announcements.
QList<QAccessibleInterface*> Notifications(QWidget* window)
{
    // Goes by child index, so the order is that of the window's accessible children. It is the
    // order of announcement only until a notification is used again.
    QList<QAccessibleInterface*> found;
    QAccessibleInterface* w = QAccessible::queryAccessibleInterface(window);
    for (int i = 0; i < w->childCount(); ++i)
        if (w->child(i)->role() == QAccessible::Notification)
            found << w->child(i);
    return found;
}

QStringList NamesOf(const QList<QAccessibleInterface*>& notifications)
{
    QStringList names;
    for (QAccessibleInterface* a : notifications)
        names << a->text(QAccessible::Name);
    return names;
}

// The same text announced twice must appear twice. The names are read after all three calls, so a
// later announcement must not overwrite an earlier one.
TEST(Announcement, EachIsANotificationOfTheWindowThatKeepsItsTextWhenReadLater)
{
    QWidget window;
    auto* label = new TLabel(&window);
    window.show();
    Announce(label, QStringLiteral("STOP"));
    Announce(label, QStringLiteral("3 Datei(en) gefunden !"));
    Announce(label, QStringLiteral("3 Datei(en) gefunden !"));
    const QList<QAccessibleInterface*> shown = Notifications(&window);
    EXPECT_EQ(NamesOf(shown), (QStringList{QStringLiteral("STOP"), QStringLiteral("3 Datei(en) gefunden !"),
                                           QStringLiteral("3 Datei(en) gefunden !")}));
    for (QAccessibleInterface* a : shown) {
        // Nothing to see, to click or to reach with Tab.
        EXPECT_TRUE(a->state().invisible);
        EXPECT_FALSE(a->state().focusable);
    }
}

// Number i lands in place i mod 8, and a place keeps its position among the children. After 20
// calls places 0 to 3 hold 16 to 19, while places 4 to 7 still hold 12 to 15 from the round
// before.
TEST(Announcement, AFewAtATimeAreKeptThenTheOldestIsTakenAgain)
{
    QWidget window;
    for (int i = 0; i < 20; ++i)
        Announce(&window, QString::number(i));
    // Eight, each taken again in turn: 16..19 in the first four.
    EXPECT_EQ(NamesOf(Notifications(&window)), (QStringList{"16", "17", "18", "19", "12", "13", "14", "15"}));
}

TEST(ReadingOrder, RowsFromTheTopEachFromTheLeftBlankAndHiddenTextsLeftOut)
{
    QWidget window;
    window.resize(300, 200);
    const auto place = [&](QWidget* parent, const char* text, int x, int y) {
        auto* label = new TLabel(parent);
        label->SetCaption(QString::fromUtf8(text));
        label->move(x, y);
        return label;
    };
    // Labels within the frame are placed relative to it, so rows can be found only after adding
    // the frame's offset of 10, 5: the label at 5, 35 lies at 15, 40 in the window.
    auto* frame = new TPanel(&window);
    SetBounds(frame, 10, 5, 200, 60);
    place(frame, "Titel", 20, 5);       // at 30, 10
    place(&window, "rechts", 150, 40);  // same row as "links" below
    place(frame, "links", 5, 35);       // at 15, 40
    place(&window, "   ", 5, 80);       // blank: left out
    place(&window, "versteckt", 5, 90)->hide();
    auto* caption = new TPanel(&window);
    caption->SetCaption(QStringLiteral(" Dateigröße:"));
    SetBounds(caption, 5, 120, 100, 17);
    auto* value = new TPanel(&window);
    value->SetCaption(QStringLiteral("  12  Bytes"));
    SetBounds(value, 105, 120, 100, 17);
    window.show();
    // Texts of one row are joined by a blank and rows by a comma. Blanks around a text are
    // dropped, those within it stay: "  12  Bytes" is read as "12  Bytes".
    EXPECT_EQ(ReadingOrderText(&window), QStringLiteral("Titel, links rechts, Dateigröße: 12  Bytes"));
}

}
