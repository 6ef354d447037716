// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/FileCtrl.h"

#include "platform/dos/CurrentDir.h"
#include "platform/dos/Drives.h"
#include "platform/dos/FileSystemOperation.h"
#include "platform/dos/FindFile.h"
#include "platform/vcl/FileCtrlText.h"
#include "platform/vcl/Glyph.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Builds a drive box and a directory list that both follow the process's current drive and
// directory. A pick or an opened entry goes through Application->Dispatch to ChDir; the list then
// reads the resulting directory back into directory_, rebuilds its entries and fires the change
// handlers. While the two are bound, the box hands a drive change to the list, and the list
// returns the drive it reached through showDrive. Each list entry carries its path and level in
// item roles, which the delegate reads to draw the tree.
constexpr int PathRole = Qt::UserRole;
constexpr int LevelRole = Qt::UserRole + 1;
// Shares its number with PathRole without a clash: this one is used on the items of the drive box,
// the other on those of the directory list.
constexpr int LetterRole = Qt::UserRole;
// Pixels per level of indentation in the directory list.
constexpr int IndentStep = 8;
constexpr int IconSize = 16;
constexpr int IconGap = 3;

// The pictures are our own drawings; the bottom-left colour is transparent.
QPixmap Picture(const char* name)
{
    return LoadGlyph(QStringLiteral(":/pictures/%1.bmp").arg(QLatin1String(name)), 1).normal;
}

QPixmap DrivePicture(DriveKind kind)
{
    switch (kind) {
    case DriveKind::Floppy:
        return Picture("floppy");
    case DriveKind::Network:
        return Picture("network");
    case DriveKind::CdRom:
        return Picture("cdrom");
    case DriveKind::RamDisk:
        return Picture("ramdisk");
    // Leaves the switch for the final return, which also serves a value outside the enumerators.
    case DriveKind::HardDisk:
        break;
    }
    return Picture("harddisk");
}

struct FolderPictures {
    QPixmap open, current, closed;
};

// Loaded per rebuild (three small pictures), so that no pixmap outlives the
// application object.
FolderPictures LoadFolderPictures()
{
    return {Picture("folder_open"), Picture("folder_current"), Picture("folder_closed")};
}

// Draws an entry as the old list did: indented by its level, the folder
// picture, then the name; the highlight covers the name only.
class DirectoryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        const QRect cell = option.rect;
        const int level = index.data(LevelRole).toInt();
        // Deep levels stop moving right once the indent reaches half the cell less one icon, so
        // that names keep some room. In a cell 114 wide the cap is 114 / 2 - 16 = 41: level 5 gets
        // its full 40, level 6 gets 41 instead of 48. Cells narrower than 32 are not indented.
        const int indent = std::min(level * IndentStep, std::max(0, cell.width() / 2 - IconSize));
        int x = cell.left() + 1 + indent;
        const QPixmap icon = index.data(Qt::DecorationRole).value<QPixmap>();
        if (!icon.isNull())
            painter->drawPixmap(x, cell.top() + (cell.height() - icon.height()) / 2, icon);
        // Advances even without a picture, so that names of the same level stay aligned.
        x += IconSize + IconGap;

        const QString text = index.data(Qt::DisplayRole).toString();
        const QFontMetrics metrics(option.font);
        const QRect room(x, cell.top(), std::max(0, cell.right() - x), cell.height());
        // The 4 pixels are the padding of the highlight, 2 on each side; textBox adds them back
        // and drawText skips the left 2. The three places must agree, or the name touches or
        // overruns its highlight.
        const QString shown = metrics.elidedText(text, Qt::ElideRight, room.width() - 4);
        const QRect textBox(x, cell.top(), std::min(room.width(), metrics.horizontalAdvance(shown) + 4),
                            cell.height());
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = (option.state & QStyle::State_Enabled)
            ? ((option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive)
            : QPalette::Disabled;
        if (selected)
            painter->fillRect(textBox, option.palette.brush(group, QPalette::Highlight));
        painter->setFont(option.font);
        painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(textBox.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, shown);
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            // Assigns the base part only, since the option passed in is of another derived class;
            // the rectangle and background are set separately below.
            focus.QStyleOption::operator=(option);
            focus.rect = textBox;
            // Some styles draw the focus frame only after keyboard navigation; this state makes
            // them draw it after a mouse click too.
            focus.state |= QStyle::State_KeyboardFocusChange;
            focus.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
            const QWidget* widget = option.widget;
            QStyle* style = widget ? widget->style() : QApplication::style();
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return cell; }

    // Kept equal to the grid size by updateGrid, so that the size hint and the view's grid agree.
    QSize cell{114, 16};
};

