// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/ExtCtrls.h"

#include "platform/vcl/FontFit.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Glyph.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

namespace {

// One bevel ring per pixel of width, shrinking the rectangle as it goes: the
// top and left edges in the first colour, the right and bottom edges (both
// corners they share with the others included) in the second.
void Frame3D(QPainter& p, QRect& r, const QColor& topLeft, const QColor& bottomRight, int width)
{
    for (; width > 0 && r.width() > 0 && r.height() > 0; --width) {
        p.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
        p.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), topLeft);
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
        r.adjust(1, 1, -1, -1);
    }
}

void DrawBevel(QPainter& p, QRect& r, TPanelBevel bevel, const QPalette& palette, int width)
{
    if (bevel == TPanelBevel::None)
        return;
    const QColor light = palette.color(QPalette::Light);
    const QColor shadow = palette.color(QPalette::Dark);
    if (bevel == TPanelBevel::Raised)
        Frame3D(p, r, light, shadow, width);
    else
        Frame3D(p, r, shadow, light, width);
}

// A panel as assistive technology reads it: one that holds controls is a
// panel, whose controls are read on their own; one that only shows its
// caption is a label with that caption; one without a caption is blank
// space.
class PanelAccessible : public QAccessibleWidget {
public:
    explicit PanelAccessible(TPanel* panel) : QAccessibleWidget(panel) {}

    QAccessible::Role role() const override
    {
        if (!widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty())
            return QAccessible::Pane;
        return panel()->Caption().trimmed().isEmpty() ? QAccessible::Whitespace : QAccessible::StaticText;
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return panel()->Caption();
        return QAccessibleWidget::text(kind);
    }
    // Qt reads a label's buddy as the control it labels for its own label
    // class only; a panel that labels the one beside it says so too.
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override
    {
        auto related = QAccessibleWidget::relations(match);
        if ((match & QAccessible::Labelled) && panel()->buddy())
            if (QAccessibleInterface* labelled = QAccessible::queryAccessibleInterface(panel()->buddy()))
                related.append({labelled, QAccessible::Labelled});
        return related;
    }

private:
    TPanel* panel() const { return static_cast<TPanel*>(widget()); }
};

QAccessibleInterface* PanelAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TPanel") && object && object->isWidgetType())
        return new PanelAccessible(static_cast<TPanel*>(object));
    return nullptr;
}

} // namespace

