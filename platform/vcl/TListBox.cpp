// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/TListBox.h"
#include "platform/vcl/PlainKey.h"

#include "platform/vcl/ListBoxModel.h"
#include "platform/vcl/ListBoxPathExport.h"

#include <QAbstractEventDispatcher>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>
#include <climits>
#include <utility>

namespace {
// Merges start no closer than this, and with what the view then spends on
// laying out the rows take no more than about a fifth of the time: both
// visit every entry.
constexpr qint64 MergeSpacingMs = 50;
constexpr qint64 MergeCostFactor = 4;
constexpr int LayoutBatch = 1 << 14;
}

EListError::EListError() : Exception(QStringLiteral("Listenindex außerhalb des zulässigen Bereichs")) {}

// Every entry as high as the owner sets.
class ListBoxDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    int height = 0;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (height > 0)
            size.setHeight(height);
        return size;
    }
};

TListBox::TListBox(QWidget* parent)
    : QListView(parent), model_(new ListBoxModel(this)), delegate_(new ListBoxDelegate(this))
{
    setModel(model_);
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    // One row height for all: a relayout of a million rows stays cheap.
    setUniformItemSizes(true);
    // The view lays its rows out anew after every merge, at some nanoseconds
    // a row: in batches, one a message turn, so that no turn waits for
    // millions of them.
    setLayoutMode(QListView::Batched);
    setBatchSize(LayoutBatch);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    setPalette(colours);

    mergeTimer_.setSingleShot(true);
    connect(&mergeTimer_, &QTimer::timeout, this, [this] { mergeStep(); });
    // With nothing else to do, the window shows what waits at once: the
    // spacing of merges only keeps them from holding up a run.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (mergeTimer_.isActive() && !model_->store().merging()) {
                mergeWhenIdle_ = true;
                mergeTimer_.start(0);
            }
        });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &TListBox::markingChanged);
    InstallPathExport(*this);
}

TListBox::~TListBox() = default;

void TListBox::Add(const QString& text)
{
    if (Count() >= capacity_ || text.size() > qsizetype(UINT_MAX))
        throw Exception(QStringLiteral("Kann Zeile nicht einfügen"));
    model_->store().add(text);
    scheduleMerge();
}

qsizetype TListBox::Count() const
{
    // The buffered entries count already; no merge is needed for the number.
    return model_->store().sortedCount() + model_->store().pendingCount();
}

void TListBox::checkIndex(qsizetype index) const
{
    if (index < 0 || index >= model_->store().sortedCount())
        throw EListError();
}

QString TListBox::Item(qsizetype index) const
{
    flush();
    checkIndex(index);
    return model_->store().text(index);
}

bool TListBox::Selected(qsizetype index) const
{
    flush();
    checkIndex(index);
    return model_->store().marked(index);
}

qsizetype TListBox::ItemIndex() const
{
    flush();
    const QModelIndex current = selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TListBox::Clear()
{
    mergeTimer_.stop();
    mergeCostNs_ = 0;
    viewCostNs_ = 0;
    model_->clear();
}

void TListBox::SetItemHeight(int px)
{
    itemHeight_.set(px, font());
    applyItemHeight();
}

int TListBox::ItemHeight() const { return delegate_->height; }

void TListBox::applyItemHeight()
{
    const int height = itemHeight_.heightFor(font());
    if (height == delegate_->height)
        return;
    delegate_->height = height;
    // The uniform row size is measured once; make the view measure again.
    setUniformItemSizes(false);
    setUniformItemSizes(true);
    scheduleDelayedItemsLayout();
}

void TListBox::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange && delegate_->height > 0)
        applyItemHeight();
}

void TListBox::timerEvent(QTimerEvent* event)
{
    QElapsedTimer took;
    took.start();
    QListView::timerEvent(event);
    viewCostNs_ += took.nsecsElapsed();
}

void TListBox::SetCapacity(qsizetype capacity)
{
    capacity_ = std::clamp<qsizetype>(capacity, 0, INT_MAX);
}

void TListBox::SetMergeStep(qsizetype entries) { model_->store().setStepSize(entries); }

void TListBox::flush() const
{
    auto* self = const_cast<TListBox*>(this);
    if (model_->store().pendingCount() == 0)
        return;
    self->mergeTimer_.stop();
    while (self->model_->store().finishMerge())
        self->showMerged();
}

void TListBox::scheduleMerge()
{
    // A merge under way goes on step by step and looks for more at its end.
    if (mergeTimer_.isActive() || model_->store().merging())
        return;
    qint64 wait = 0;
    if (sinceMerge_.isValid()) {
        const qint64 spacing = std::max(MergeSpacingMs, MergeCostFactor * lastMergeCost_);
        wait = std::max<qint64>(0, spacing - sinceMerge_.elapsed());
    }
    mergeTimer_.start(int(wait));
}

void TListBox::mergeStep()
{
    const bool idle = std::exchange(mergeWhenIdle_, false);
    if (!idle && !model_->store().merging() && sinceMerge_.isValid()) {
        // The view may still be busy with the last merge's rows.
        const qint64 due = std::max(MergeSpacingMs, MergeCostFactor * (lastMergeCost_ + viewCostNs_ / 1'000'000));
        if (sinceMerge_.elapsed() < due) {
            mergeTimer_.start(int(due - sinceMerge_.elapsed()));
            return;
        }
    }
    QElapsedTimer took;
    took.start();
    const bool complete = model_->store().mergeStep();
    mergeCostNs_ += took.nsecsElapsed();
    if (complete)
        showMerged();

    if (model_->store().merging())
        mergeTimer_.start(0);
    else if (model_->store().pendingCount() > 0)
        scheduleMerge();
}

