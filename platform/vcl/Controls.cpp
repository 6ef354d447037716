// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/Controls.h"
#include "platform/vcl/PlainKey.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/Glyph.h"
#include "platform/vcl/ListOrder.h"
#include "platform/vcl/TextFileMemo.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <utility>

void SetBounds(QWidget* control, int left, int top, int width, int height)
{
    control->setGeometry(left, top, width, height);
}

QFont MakeFont(const QString& face, int pixelHeight, bool bold)
{
    QFont font(face);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QString StripMnemonic(const QString& caption)
{
    QString plain;
    for (int i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        plain += caption.at(i);
    }
    return plain;
}

namespace {
// A label whose caption is blank says nothing: assistive technology sees
// blank space, not an empty label. Labels with text keep Qt's own reading (with
// the link to the control they label), so this one serves only labels that
// are blank when first asked for.
class BlankLabelAccessible : public QAccessibleWidget {
public:
    explicit BlankLabelAccessible(TLabel* label) : QAccessibleWidget(label) {}
    QAccessible::Role role() const override
    {
        return label()->Caption().trimmed().isEmpty() ? QAccessible::Whitespace : QAccessible::StaticText;
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return label()->Caption();
        return QAccessibleWidget::text(kind);
    }

private:
    TLabel* label() const { return static_cast<TLabel*>(widget()); }
};

QAccessibleInterface* BlankLabelFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("TLabel") || !object || !object->isWidgetType())
        return nullptr;
    auto* label = static_cast<TLabel*>(object);
    return label->Caption().trimmed().isEmpty() ? new BlankLabelAccessible(label) : nullptr;
}
}

