#include "platform/vcl/Controls.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/Glyph.h"
#include "platform/vcl/ListOrder.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTimer>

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

TLabel::TLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetCaption(const QString& caption)
{
    setText(caption);
    if (autoSize_)
        scheduleAutoSize();
}

void TLabel::SetAutoSize(bool on)
{
    autoSize_ = on;
    if (on)
        resize(sizeHint());
}

void TLabel::scheduleAutoSize()
{
    // Laying out the text is the costly part of a caption change; a search
    // changes the count text per hit and gives a message turn per
    // directory, so the size follows as often as the window paints.
    if (!isVisible()) {
        resize(sizeHint());
        return;
    }
    if (autoSizePending_)
        return;
    autoSizePending_ = true;
    QTimer::singleShot(AutoSizeDelay, this, [this] {
        autoSizePending_ = false;
        if (autoSize_)
            resize(sizeHint());
    });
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
    icon.addPixmap(glyph.Normal, QIcon::Normal);
    icon.addPixmap(glyph.Disabled, QIcon::Disabled);
    setIcon(icon);
    setIconSize(glyph.Normal.size());
    setToolButtonStyle(caption_.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
}

void TSpeedButton::SetAccessibleCaption(const QString& name) { setAccessibleName(name); }

void TSpeedButton::Click()
{
    if (isEnabled())
        Application->Fire(OnClick, this);
}

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent) {}

namespace {
// Every entry of the drop-down list as high as the form says.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    FixedHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

private:
    int height_;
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
    view()->setItemDelegate(new FixedHeightDelegate(height, this));
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
}

QString TMemo::Text() const
{
    QString text = toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

void TMemo::SetText(const QString& text)
{
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setPlainText(plain);
}

TBevel::TBevel(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
