// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/Application.h"
#include "platform/vcl/Controls.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts the events of one type that reach a widget's own handler.
class EventCount : public QObject {
public:
    EventCount(QWidget* watched, QEvent::Type type) : type_(type) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == type_;
        return false;
    }

private:
    QEvent::Type type_;
};

class LabelTest : public ::testing::Test {
public:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(300, 60);
        fixed = new TLabel(window.get());
        fixed->SetAutoSize(false);
        fixed->setGeometry(5, 5, 290, 20);
        sized = new TLabel(window.get());
        sized->move(5, 30);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Message turns until the window has painted (the paint throttle may hold it).
    void untilPainted()
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 500)
            Application->ProcessMessages();
    }

    // Where the label paints dark pixels in the window, left to right.
    int inkRightEdge(TLabel* label)
    {
        const QImage image = window->grab(label->geometry()).toImage();
        int right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 100)
                    right = std::max(right, x);
        return right;
    }

    std::unique_ptr<QWidget> window;
    TLabel* fixed = nullptr;
    TLabel* sized = nullptr;
};

TEST_F(LabelTest, AShownLabelPaintsItsNewestCaptionAndSizesToIt)
{
    fixed->SetCaption(QStringLiteral("c:\\erst\\*.txt"));
    sized->SetCaption(QStringLiteral("1 Datei(en) gefunden !"));
    for (int i = 2; i <= 500; ++i)
        sized->SetCaption(QString::number(i) + QStringLiteral(" Datei(en) gefunden !"));
    fixed->SetCaption(QStringLiteral("c:\\ein\\viel\\längerer\\Ordner\\*.txt"));
    // The caption is the newest at once, whatever the screen shows yet.
    EXPECT_EQ(sized->Caption(), QStringLiteral("500 Datei(en) gefunden !"));

    untilPainted();
    EXPECT_EQ(fixed->text(), QStringLiteral("c:\\ein\\viel\\längerer\\Ordner\\*.txt"));
    EXPECT_EQ(sized->text(), QStringLiteral("500 Datei(en) gefunden !"));
    EXPECT_EQ(sized->size(), sized->sizeHint());
    EXPECT_EQ(fixed->size(), QSize(290, 20));

    // What is painted is the long text, not the short one set before it.
    const QFontMetrics metrics(fixed->font());
    const int shortWidth = metrics.horizontalAdvance(QStringLiteral("c:\\erst\\*.txt"));
    EXPECT_GT(inkRightEdge(fixed), shortWidth + 20);
}

TEST_F(LabelTest, CaptionsAreShownPerPaintNotPerMessageTurn)
{
    EventCount layoutRequests(window.get(), QEvent::LayoutRequest);
    EventCount paints(window.get(), QEvent::UpdateRequest);
    // A search's pattern: one caption per directory and a message turn each,
    // the count text once per hit.
    for (int turn = 1; turn <= 300; ++turn) {
        fixed->SetCaption(QStringLiteral("c:\\daten\\ordner%1\\*.txt").arg(turn));
        sized->SetCaption(QString::number(turn) + QStringLiteral(" Datei(en) gefunden !"));
        Application->ProcessMessages();
    }
    untilPainted();
    EXPECT_EQ(fixed->text(), QStringLiteral("c:\\daten\\ordner300\\*.txt"));
    // Each shown text asks the parent for a layout; the window paints at
    // most every 40 ms, so 300 turns give far fewer paints than turns.
    EXPECT_GT(paints.count, 0);
    EXPECT_LE(layoutRequests.count, paints.count + 1);
}

TEST_F(LabelTest, ACaptionWaitingForAPaintIsShownWhenTheWindowHides)
{
    untilPainted();
    fixed->SetCaption(QStringLiteral("zuletzt"));
    window->hide();
    EXPECT_EQ(fixed->text(), QStringLiteral("zuletzt"));
    // Hidden, a caption is shown at once.
    fixed->SetCaption(QStringLiteral("verborgen"));
    EXPECT_EQ(fixed->text(), QStringLiteral("verborgen"));
}

TEST_F(LabelTest, ACaptionWaitingForAPaintFollowsTheLabelIntoAnotherWindow)
{
    untilPainted();
    fixed->SetCaption(QStringLiteral("unterwegs"));
    QWidget other;
    other.resize(300, 60);
    other.show();
    fixed->setParent(&other);
    fixed->show();
    EXPECT_EQ(fixed->text(), QStringLiteral("unterwegs"));
    fixed->SetCaption(QStringLiteral("angekommen"));
    untilPainted();
    EXPECT_EQ(fixed->text(), QStringLiteral("angekommen"));
    fixed->setParent(window.get());
}

}
