#pragma once

#include <QAbstractListModel>

#include <cstdint>
#include <vector>

#include "replay/battle_timeline.h"

namespace wyrmeld {

// The battle's trace lines up to the moment shown, each with its tick and
// robot, optionally of one robot only. The lines are the timeline's: the
// model only chooses how many of them to show.
class TraceModel final : public QAbstractListModel {
public:
    explicit TraceModel(QObject* parent = nullptr);

    // The lines of a new battle (nullptr: none); the timeline outlives its use here.
    void SetLines(const std::vector<TimelineLine>* lines);
    // Shows the lines up to and including the tick.
    void SetTick(std::int64_t tick);
    // Only the lines of the robot; 0 for all.
    void SetRobotFilter(std::int32_t robot);
    std::int32_t RobotFilter() const { return robot; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The line of a row.
    const TimelineLine& LineAt(int row) const;

private:
    void Rebuild();
    int CountUpTo(std::int64_t upTo) const;

    const std::vector<TimelineLine>* lines = nullptr;
    // The lines that pass the filter, in battle order.
    std::vector<std::uint32_t> chosen;
    std::int64_t tick = 0;
    std::int32_t robot = 0;
    int shown = 0;
};

}  // namespace wyrmeld