void TListBox::showMerged()
{
    // Rows arriving above the view do not push its entries away, unless the
    // view shows the beginning of the list.
    QPersistentModelIndex top;
    if (verticalScrollBar()->value() > 0)
        top = indexAt(QPoint(0, 0));
    QItemSelectionModel* selection = selectionModel();
    model_->applyMerge(
        [selection] {
            // Empty for the layout change, so the view keeps no stale ranges;
            // the store's marks are unchanged and come back below.
            const QSignalBlocker quiet(selection);
            selection->clearSelection();
        },
        [this] { putBackMarking(); });
    if (top.isValid())
        scrollTo(top, QAbstractItemView::PositionAtTop);
    lastMergeCost_ = mergeCostNs_ / 1'000'000;
    mergeCostNs_ = 0;
    viewCostNs_ = 0;
    sinceMerge_.start();
}

void TListBox::putBackMarking()
{
    const ListBoxStore& store = model_->store();
    qsizetype left = store.markedCount();
    if (left == 0)
        return;
    QItemSelection marking;
    const qsizetype count = store.sortedCount();
    for (qsizetype row = 0; row < count && left > 0; ++row) {
        if (!store.marked(row))
            continue;
        qsizetype last = row;
        while (last + 1 < count && store.marked(last + 1))
            ++last;
        marking.append(QItemSelectionRange(model_->index(int(row)), model_->index(int(last))));
        left -= last - row + 1;
        row = last;
    }
    QItemSelectionModel* selection = selectionModel();
    const QSignalBlocker quiet(selection);
    selection->select(marking, QItemSelectionModel::Select);
    // Commit it: a later Shift+Ctrl extension replaces only what it makes.
    selection->select(QItemSelection(), QItemSelectionModel::Select);
}

void TListBox::markingChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    ListBoxStore& store = model_->store();
    qsizetype changed = 0;
    for (const QItemSelectionRange& range : deselected)
        if (range.isValid())
            changed += store.setMarked(range.top(), range.bottom(), false);
    for (const QItemSelectionRange& range : selected)
        if (range.isValid())
            changed += store.setMarked(range.top(), range.bottom(), true);
    if (changed == 0)
        return;
    markingChangedByUser_ = true;
    // A change from outside the view's own input (accessibility) is
    // reported as the next message, not inside the caller.
    if (inputDepth_ == 0 && !clickQueued_) {
        clickQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                clickQueued_ = false;
                fireClick();
            },
            Qt::QueuedConnection);
    }
}

void TListBox::fireClick()
{
    if (!markingChangedByUser_)
        return;
    markingChangedByUser_ = false;
    if (Application)
        Application->Fire(OnClick, this);
}

template <class Handler>
void TListBox::asUserInput(Handler&& handler)
{
    // The user acts on every entry added so far, also those not yet shown.
    flush();
    // The event is raised after Qt's handling has finished, so that the
    // program's handler finds the view in a settled state.
    ++inputDepth_;
    handler();
    --inputDepth_;
    if (inputDepth_ == 0)
        fireClick();
}

QItemSelectionModel::SelectionFlags TListBox::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const
{
    QItemSelectionModel::SelectionFlags command = QListView::selectionCommand(index, event);
    if (!event)
        return command;
    Qt::KeyboardModifiers modifiers;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        // Only the left button marks, and a click below the last entry
        // leaves the marking as it is.
        if (mouse->button() != Qt::LeftButton || !index.isValid())
            return QItemSelectionModel::NoUpdate;
        modifiers = mouse->modifiers();
        break;
    }
    case QEvent::MouseMove:
        modifiers = static_cast<const QMouseEvent*>(event)->modifiers();
        break;
    case QEvent::KeyPress:
        modifiers = static_cast<const QKeyEvent*>(event)->modifiers();
        break;
    default:
        return command;
    }
    // Shift alone marks the range from the anchor and nothing else; with
    // Ctrl the range is added to the marking.
    if ((command & QItemSelectionModel::Current) && (modifiers & Qt::ShiftModifier)
        && !(modifiers & Qt::ControlModifier))
        command |= QItemSelectionModel::Clear;
    return command;
}

void TListBox::mousePressEvent(QMouseEvent* event)
{
    asUserInput([&] { QListView::mousePressEvent(event); });
}

void TListBox::mouseMoveEvent(QMouseEvent* event)
{
    asUserInput([&] { QListView::mouseMoveEvent(event); });
}

void TListBox::mouseReleaseEvent(QMouseEvent* event)
{
    asUserInput([&] { QListView::mouseReleaseEvent(event); });
}

void TListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    asUserInput([&] { QListView::mouseDoubleClickEvent(event); });
    // Anywhere in the list, on an entry or not, as the old list did: the
    // handler finds out whether there is a current entry.
    if (event->button() == Qt::LeftButton && Application)
        Application->Fire(OnDblClick, this);
}

void TListBox::keyPressEvent(QKeyEvent* event)
{
    // Enter opens the current entry as a double-click does, through the
    // same event, whatever the entry (also none).
    if (IsPlainKey(*event, Qt::Key_Return)) {
        event->accept();
        if (Application)
            Application->Fire(OnDblClick, this);
        return;
    }
    asUserInput([&] { QListView::keyPressEvent(event); });
}
