// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/vcl/ListBoxStore.h"

#include <QAbstractListModel>
#include <functional>

// The list control's entries as a one-column model. Buffered entries are not
// part of the model until a merge has brought them in.
class ListBoxModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ListBoxModel(QObject* parent);

    ListBoxStore& store() { return store_; }
    const ListBoxStore& store() const { return store_; }

    // Brings a complete merge's entries into the model. When they all go to
    // one place the views see an ordinary row insertion. Otherwise they see
    // one layout change; the view's marking does not survive that on its
    // own, so takeOut runs before it and putBack after it (rows and marks are
    // the new ones by then).
    void applyMerge(const std::function<void()>& takeOut, const std::function<void()>& putBack);
    void clear();

    // The view asks for every row's index when it lays the rows out: without
    // the base class's general checks.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    ListBoxStore store_;
};