TPanel::TPanel(QWidget* parent) : QLabel(parent)
{
    static const bool accessible = [] {
        QAccessible::installFactory(PanelAccessibleFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    setTextFormat(Qt::PlainText);
    setFrameStyle(QFrame::NoFrame);
    setAutoFillBackground(false);
}

void TPanel::SetCaption(const QString& caption)
{
    setText(caption);
    update();
}

void TPanel::SetAlignment(Qt::Alignment horizontal)
{
    alignment_ = horizontal & Qt::AlignHorizontal_Mask;
    update();
}

void TPanel::SetBevelOuter(TPanelBevel bevel)
{
    outer_ = bevel;
    update();
}

void TPanel::SetBevelInner(TPanelBevel bevel)
{
    inner_ = bevel;
    update();
}

void TPanel::SetBevelWidth(int width)
{
    bevelWidth_ = qMax(1, width);
    update();
}

QRect TPanel::CaptionRect() const
{
    QRect r = rect();
    const int inset = (outer_ != TPanelBevel::None ? bevelWidth_ : 0) + (inner_ != TPanelBevel::None ? bevelWidth_ : 0);
    return r.adjusted(inset, inset, -inset, -inset);
}

void TPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect r = rect();
    DrawBevel(p, r, outer_, palette(), bevelWidth_);
    DrawBevel(p, r, inner_, palette(), bevelWidth_);
    p.fillRect(r, palette().color(QPalette::Button));
    if (text().isEmpty())
        return;
    // A face wider than the designed one narrows the caption a little
    // rather than cutting its end.
    p.setFont(FittedFont(font(), text(), r.width()));
    p.setPen(palette().color(QPalette::WindowText));
    p.setClipRect(r);
    p.drawText(r, int(alignment_ | Qt::AlignVCenter | Qt::TextSingleLine), text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = r;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

TImage::TImage(QWidget* parent) : QLabel(parent)
{
    setFrameStyle(QFrame::NoFrame);
}

bool TImage::LoadPicture(const QString& resourcePath)
{
    QPixmap picture;
    const bool loaded = picture.load(resourcePath);
    picture_ = loaded ? picture : QPixmap();
    // Handed to the label as well, so that it reads as a picture.
    setPixmap(picture_);
    update();
    return loaded;
}

void TImage::SetStretch(bool on)
{
    stretch_ = on;
    update();
}

void TImage::paintEvent(QPaintEvent*)
{
    if (picture_.isNull())
        return;
    QPainter p(this);
    if (stretch_)
        p.drawPixmap(rect(), picture_);
    else
        p.drawPixmap(0, 0, picture_);
}

TBitBtn::TBitBtn(QWidget* parent) : QPushButton(parent)
{
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { pressed(); });
}

void TBitBtn::SetCaption(const QString& caption)
{
    setText(caption);
    update();
}

void TBitBtn::SetKind(TBitBtnKind kind)
{
    if (kind != TBitBtnKind::OK)
        return;
    SetGlyph(QStringLiteral(":/pictures/ok.bmp"));
    SetDefault(true);
    ModalResult = mrOk;
}

void TBitBtn::SetGlyph(const QString& resourcePath)
{
    const ::Glyph glyph = LoadGlyph(resourcePath);
    normal_ = glyph.normal;
    disabled_ = glyph.disabled;
    update();
}

void TBitBtn::SetMargin(int margin)
{
    margin_ = margin;
    update();
}

void TBitBtn::SetSpacing(int spacing)
{
    spacing_ = spacing;
    update();
}

void TBitBtn::SetDefault(bool on)
{
    setDefault(on);
    if (filteredWindow_) {
        filteredWindow_->removeEventFilter(this);
        filteredWindow_ = nullptr;
    }
    if (on) {
        filteredWindow_ = window();
        if (filteredWindow_ != this)
            filteredWindow_->installEventFilter(this);
        else
            filteredWindow_ = nullptr;
    }
}

void TBitBtn::Click()
{
    if (isEnabled() && isVisible())
        click();
}

void TBitBtn::pressed()
{
    if (ModalResult != mrNone)
        if (auto* form = qobject_cast<TForm*>(window()))
            form->ModalResult = ModalResult;
    Application->Fire(OnClick, this);
}

bool TBitBtn::eventFilter(QObject* watched, QEvent* event)
{
    // Enter that no control of the window took reaches the window itself.
    if (watched == filteredWindow_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && isEnabled() && isVisible()) {
            Click();
            return true;
        }
    }
    return QPushButton::eventFilter(watched, event);
}

BitBtnLayout TBitBtn::Layout(QSize client, QSize glyph, QSize text, int margin, int spacing)
{
    BitBtnLayout layout;
    layout.glyph.setY((client.height() - glyph.height() + 1) / 2);
    layout.text.setY((client.height() - text.height() + 1) / 2);
    if (text.width() == 0 || glyph.width() == 0)
        spacing = 0;
    if (margin == -1) {
        if (spacing == -1) {
            // Equal room left of the glyph, between the two, and right of the caption.
            margin = (client.width() - glyph.width() - text.width()) / 3;
            spacing = margin;
        } else {
            margin = (client.width() - (glyph.width() + spacing + text.width()) + 1) / 2;
        }
    } else if (spacing == -1) {
        spacing = (client.width() - (margin + glyph.width()) - text.width()) / 2;
    }
    layout.glyph.setX(margin);
    layout.text.setX(margin + glyph.width() + spacing);
    return layout;
}

QSize TBitBtn::textSize() const
{
    if (text().isEmpty())
        return {0, 0};
    return fontMetrics().size(Qt::TextShowMnemonic | Qt::TextSingleLine, text());
}

BitBtnLayout TBitBtn::CurrentLayout() const
{
    return Layout(size(), normal_.size(), textSize(), margin_, spacing_);
}

void TBitBtn::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    style()->drawControl(QStyle::CE_PushButton, &option, &p, this);

    BitBtnLayout layout = CurrentLayout();
    // A pressed button moves its face one pixel towards the bottom right.
    const QPoint offset = isDown() ? QPoint(1, 1) : QPoint(0, 0);
    const QPixmap& glyph = isEnabled() ? normal_ : disabled_;
    if (!glyph.isNull())
        p.drawPixmap(layout.glyph + offset, glyph);
    if (!text().isEmpty()) {
        p.setFont(font());
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(QRect(layout.text + offset, textSize()), int(Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextSingleLine),
                   text());
    }
}