// The drive box as assistive technology reads it: a combo box named by its
// accessible name ("Laufwerk" on the main window) whose text and value are
// the drive shown, and whose child is the list of entries. Qt's own combo box
// takes the shown text as its name on Linux, which would leave the box
// unnamed; screen readers read the shown entry through the text.
class DriveBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit DriveBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    // Assistive technology reaches the text functions below only through this cast. The
    // static_cast matters because the text interface is a second base class at a different
    // address, which a void pointer could not correct later.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        const QComboBox* box = combo();
        switch (kind) {
        case QAccessible::Name:
            return box->accessibleName().isEmpty() ? box->currentText() : box->accessibleName();
        case QAccessible::Value:
            return box->currentText();
        default:
            return QAccessibleWidget::text(kind);
        }
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        // The popup's view is the one child, and indexOfChild must give 0 for that same object.
        return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == combo()->view() ? 0 : -1;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action == showMenuAction() || action == pressAction())
            combo()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // The shown entry as read-only text without caret or selection.
    QString text(int startOffset, int endOffset) const override
    {
        // The end offset is exclusive: 3 to 11 of "c: [system]" gives "[system]".
        return combo()->currentText().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(combo()->currentText().size()); }
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        return {};
    }

private:
    QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
};

// Qt calls this with a class name and an object. Null for any other class leaves the object to the
// remaining factories, so other combo boxes keep their usual interface.
QAccessibleInterface* DriveBoxAccessibleFor(const QString& className, QObject* object)
{
    if (className == QLatin1String("TDriveComboBox") && object && object->isWidgetType())
        return new DriveBoxAccessible(static_cast<QComboBox*>(static_cast<QWidget*>(object)));
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- drive box

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    setIconSize(QSize(IconSize, IconSize));
    // A static initialiser runs once per process, so the factory is installed with the first box
    // and not again for later ones.
    static const bool accessible = [] {
        QAccessible::installFactory(DriveBoxAccessibleFor);
        return true;
    }();
    Q_UNUSED(accessible);
    setAccessibleName(QStringLiteral("Laufwerk"));
    // The entries must exist before showDrive, which finds the drive by searching them.
    fill();
    showDrive(CurrentDrive());
    // The activated signal comes from the user's choice only, not from setCurrentIndex, so
    // showDrive cannot start another drive change.
    connect(this, &QComboBox::activated, this, &TDriveComboBox::picked);
}

void TDriveComboBox::fill()
{
    clear();
    for (const DriveInfo& drive : DriveTable()) {
        // The letter is stored in lower case because showDrive searches with a lower-case letter
        // and the match is exact.
        addItem(QIcon(DrivePicture(drive.kind)), DriveEntryText(drive), QVariant(drive.letter.toLower()));
        setItemData(count() - 1, DriveEntryText(drive), Qt::AccessibleTextRole);
    }
}

QChar TDriveComboBox::DriveAt(int index) const
{
    // An index outside the list gives an invalid variant and so a null character.
    return itemData(index, LetterRole).toChar();
}

void TDriveComboBox::showDrive(QChar drive)
{
    drive = drive.toLower();
    const int index = findData(QVariant(drive), LetterRole);
    // Remembered even when no entry has this letter; findData then returns -1 and the box shows no
    // entry, while Drive() still tells the right drive.
    drive_ = drive;
    setCurrentIndex(index);
}

// Two paths lead to the change event. With a list bound, the list's changed() updates this box and
// fires its OnChange, so this method returns without firing it again; without a list it does both
// itself, and the current drive is left alone.
void TDriveComboBox::SetDrive(QChar drive)
{
    drive = drive.toLower();
    if (drive == drive_)
        return;
    if (dirList_) {
        // The list moves the current drive and shows the new drive here
        // once it got there; a failure leaves both as they were.
        dirList_->changeDrive(drive);
        return;
    }
    showDrive(drive);
    Application->Fire(OnChange, this);
}

