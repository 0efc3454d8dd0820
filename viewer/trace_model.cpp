/*
 * Presents a borrowed list of trace lines as a flat Qt list that grows and shrinks with the
 * battle's tick. Rebuild collects the indices of the lines that pass the robot filter, and the
 * rows are the first shown of them. Moving the tick only changes shown; new lines or a new filter
 * reset the whole model.
 */
#include "viewer/trace_model.h"

#include <algorithm>

namespace wyrmeld {

TraceModel::TraceModel(QObject* parent) : QAbstractListModel(parent) {}

void TraceModel::SetLines(const std::vector<TimelineLine>* newLines)
{
    beginResetModel();
    lines = newLines;
    tick = 0;
    Rebuild();
    // No row shows until SetTick is called, not even a line of tick 0.
    shown = 0;
    endResetModel();
}

void TraceModel::Rebuild()
{
    chosen.clear();
    if (lines == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < lines->size(); ++i) {
        if (robot == 0 || (*lines)[i].robot == robot) {
            chosen.push_back(static_cast<std::uint32_t>(i));
        }
    }
}

// Counts the chosen lines with a tick not after upTo: for ticks 1, 3, 3, 7 and upTo 3 the result
// is 3.
int TraceModel::CountUpTo(std::int64_t upTo) const
{
    // The lines come in tick order.
    const auto end =
        std::upper_bound(chosen.begin(), chosen.end(), upTo,
                         [this](std::int64_t value, std::uint32_t line) { return value < (*lines)[line].tick; });
    return static_cast<int>(end - chosen.begin());
}

void TraceModel::SetTick(std::int64_t newTick)
{
    tick = newTick;
    const int count = CountUpTo(tick);
    // Views must be told the exact rows that change: going from 5 shown to 8 inserts rows 5 to 7,
    // and going back removes the same rows.
    if (count > shown) {
        beginInsertRows(QModelIndex(), shown, count - 1);
        shown = count;
        endInsertRows();
    } else if (count < shown) {
        beginRemoveRows(QModelIndex(), count, shown - 1);
        shown = count;
        endRemoveRows();
    }
}

void TraceModel::SetRobotFilter(std::int32_t newRobot)
{
    beginResetModel();
    robot = newRobot;
    Rebuild();
    shown = CountUpTo(tick);
    endResetModel();
}

int TraceModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown; }

const TimelineLine& TraceModel::LineAt(int row) const { return (*lines)[chosen[static_cast<std::size_t>(row)]]; }

QVariant TraceModel::data(const QModelIndex& index, int role) const
{
    // chosen also holds lines later than the tick, so the limit is shown and not its size.
    if (!index.isValid() || index.row() >= shown) {
        return {};
    }
    const TimelineLine& line = LineAt(index.row());
    if (role == Qt::DisplayRole) {
        return QStringLiteral("%1  R%2  %3")
            .arg(line.tick, 6)
            .arg(line.robot)
            .arg(QString::fromUtf8(line.text.data(), static_cast<qsizetype>(line.text.size())));
    }
    if (role == Qt::UserRole) {
        return QVariant::fromValue<qlonglong>(line.tick);
    }
    return {};
}

}  // namespace wyrmeld
