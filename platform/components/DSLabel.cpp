// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/components/DSLabel.h"

#include "platform/vcl/FontFit.h"

#include <QPainter>

// Paints a one-line caption with a drop shadow in place of QLabel's own drawing. The setters store
// a value and ask for a repaint; paintEvent then combines them, taking the caption's place from
// CaptionRect and the shadow copies from ShadowOffsets. Both build on unitStep, so the room set
// aside matches the direction and reach of the shadow.
TDSLabel::TDSLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void TDSLabel::SetCaption(const QString& caption)
{
    // The label's own text, so that it is read out as the label's name.
    setText(caption);
    update();
}

void TDSLabel::SetShadowDirection(TShadowDirection direction)
{
    direction_ = direction;
    update();
}

// Negative values become 0, which means no shadow and no room kept for one.
void TDSLabel::SetShadowOffset(int pixels)
{
    offset_ = qMax(0, pixels);
    update();
}

void TDSLabel::SetShadowStyle(TShadowStyle style)
{
    style_ = style;
    update();
}

void TDSLabel::SetShadowColor(const QColor& color)
{
    shadowColor_ = color;
    update();
}

void TDSLabel::SetDisabledShadowColor(const QColor& color)
{
    disabledShadowColor_ = color;
    update();
}

// Until a valid colour is set, the shadow follows the palette, and so changes with the theme.
QColor TDSLabel::DisabledShadowColor() const
{
    return disabledShadowColor_.isValid() ? disabledShadowColor_ : palette().color(QPalette::Active, QPalette::Dark);
}

// Changes a copy of the palette and sets it back, so the other roles keep their colours.
void TDSLabel::SetFontColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

void TDSLabel::SetTransparent(bool on)
{
    transparent_ = on;
    update();
}

void TDSLabel::SetColor(const QColor& color)
{
    color_ = color;
    update();
}

QColor TDSLabel::Color() const
{
    return color_.isValid() ? color_ : palette().color(QPalette::Active, QPalette::Button);
}

QPoint TDSLabel::unitStep() const
{
    switch (direction_) {
    case TShadowDirection::TopLeft: return {-1, -1};
    case TShadowDirection::Top: return {0, -1};
    case TShadowDirection::TopRight: return {1, -1};
    case TShadowDirection::Left: return {-1, 0};
    case TShadowDirection::Right: return {1, 0};
    case TShadowDirection::BottomLeft: return {-1, 1};
    case TShadowDirection::Bottom: return {0, 1};
    case TShadowDirection::BottomRight: return {1, 1};
    }
    return {1, 1};
}

// Farthest copy first, so that nearer ones are painted over it. Offset 3 to the bottom right gives
// (3,3), (2,2), (1,1) when solid and just (3,3) otherwise; offset 0 gives an empty list.
QList<QPoint> TDSLabel::ShadowOffsets() const
{
    QList<QPoint> offsets;
    const QPoint step = unitStep();
    const int nearest = style_ == TShadowStyle::Solid ? 1 : offset_;
    for (int distance = offset_; distance >= nearest && distance > 0; --distance)
        offsets << step * distance;
    return offsets;
}

// Takes the shadow's reach off the side it falls on: offset 2 to the bottom right leaves 98 x 18
// of a 100 x 20 label. A direction without a horizontal or vertical part subtracts 0 there.
QRect TDSLabel::CaptionRect() const
{
    const QPoint room = unitStep() * offset_;
    QRect r = rect();
    if (room.x() > 0)
        r.setRight(r.right() - room.x());
    else
        r.setLeft(r.left() - room.x());
    if (room.y() > 0)
        r.setBottom(r.bottom() - room.y());
    else
        r.setTop(r.top() - room.y());
    return r;
}

void TDSLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!transparent_)
        p.fillRect(rect(), Color());
    if (text().isEmpty())
        return;
    const QRect place = CaptionRect();
    // A fixed size and a face wider than the designed one: the caption is
    // narrowed rather than cut at both ends.
    p.setFont(FittedFont(font(), text(), place.width()));
    const int flags = int(alignment() | Qt::TextSingleLine);
    p.setPen(isEnabled() ? shadowColor_ : DisabledShadowColor());
    for (const QPoint& offset : ShadowOffsets())
        p.drawText(place.translated(offset), flags, text());
    // Drawn last to lie on top of the shadow. The Active group is used in the disabled state too,
    // so disabling changes the shadow's colour only.
    p.setPen(palette().color(QPalette::Active, QPalette::WindowText));
    p.drawText(place, flags, text());
}
