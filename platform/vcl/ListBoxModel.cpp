// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/ListBoxModel.h"

ListBoxModel::ListBoxModel(QObject* parent) : QAbstractListModel(parent) {}

void ListBoxModel::merge(const std::function<void()>& takeOut, const std::function<void()>& putBack)
{
    if (store_.pendingCount() == 0)
        return;
    const ListBoxStore::MergePlan plan = store_.planMerge();
    if (plan.places() == 1) {
        const int first = int(plan.before.front());
        beginInsertRows(QModelIndex(), first, first + int(plan.before.size()) - 1);
        store_.applyMerge(plan);
        endInsertRows();
        return;
    }
    takeOut();
    emit layoutAboutToBeChanged();
    const QModelIndexList from = persistentIndexList();
    store_.applyMerge(plan);
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from)
        to.append(index.isValid() ? createIndex(int(plan.newRow(index.row())), 0) : QModelIndex());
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

int ListBoxModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(store_.sortedCount());
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const
{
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
