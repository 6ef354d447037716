// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/components/GTForm.h"
#include "platform/vcl/Controls.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

// A form laid out as the main window is: right-most edge 625, lowest 421.
class ResizedForm : public TForm {
public:
    // The handlers are set before FormConstructed() runs, as the create handler must have been
    // called once by the time construction ends. The children come first, so that their design
    // bounds are there to be recorded.
    ResizedForm()
    {
        left = new QWidget(Client());
        SetBounds(left, 12, 108, 229, 313);
        right = new QWidget(Client());
        // 248 + 377 gives the right edge 625 and 108 + 313 the bottom 421, from which
        // ExpectedClient() follows.
        SetBounds(right, 248, 108, 377, 313);
        hidden = new TLabel(Client());
        // With autosizing off, the 47 by 14 that the tests compare comes from SetBounds and not
        // from the text.
        hidden->SetAutoSize(false);
        hidden->setFont(MakeFont(QStringLiteral("Arial"), 11, true));
        SetBounds(hidden, 560, 87, 47, 14);
        hidden->hide();
        resizer = new GTForm(this);
        resizer->GTOnCreate = [this](QObject*) { ++created; };
        resizer->GTOnActivate = [this](QObject*) { ++activated; };
        FormConstructed();
    }
    QWidget* left;
    QWidget* right;
    TLabel* hidden;
    GTForm* resizer;
    int created = 0;
    int activated = 0;
};

// The design edges plus the scaled margins 7 and 13: at 1024 by 768 these become 9 and 17, so 625
// + 9 = 634 and 421 + 17 = 438.
QSize ExpectedClient()
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (screen == QSize(1024, 768))
        return {634, 438};
    if (screen == QSize(640, 480))
        return {631, 431};
    // Does not stop the test: on another screen size this fails, and the 800 by 600 values are
    // still returned.
    EXPECT_EQ(screen, QSize(800, 600));
    return {632, 434};
}

TEST(GTForm, SizesTheClientAreaForTheScreenAndKeepsTheDesignBounds)
{
    ResizedForm form;
    EXPECT_EQ(QSize(form.ClientWidth(), form.ClientHeight()), ExpectedClient());
    EXPECT_EQ(form.left->geometry(), QRect(12, 108, 229, 313));
    EXPECT_EQ(form.right->geometry(), QRect(248, 108, 377, 313));
    EXPECT_EQ(form.hidden->geometry(), QRect(560, 87, 47, 14));
    EXPECT_EQ(form.created, 1);
}

TEST(GTForm, MarginsRoundToTheNearestPixel)
{
    EXPECT_EQ(GTForm::ScaledMargin(7, 1024, 800), 9);   // 8.96
    EXPECT_EQ(GTForm::ScaledMargin(13, 768, 600), 17);  // 16.64
    EXPECT_EQ(GTForm::ScaledMargin(7, 640, 800), 6);    // 5.6
    // The one case here that rounds down; rounding up throughout would give 11, while truncating
    // would fail the three above.
    EXPECT_EQ(GTForm::ScaledMargin(13, 480, 600), 10);  // 10.4
}

TEST(GTForm, AResizeKeepsTheProportionsAndScalesEveryControlAndFont)
{
    ResizedForm form;
    form.show();
    const int width = form.ClientWidth(), height = form.ClientHeight();
    const int wider = width * 4 / 3;
    // The user drags the right edge: only the width changes.
    form.resize(wider, form.height());
    EXPECT_EQ(form.ClientWidth(), wider);
    // At 800 by 600 the client of 632 by 434 is widened to 842, so the height must become 578
    // (578.2).
    EXPECT_EQ(form.ClientHeight(), qRound(double(wider) * height / width));
    const double s = double(wider) / width;
    const QRect r = form.right->geometry();
    EXPECT_NEAR(r.left(), 248 * s, 1.0);
    EXPECT_NEAR(r.top(), 108 * s, 1.0);
    EXPECT_NEAR(r.width(), 377 * s, 1.0);
    EXPECT_NEAR(r.height(), 313 * s, 1.0);
    EXPECT_NEAR(form.hidden->geometry().width(), 47 * s, 1.0);
    // Fonts round down, so a text never outgrows its control.
    EXPECT_EQ(form.hidden->font().pixelSize(), int(11 * s));

    // Dragging the bottom edge alone: the width follows the height.
    form.resize(form.width(), form.height() - (form.ClientHeight() - height));
    EXPECT_EQ(form.ClientHeight(), height);
    EXPECT_NEAR(form.ClientWidth(), width, 1.0);
    EXPECT_NEAR(form.right->geometry().left(), 248, 1.0);
}

TEST(GTForm, ShrinkingToAThirdBringsBackTheRecordedLayout)
{
    ResizedForm form;
    form.show();
    const QSize designed(form.ClientWidth(), form.ClientHeight());
    form.resize(form.ClientWidth() / 4, form.height());
    EXPECT_EQ(QSize(form.ClientWidth(), form.ClientHeight()), designed);
    EXPECT_EQ(form.right->geometry(), QRect(248, 108, 377, 313));
}

TEST(GTForm, FirstActivationReappliesTheLayoutThenCallsTheHandlerEachTime)
{
    ResizedForm form;
    form.show();
    form.resize(form.width() * 5 / 4, form.height());
    // Makes sure the layout really was scaled; otherwise the check after the activation would
    // prove nothing.
    ASSERT_NE(form.right->geometry(), QRect(248, 108, 377, 313));
    form.FireActivate();
    EXPECT_EQ(form.right->geometry(), QRect(248, 108, 377, 313));
    EXPECT_EQ(form.activated, 1);
    form.resize(form.width() * 5 / 4, form.height());
    const QRect scaled = form.right->geometry();
    form.FireActivate();
    // A second activation must leave the user's size alone and only call the handler.
    EXPECT_EQ(form.right->geometry(), scaled);
    EXPECT_EQ(form.activated, 2);
}

TEST(GTForm, AMaximisedWindowScalesToItsWholeClientArea)
{
    ResizedForm form;
    form.showMaximized();
    // Lets the window system's answer to the maximising arrive before the state is read.
    QCoreApplication::processEvents();
    if (!form.isMaximized())
        GTEST_SKIP() << "the platform does not maximise windows";
    // Taken from the width alone, since a maximised client need not keep the design's proportions.
    const double sx = double(form.ClientWidth()) / ExpectedClient().width();
    EXPECT_NEAR(form.right->geometry().width(), 377 * sx, 1.0);
}

}
