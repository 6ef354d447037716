// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/rtl/Exception.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ItemHeight.h"

#include <QElapsedTimer>
#include <QItemSelection>
#include <QListView>
#include <QTimer>

class ListBoxDelegate;
class ListBoxModel;

// A position that the list does not hold.
class EListError : public Exception {
public:
    EListError();
};

// A sorted list box with extended multiple selection (click, Shift+click,
// Ctrl+click and the keyboard as on the old platform). Built for millions of
// entries: adds are buffered and merged in message turns, a bounded step per
// turn, so that no turn waits long for the list; the view learns of new rows
// once a merge is complete. Reading the list or the user's input completes
// the merge at once.
class TListBox : public QListView {
    Q_OBJECT
public:
    static constexpr qsizetype DefaultCapacity = 10'000'000;

    explicit TListBox(QWidget* parent);
    ~TListBox() override;

    // Inserts at the sorted place (CompareListText; duplicates kept). Raises an Exception when the list already holds Capacity()
    // entries; nothing is added then.
    void Add(const QString& text);
    qsizetype Count() const;
    // Raise EListError for a position outside 0..Count()-1.
    QString Item(qsizetype index) const;
    bool Selected(qsizetype index) const;
    // The current entry (the one with the focus frame), -1 for none.
    qsizetype ItemIndex() const;
    void Clear();

    // The entry height for the current font; it follows later fonts.
    void SetItemHeight(int px);
    int ItemHeight() const;
    qsizetype Capacity() const { return capacity_; }
    void SetCapacity(qsizetype capacity);
    // How many entries one merge step moves at most.
    void SetMergeStep(qsizetype entries);

    // Raised through the application's dispatch point: OnClick whenever the
    // user changes the marking (mouse, keyboard, accessibility), OnDblClick
    // on a left double-click anywhere in the list, also where no entry is,
    // and on Enter. Adding and clearing raise nothing.
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void applyItemHeight();
    // Reads see every add: they merge first. Logically const.
    void flush() const;
    void mergeStep();
    void showMerged();
    void scheduleMerge();
    void putBackMarking();
    void markingChanged(const QItemSelection& selected, const QItemSelection& deselected);
    template <class Handler>
    void asUserInput(Handler&& handler);
    void fireClick();
    void checkIndex(qsizetype index) const;

    ListBoxModel* model_;
    ListBoxDelegate* delegate_;
    qsizetype capacity_ = DefaultCapacity;
    ScaledItemHeight itemHeight_{0};
    QTimer mergeTimer_;
    // The event loop was about to wait: the next merge starts at once.
    bool mergeWhenIdle_ = false;
    QElapsedTimer sinceMerge_;
    qint64 lastMergeCost_ = 0;
    // Time the merge under way has taken so far, in nanoseconds.
    qint64 mergeCostNs_ = 0;
    // Time the view has spent in its own timers (laying out the rows anew)
    // since the last merge came to its end, in nanoseconds.
    qint64 viewCostNs_ = 0;
    int inputDepth_ = 0;
    bool markingChangedByUser_ = false;
    bool clickQueued_ = false;
};