// Releases the former list first, but only if that list still points to this box. Then both sides
// are linked, and the box takes over the new list's drive without raising OnChange. Null unbinds.
void TDriveComboBox::SetDirList(TDirectoryListBox* list)
{
    if (dirList_ && dirList_->DriveCombo() == this)
        dirList_->SetDriveCombo(nullptr);
    dirList_ = list;
    if (!list)
        return;
    list->SetDriveCombo(this);
    if (!list->Drive().isNull() && list->Drive() != drive_)
        showDrive(list->Drive());
}

// The box already displays the picked entry when this runs, while drive_ still holds the previous
// letter. That is what lets the handler below restore the display: ChDir throws before the list or
// drive_ is touched.
void TDriveComboBox::picked(int index)
{
    const QChar drive = DriveAt(index);
    Application->Dispatch([this, drive] {
        try {
            SetDrive(drive);
        } catch (...) {
            // The pick failed: the box goes back to the drive it showed.
            showDrive(drive_);
            throw;
        }
    });
}

// ----------------------------------------------------------- directory list

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent)
{
    // The list is the delegate's parent and deletes it.
    setItemDelegate(new DirectoryDelegate(this));
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSpacing(0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setAccessibleName(QStringLiteral("Verzeichnisse"));
    // With columns_ still 0 this selects the single-column mode, replacing the wrapping and scroll
    // bar settings above until SetColumns asks for columns.
    updateGrid();
    readBack();
    // Needs directory_ from readBack. Called directly rather than through changed(), so
    // construction raises no event.
    rebuild();
}

void TDirectoryListBox::SetColumns(int columns)
{
    // A negative count becomes 0, the single-column mode.
    columns_ = std::max(0, columns);
    updateGrid();
}

void TDirectoryListBox::SetItemHeight(int height)
{
    designedItemHeight_.set(height, font());
    itemHeight_ = designedItemHeight_.heightFor(font());
    updateGrid();
}

void TDirectoryListBox::changeEvent(QEvent* event)
{
    QListWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Derived from the designed height again, not from the current one, so successive font
        // changes do not build on each other.
        itemHeight_ = designedItemHeight_.heightFor(font());
        updateGrid();
    }
}

int TDirectoryListBox::ColumnWidth() const
{
    // One column without a setting: the whole list, as a plain list box.
    const int columns = std::max(1, columns_);
    // Whole pixels only: a width of 229 shared by 2 columns gives 114 and leaves one over. The
    // lower bound keeps the grid valid while the control has no width.
    return std::max(1, width() / columns);
}

