#include "platform/vcl/ListBoxModel.h"

ListBoxModel::ListBoxModel(QObject* parent) : QAbstractListModel(parent) {}

void ListBoxModel::Merge(const std::function<void()>& takeOut, const std::function<void()>& putBack)
{
    if (store_.PendingCount() == 0)
        return;
    const ListBoxStore::MergePlan plan = store_.PlanMerge();
    if (plan.Places() == 1) {
        const int first = int(plan.before.front());
        beginInsertRows(QModelIndex(), first, first + int(plan.before.size()) - 1);
        store_.ApplyMerge(plan);
        endInsertRows();
        return;
    }
    takeOut();
    emit layoutAboutToBeChanged();
    const QModelIndexList from = persistentIndexList();
    store_.ApplyMerge(plan);
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from)
        to.append(index.isValid() ? createIndex(int(plan.NewRow(index.row())), 0) : QModelIndex());
    changePersistentIndexList(from, to);
    emit layoutChanged();
    putBack();
}

void ListBoxModel::Clear()
{
    beginResetModel();
    store_.Clear();
    endResetModel();
}

int ListBoxModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(store_.SortedCount());
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= store_.SortedCount())
        return {};
    if (role == Qt::DisplayRole)
        return store_.Text(index.row());
    return {};
}

Qt::ItemFlags ListBoxModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}
