// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QColor>
#include <QLabel>
#include <QPoint>

// Which way the shadow falls from the caption.
enum class TShadowDirection { TopLeft, Top, TopRight, Left, Right, BottomLeft, Bottom, BottomRight };

// Solid: copies of the caption at every distance from the offset down to 1,
// so the shadow reads as a block. Plain: one copy at the full offset.
enum class TShadowStyle { Plain, Solid };

// A label that draws its caption with a drop shadow: the shadow copies in the
// shadow colour first (the disabled shadow colour while the label is
// disabled), then the caption in the font colour at its place. The caption
// and its shadow are aligned together within the label's bounds; the label
// keeps the size it is given. Readable as a label with its caption as name.
class TDSLabel : public QLabel {
    Q_OBJECT
public:
    explicit TDSLabel(QWidget* parent);

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);

    void SetShadowDirection(TShadowDirection direction);
    TShadowDirection ShadowDirection() const { return direction_; }
    void SetShadowOffset(int pixels);
    int ShadowOffset() const { return offset_; }
    void SetShadowStyle(TShadowStyle style);
    TShadowStyle ShadowStyle() const { return style_; }
    void SetShadowColor(const QColor& color);
    QColor ShadowColor() const { return shadowColor_; }
    // Invalid (the default): the palette's button-shadow colour.
    void SetDisabledShadowColor(const QColor& color);
    QColor DisabledShadowColor() const;
    // The caption's colour.
    void SetFontColor(const QColor& color);
    // Transparent: the parent shows through; otherwise the background is
    // filled with Color (the palette's button face unless set).
    void SetTransparent(bool on);
    bool Transparent() const { return transparent_; }
    void SetColor(const QColor& color);
    QColor Color() const;

    // The displacements of the shadow copies in painting order, farthest
    // first.
    QList<QPoint> ShadowOffsets() const;
    // Where the caption itself is drawn: the label's bounds less the room
    // the shadow takes on its side.
    QRect CaptionRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint unitStep() const;

    TShadowDirection direction_ = TShadowDirection::BottomRight;
    int offset_ = 2;
    TShadowStyle style_ = TShadowStyle::Solid;
    QColor shadowColor_ = QColor(128, 128, 128);
    QColor disabledShadowColor_;
    QColor color_;
    bool transparent_ = false;
};
