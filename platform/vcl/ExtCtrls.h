// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/vcl/Application.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

// Panels, pictures and bitmap buttons.

// The look of one bevel edge.
enum class TPanelBevel { None, Lowered, Raised };

// A framed area in the button-face colour with an optional caption, drawn
// as the old library drew it: the outer bevel, the border, the inner bevel,
// then the caption centred vertically in what is left. Read by assistive
// technology as a panel while it holds controls, otherwise as a label with
// its caption as name (blank space while the caption is blank). A panel
// whose buddy is set is read as the label of that control. A panel that
// takes the focus shows it by a focus frame around its caption.
class TPanel : public QLabel {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent);
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter (the default).
    void SetAlignment(Qt::Alignment horizontal);
    Qt::Alignment Alignment() const { return alignment_; }
    void SetBevelOuter(TPanelBevel bevel);
    void SetBevelInner(TPanelBevel bevel);
    TPanelBevel BevelOuter() const { return outer_; }
    TPanelBevel BevelInner() const { return inner_; }
    void SetBevelWidth(int width);
    int BevelWidth() const { return bevelWidth_; }
    // The area inside both bevels, where the caption goes.
    QRect CaptionRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Alignment alignment_ = Qt::AlignHCenter;
    TPanelBevel outer_ = TPanelBevel::Raised;
    TPanelBevel inner_ = TPanelBevel::None;
    int bevelWidth_ = 1;
};

// A picture, drawn at its own size from the top-left corner or stretched to
// the control's bounds.
class TImage : public QLabel {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent);
    // Loads the picture; false (and no picture) when it cannot be read.
    bool LoadPicture(const QString& resourcePath);
    QPixmap Picture() const { return picture_; }
    void SetStretch(bool on);
    bool Stretch() const { return stretch_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
    bool stretch_ = false;
};

// Where a bitmap button puts its glyph and its caption.
struct BitBtnLayout {
    QPoint glyph;
    QPoint text;
};

// Buttons of a predefined kind take their glyph, default state and modal
// result from it.
enum class TBitBtnKind { Custom, OK };

// A push button with a glyph left of its caption. Margin is the glyph's
// distance from the left edge (-1: glyph and caption centred together);
// Spacing the room between glyph and caption (-1: the caption centred in the
// room right of the glyph). A default button is also pressed by Enter when
// the focused control of its window leaves that key alone. A button with a
// modal result hands it to its window when clicked, before its click handler
// runs.
class TBitBtn : public QPushButton {
    Q_OBJECT
public:
    explicit TBitBtn(QWidget* parent);
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    void SetKind(TBitBtnKind kind);
    // A picture of two parts (normal, disabled).
    void SetGlyph(const QString& resourcePath);
    QPixmap Glyph() const { return normal_; }
    void SetMargin(int margin);
    void SetSpacing(int spacing);
    int Margin() const { return margin_; }
    int Spacing() const { return spacing_; }
    void SetDefault(bool on);
    int ModalResult = 0;
    TNotifyEvent OnClick;
    // Presses the button as a click does (only while enabled and visible).
    void Click();

    // The glyph's and caption's top-left corners in a client of the given
    // size, as the old library placed them.
    static BitBtnLayout Layout(QSize client, QSize glyph, QSize text, int margin, int spacing);
    BitBtnLayout CurrentLayout() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pressed();
    QSize textSize() const;

    QPixmap normal_;
    QPixmap disabled_;
    int margin_ = -1;
    int spacing_ = 4;
    QWidget* filteredWindow_ = nullptr;
};
