#include "shell/whole_rows.h"

#include <QListWidget>

#include <algorithm>

namespace wyrmeld {

void ShowWholeRows(QListWidget& list)
{
    // Rows are measured on a row of the list's own kind; the list is empty while it is laid out.
    const bool empty = list.count() == 0;
    if (empty) {
        list.addItem(QStringLiteral("X"));
    }
    const int rowHeight = list.sizeHintForRow(0);
    if (empty) {
        delete list.takeItem(0);
    }
    if (rowHeight <= 0) {
        return;
    }
    const int frame = list.height() - list.maximumViewportSize().height();
    const int rows = std::max(1, (list.height() - frame) / rowHeight);
    list.resize(list.width(), frame + rows * rowHeight);
}

}  // namespace wyrmeld
