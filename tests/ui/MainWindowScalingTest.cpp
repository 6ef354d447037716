// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MainWindowFixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <cmath>

namespace {

// The window grown by the user to a client width, and what must hold at
// every size up to the whole screen.
struct Scale {
    const char* name;
    double widthFactor;  // of the design client width; 0: the screen's width; -1: maximised
};

void PrintTo(const Scale& scale, std::ostream* out) { *out << scale.name; }

class MainWindowScaling : public MainWindowTest, public ::testing::WithParamInterface<Scale> {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        tree.file(QStringLiteral("Start/Quendrix.txt"), "*.txt\r\n");
        tree.file(QStringLiteral("Start/gjpqy.txt"));
        tree.dir(QStringLiteral("Start/Unterordner"));
        CreateForms();
        ShowAndActivate();
    }

    // The client width the user drags the window to.
    static int ClientWidthFor(const Scale& scale, int designWidth)
    {
        if (scale.widthFactor == 0)
            return QGuiApplication::primaryScreen()->size().width();
        return int(std::lround(designWidth * scale.widthFactor));
    }
};

// A control lies within its frame, the frame's one-pixel edge left free.
::testing::AssertionResult Inside(QWidget* control, QWidget* frame)
{
    const QRect room = frame->geometry().adjusted(1, 1, -1, -1);
    if (room.contains(control->geometry()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "bounds " << control->geometry().x() << "," << control->geometry().y()
                                         << " " << control->width() << "x" << control->height() << " outside "
                                         << room.x() << "," << room.y() << " " << room.width() << "x"
                                         << room.height();
}

// The label's text fits the label at its font.
::testing::AssertionResult TextFits(TLabel* label)
{
    const QFontMetrics metrics(label->font());
    const int width = metrics.horizontalAdvance(label->Caption());
    if (width <= label->width() && metrics.height() <= label->height())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "text " << width << "x" << metrics.height() << " in a label of "
                                         << label->width() << "x" << label->height();
}

TEST_P(MainWindowScaling, MenuStaysTheSystemsLabelsFitTheirFramesRowsFollowTheFont)
{
    TFileSuchForm* f = FileSuchForm;
    // The variants on a scaled display: the window is drawn at that scale.
    if (const QByteArray scale = qgetenv("QX_TEST_EXPECT_SCALE"); !scale.isEmpty()) {
        EXPECT_DOUBLE_EQ(f->devicePixelRatioF(), scale.toDouble());
    }
    const int designWidth = f->ClientWidth(), designHeight = f->ClientHeight();
    const int designMenuHeight = f->Menu()->height();
    const QFont systemMenuFont = QApplication::font(f->Menu());

    if (GetParam().widthFactor < 0) {
        f->showMaximized();
        ASSERT_TRUE(WaitFor([f] { return f->isMaximized(); }));
    } else {
        const int width = ClientWidthFor(GetParam(), designWidth);
        f->resize(width, f->height());
        ASSERT_EQ(f->ClientWidth(), width);
        EXPECT_EQ(f->ClientHeight(), int(std::lround(width * double(designHeight) / designWidth)));
    }
    // A maximised window has the screen's proportion; texts and rows follow
    // the smaller scale.
    const double s = std::min(double(f->ClientWidth()) / designWidth, double(f->ClientHeight()) / designHeight);

    // The menu bar: the system's font, its own height, every command on it.
    QMenuBar* menu = f->Menu();
    EXPECT_EQ(QFontInfo(menu->font()).pixelSize(), QFontInfo(systemMenuFont).pixelSize());
    EXPECT_EQ(menu->height(), designMenuHeight);
    EXPECT_EQ(f->height(), f->ClientHeight() + menu->height());
    const QList<QAction*> commands = menu->actions();
    ASSERT_EQ(commands.size(), 6);
    for (QAction* command : commands) {
        const QRect place = menu->actionGeometry(command);
        EXPECT_FALSE(place.isEmpty()) << command->text().toStdString();
        EXPECT_LE(place.right(), menu->width()) << command->text().toStdString();
    }

    // The rows of both lists and of the mask drop-down grow with the font
    // (whose height rounds down), and each holds a whole line of text.
    const struct {
        const char* name;
        int designed;
        int now;
        QFont font;
    } rows[] = {
        {"ListBox1", 14, f->ListBox1->ItemHeight(), f->ListBox1->font()},
        {"DirectoryListBox1", 16, f->DirectoryListBox1->ItemHeight(), f->DirectoryListBox1->font()},
        {"maskencombobox", 14, f->maskencombobox->view()->sizeHintForRow(0), f->maskencombobox->view()->font()},
    };
    for (const auto& row : rows) {
        EXPECT_NEAR(row.now, row.designed * s, 2.0) << row.name;
        EXPECT_GE(row.now, QFontMetrics(row.font).height()) << row.name;
    }
    EXPECT_EQ(f->DirectoryListBox1->visualItemRect(f->DirectoryListBox1->item(0)).height(),
              f->DirectoryListBox1->ItemHeight());

    // The framed labels stay inside their frames and show their whole text.
    EXPECT_TRUE(Inside(f->DirSetlabel, f->Bevel3));
    EXPECT_TRUE(Inside(f->FileSizeLabel, f->Bevel2));
    EXPECT_TRUE(Inside(f->Label1, f->Bevel1));
    for (TLabel* label : {f->FileSizeLabel, f->Label1, f->Label4})
        EXPECT_TRUE(TextFits(label)) << label->Caption().toStdString();
    // The check box's caption beside its box, also in a wider face.
    const QFontMetrics box(f->VerzeichnisCheckBox->font());
    EXPECT_LE(f->VerzeichnisCheckBox->sizeHint().width(), f->VerzeichnisCheckBox->width());
    EXPECT_LE(box.height(), f->VerzeichnisCheckBox->height());
}

INSTANTIATE_TEST_SUITE_P(Sizes, MainWindowScaling,
                         ::testing::Values(Scale{"Design", 1.0}, Scale{"AThirdWider", 4.0 / 3.0},
                                           Scale{"FullScreenWidth", 0},
                                           Scale{"Maximised", -1}),
                         [](const ::testing::TestParamInfo<Scale>& info) { return std::string(info.param.name); });

}
