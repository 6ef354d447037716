// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/ReadingOrder.h"

#include <QAccessible>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {
// Walks the widgets below a root and collects each shown static text with its position in the
// root's coordinates. The list is then sorted by y and x and folded into rows, which become one
// string.
struct PlacedText {
    QPoint at;
    QString text;
};

void Collect(const QWidget* root, const QWidget* widget, std::vector<PlacedText>& out)
{
    for (QWidget* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // A hidden child or a separate window drops out with its whole subtree, since the
        // recursion below is skipped too.
        if (child->isWindow() || !child->isVisibleTo(root))
            continue;
        if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(child);
            a && a->role() == QAccessible::StaticText) {
            const QString text = a->text(QAccessible::Name).trimmed();
            if (!text.isEmpty())
                out.push_back({child->mapTo(root, QPoint(0, 0)), text});
        }
        Collect(root, child, out);
    }
}
}

QString ReadingOrderText(const QWidget* root)
{
    std::vector<PlacedText> texts;
    Collect(root, root, texts);
    std::stable_sort(texts.begin(), texts.end(), [](const PlacedText& a, const PlacedText& b) {
        return a.at.y() != b.at.y() ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
    });
    QStringList rows;
    int rowTop = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Only an equal y continues a row: tops 10, 10, 11 give "a b, c". The first text may lie
        // at 0, rowTop's initial value, so i > 0 keeps last() off an empty list.
        if (i > 0 && texts[i].at.y() == rowTop)
            rows.last() += QLatin1Char(' ') + texts[i].text;
        else
            rows << texts[i].text;
        rowTop = texts[i].at.y();
    }
    return rows.join(QStringLiteral(", "));
}
