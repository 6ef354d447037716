// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/ListBoxModel.h"

// Presents the store's sorted entries to Qt views and announces each change around the moment the
// store makes it. A merge is reported as a row insertion or as a layout change, depending on where
// its entries go.
ListBoxModel::ListBoxModel(QObject* parent) : QAbstractListModel(parent) {}

void ListBoxModel::applyMerge(const std::function<void()>& takeOut, const std::function<void()>& putBack)
{
    if (store_.insertsAtOnePlace()) {
        const int first = int(store_.insertRow());
        // The last row is inclusive: three entries at row 5 are announced as 5 to 7.
        beginInsertRows(QModelIndex(), first, first + int(store_.mergedCount()) - 1);
        store_.applyMerge();
        endInsertRows();
        return;
    }
    takeOut();
    emit layoutAboutToBeChanged();
    // The new rows are worked out while the store still has the old order; persistent indexes are
    // switched over only after the merge.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from)
        to.append(index.isValid() ? createIndex(int(store_.newRow(index.row())), 0) : QModelIndex());
    store_.applyMerge();
    changePersistentIndexList(from, to);
    emit layoutChanged();
    putBack();
}

void ListBoxModel::clear()
{
    beginResetModel();
    store_.clear();
    endResetModel();
}

QModelIndex ListBoxModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || row >= store_.sortedCount() || column != 0 || parent.isValid())
        return {};
    return createIndex(row, 0);
}

int ListBoxModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(store_.sortedCount());
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const
{
    // An index kept from before a clear may point past the end.
    if (!index.isValid() || index.row() >= store_.sortedCount())
        return {};
    if (role == Qt::DisplayRole)
        return store_.text(index.row());
    return {};
}

Qt::ItemFlags ListBoxModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}