TLabel::TLabel(QWidget* parent) : QLabel(parent)
{
    static const bool accessible = [] {
        QAccessible::installFactory(BlankLabelFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetCaption(QString caption)
{
    // Taken over, not shared: the count text is a new text per hit.
    caption_ = std::move(caption);
    // Showing a text (layout, the parent's layout request with its wake-up
    // of the event loop, the screen reader's event) is the costly part of a
    // caption change, and a search changes the count text per hit and this
    // label per directory. A shown label only marks itself for repainting and
    // takes its newest caption just before its window paints, so every paint
    // shows the newest text.
    if (!isVisible()) {
        showCaption();
        return;
    }
    if (paintingWindow_)
        return;
    paintingWindow_ = window();
    paintingWindow_->installEventFilter(this);
    update();
}

bool TLabel::eventFilter(QObject* watched, QEvent* event)
{
    // The paint throttle lets an update request through only when the
    // window really paints.
    if (event->type() == QEvent::UpdateRequest && watched == paintingWindow_)
        showCaption();
    return QLabel::eventFilter(watched, event);
}

bool TLabel::event(QEvent* event)
{
    // A caption waiting for a paint that will not come is shown at once.
    if (paintingWindow_ && (event->type() == QEvent::Hide || event->type() == QEvent::ParentChange))
        showCaption();
    return QLabel::event(event);
}

void TLabel::showCaption()
{
    if (paintingWindow_) {
        paintingWindow_->removeEventFilter(this);
        paintingWindow_ = nullptr;
    }
    setText(caption_);
    if (autoSize_)
        resize(sizeHint());
}

void TLabel::SetAutoSize(bool on)
{
    autoSize_ = on;
    if (on)
        resize(sizeHint());
}

void TLabel::SetColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
    setAutoFillBackground(true);
}

TSpeedButton::TSpeedButton(QWidget* parent, TForm* form) : QToolButton(parent), form_(form)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(false);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(this, &QToolButton::clicked, this, [this] { Application->Fire(OnClick, this); });
}

void TSpeedButton::SetCaption(const QString& caption)
{
    caption_ = caption;
    // The mnemonic is the form's, so that it works while the button is hidden.
    setText(StripMnemonic(caption));
    setAccessibleName(StripMnemonic(caption));
    const int amp = caption.indexOf(QLatin1Char('&'));
    if (amp >= 0 && amp + 1 < caption.size() && form_)
        form_->RegisterMnemonic(caption.at(amp + 1), [this] { Click(); });
    if (!icon().isNull())
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
}

void TSpeedButton::SetGlyph(const QString& resourcePath)
{
    const Glyph glyph = LoadGlyph(resourcePath);
    QIcon icon;
    icon.addPixmap(glyph.normal, QIcon::Normal);
    icon.addPixmap(glyph.disabled, QIcon::Disabled);
    setIcon(icon);
    setIconSize(glyph.normal.size());
    setToolButtonStyle(caption_.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
}

void TSpeedButton::SetAccessibleCaption(const QString& caption)
{
    // Qt's own mnemonic of a button text serves only a shown button; the
    // picture-only style keeps the text off the face.
    setText(caption);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    if (caption.contains(QLatin1Char('&')))
        setFocusPolicy(Qt::TabFocus);
}

void TSpeedButton::SetCancel()
{
    if (form_)
        form_->RegisterCancel(this, [this] { Click(); });
}

void TSpeedButton::keyPressEvent(QKeyEvent* event)
{
    if (IsPlainKey(*event, Qt::Key_Return)) {
        event->accept();
        Click();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void TSpeedButton::Click()
{
    if (isEnabled())
        Application->Fire(OnClick, this);
}

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent) {}

namespace {
// Every entry of the drop-down list as high as the form says, for the font
// the list shows.
class ItemHeightDelegate : public QStyledItemDelegate {
public:
    ItemHeightDelegate(ScaledItemHeight height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_.heightFor(option.font)};
    }

private:
    ScaledItemHeight height_;
};
}

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
    setMaxVisibleItems(8);
    // Typing must not complete to an entry: the text is the user's.
    setCompleter(nullptr);
}

void TComboBox::SetText(const QString& text)
{
    setEditText(text);
}

void TComboBox::AddItem(const QString& item)
{
    if (count() >= Capacity)
        throw Exception(QStringLiteral("Kann Zeile nicht einfügen"));
    const QString text = currentText();
    // Binary search for the place after all entries that sort equal or before.
    int lo = 0, hi = count();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (CompareListText(itemText(mid), item) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    insertItem(lo, item);
    setEditText(text);
}

void TComboBox::ClearItems()
{
    const QString text = currentText();
    clear();
    setEditText(text);
}

QStringList TComboBox::Items() const
{
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    return items;
}

void TComboBox::SetItemHeight(int height)
{
    ScaledItemHeight itemHeight(height);
    itemHeight.set(height, font());
    view()->setItemDelegate(new ItemHeightDelegate(itemHeight, this));
}

namespace {
bool IsLineBreak(QChar c) { return c == QChar::ParagraphSeparator || c == QChar::LineSeparator; }

// Bytes of the saved form that a character of the document's raw text
// takes: a line break two (CR LF), the second half of a surrogate pair none
// (the pair is saved as one "?"), everything else one.
int SavedBytes(const QString& raw, qsizetype i)
{
    const QChar c = raw.at(i);
    if (IsLineBreak(c))
        return 2;
    if (c.isLowSurrogate() && i > 0 && raw.at(i - 1).isHighSurrogate())
        return 0;
    return 1;
}

qsizetype SavedSize(const QString& raw)
{
    qsizetype size = 0;
    for (qsizetype i = 0; i < raw.size(); ++i)
        size += SavedBytes(raw, i);
    return size;
}
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent), heldAtMost_(MaxMemoFileSize)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    // Every way text arrives ends in the document, so the limit is kept there.
    connect(document(), &QTextDocument::contentsChanged, this, &TMemo::holdToLimit);
}

void TMemo::holdToLimit()
{
    if (cutting_)
        return;
    QString raw = document()->toRawText();
    // What arrived is what differs from the text before; the document's own
    // report of the change may take in a neighbouring line break.
    const qsizetype shorter = std::min(raw.size(), held_.size());
    qsizetype position = 0;
    while (position < shorter && raw.at(position) == held_.at(position))
        ++position;
    qsizetype tail = 0;
    while (tail < shorter - position && raw.at(raw.size() - 1 - tail) == held_.at(held_.size() - 1 - tail))
        ++tail;
    qsizetype end = raw.size() - tail;
    // A character pair arrives whole.
    if (position > 0 && position < raw.size() && raw.at(position).isLowSurrogate() && raw.at(position - 1).isHighSurrogate())
        --position;
    if (end > 0 && end < raw.size() && raw.at(end).isLowSurrogate() && raw.at(end - 1).isHighSurrogate())
        ++end;
    // The old edit control held no NUL, and the load ends the text at one.
    const bool hasNul = end > position && QStringView(raw).mid(position, end - position).contains(QChar(0));
    qsizetype excess = SavedSize(raw) - heldAtMost_;
    if (end <= position || (!hasNul && excess <= 0)) {
        held_ = raw;
        return;
    }

    cutting_ = true;
    QTextCursor cut(document());
    // One undo step with the arrival, so that undo and redo keep the limit.
    cut.joinPreviousEditBlock();
    const auto remove = [&](qsizetype from, qsizetype to) {
        cut.setPosition(int(from));
        cut.setPosition(int(to), QTextCursor::KeepAnchor);
        cut.removeSelectedText();
    };
    if (hasNul) {
        for (qsizetype i = end; i-- > position;) {
            if (raw.at(i).isNull()) {
                remove(i, i + 1);
                --end;
                --excess;
            }
        }
        raw = document()->toRawText();
    }
    if (excess > 0) {
        // Keep the beginning of what just arrived, as much as fits; what
        // the memo held before stays.
        qsizetype from = end;
        while (from > position && excess > 0) {
            --from;
            if (raw.at(from).isLowSurrogate() && from > 0 && raw.at(from - 1).isHighSurrogate())
                --from;  // the pair goes as one
            excess -= SavedBytes(raw, from);
        }
        remove(from, end);
    }
    cut.endEditBlock();
    cutting_ = false;
    held_ = document()->toRawText();
}

QString TMemo::Text() const
{
    // The raw text: the plain text would turn no-break spaces into blanks.
    QString text;
    const QString raw = document()->toRawText();
    text.reserve(raw.size() + raw.size() / 8);
    for (const QChar c : raw) {
        if (IsLineBreak(c))
            text += QStringLiteral("\r\n");
        else
            text += c;
    }
    return text;
}

void TMemo::SetText(const QString& text)
{
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The program's own text is shown whole, also beyond the limit; the
    // user's input may then take the memo up to that text's size again.
    cutting_ = true;
    setPlainText(plain);
    cutting_ = false;
    held_ = document()->toRawText();
    heldAtMost_ = std::max(MaxMemoFileSize, SavedSize(held_));
}

TBevel::TBevel(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