// Switches between two modes. With columns set, entries wrap into columns of ColumnWidth and
// scroll sideways; without, there is one column as wide as the viewport, scrolling vertically.
// Anything that changes the column count, entry height, font or control size has to end here.
void TDirectoryListBox::updateGrid()
{
    const QSize cell(columns_ > 0 ? ColumnWidth() : std::max(1, viewport()->width()), itemHeight_);
    // With another delegate installed the cast gives null and only the grid is updated.
    if (auto* delegate = dynamic_cast<DirectoryDelegate*>(itemDelegate()))
        delegate->cell = cell;
    setGridSize(cell);
    setWrapping(columns_ > 0);
    setHorizontalScrollBarPolicy(columns_ > 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(columns_ > 0 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // Changing the delegate's cell sends no signal to the view, so the new layout is requested
    // here.
    doItemsLayout();
}

void TDirectoryListBox::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    updateGrid();
}

QString TDirectoryListBox::EntryPath(int row) const
{
    const QListWidgetItem* entry = item(row);
    // A row outside the list gives an empty path, which SetDirectory ignores.
    return entry ? entry->data(PathRole).toString() : QString();
}

void TDirectoryListBox::readBack()
{
    // Takes the system's answer instead of the path that was asked for, so a relative path or a
    // bare "x:" also ends up as the full directory.
    directory_ = DosLowerCase(GetCurrentDir());
}

// Builds the entries from directory_ alone. For c:\windows\system, rows 0 to 2 are c:\, windows
// and system, levels_ becomes 3, and the subdirectories follow from row 3. Directory and levels
// must be settled before the search, which uses both.
void TDirectoryListBox::rebuild()
{
    clear();
    const FolderPictures pictures = LoadFolderPictures();
    const QString root = directory_.left(3);
    // Skipping empty parts leaves no names at a root, the case the tests of names.isEmpty() rely
    // on.
    const QStringList names = directory_.mid(3).split(QLatin1Char('\\'), Qt::SkipEmptyParts);

    const auto add = [this](const QString& text, const QString& path, int level, const QPixmap& icon) {
        // Constructing the item with the list as parent appends it and gives the list ownership.
        auto* entry = new QListWidgetItem(text, this);
        entry->setData(PathRole, path);
        entry->setData(LevelRole, level);
        entry->setData(Qt::DecorationRole, icon);
        entry->setData(Qt::AccessibleDescriptionRole, path);
    };

    add(root, root, 0, names.isEmpty() ? pictures.current : pictures.open);
    QString path = root;
    for (int level = 0; level < names.size(); ++level) {
        if (level > 0)
            path += QLatin1Char('\\');
        path += names.at(level);
        add(names.at(level), path, level + 1, level + 1 == names.size() ? pictures.current : pictures.open);
    }
    levels_ = int(names.size()) + 1;

    // The subdirectories as the directory search with the directory set
    // gives them: hidden and system ones stay out, as do "." and "..".
    QStringList subdirectories;
    // The list shows the directory as it is now.
    const FileSystemOperation rebuild;
    TSearchRec rec;
    // Adds the separator except at a root, where directory_ already ends in one.
    const QString prefix = names.isEmpty() ? directory_ : directory_ + QLatin1Char('\\');
    for (int found = FindFirst(prefix + QStringLiteral("*.*"), faDirectory, rec); found == 0;
         found = FindNext(rec)) {
        // The search can return plain files as well, so each hit's attributes are tested.
        if (!(rec.Attr & faDirectory) || rec.Name == QLatin1String(".") || rec.Name == QLatin1String(".."))
            continue;
        subdirectories << DosLowerCase(rec.Name);
    }
    FindClose(rec);
    SortDirectoryNames(subdirectories);
    // levels_ is one deeper than the list directory's own entry, which sits at levels_ - 1.
    for (const QString& name : subdirectories)
        add(name, prefix + name, levels_, pictures.closed);

    // Clearing the list dropped the selection; the list directory's own entry becomes current
    // again, not its first subdirectory.
    setCurrentRow(levels_ - 1);
    scrollToItem(item(levels_ - 1));
}

void TDirectoryListBox::changed()
{
    rebuild();
    if (driveCombo_ && driveCombo_->Drive() != Drive()) {
        driveCombo_->showDrive(Drive());
        Application->Fire(driveCombo_->OnChange, driveCombo_);
    }
    Application->Fire(OnChange, this);
}

void TDirectoryListBox::SetDirectory(const QString& path)
{
    if (path.isEmpty())
        return;
    if (QString::compare(path, directory_, Qt::CaseInsensitive) == 0)
        return;
    // Throws on failure before directory_ or the entries change, which keeps the old list intact.
    ChDir(path);
    readBack();
    changed();
}

void TDirectoryListBox::changeDrive(QChar drive)
{
    // "x:" alone: the drive in the directory last current on it, its root
    // when that has gone or the drive has no medium.
    ChDir(QString(drive.toLower()) + QLatin1Char(':'));
    // The bare drive does not tell which directory became current, so it has to be read.
    readBack();
    changed();
}

void TDirectoryListBox::OpenEntry(int row)
{
    // An empty selection arrives here as row -1. Opening the list directory's own entry passes
    // this test but ends in SetDirectory, which finds the path unchanged.
    if (row < 0 || row >= count())
        return;
    SetDirectory(EntryPath(row));
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier))) {
        const int row = currentRow();
        Application->Dispatch([this, row] { OpenEntry(row); });
        // An accepted key does not travel on to the parent widget.
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TDirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        QListWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The plain row number is captured because opening the entry rebuilds the list, which
    // invalidates model indexes.
    const int row = index.row();
    Application->Dispatch([this, row] { OpenEntry(row); });
    event->accept();
}
