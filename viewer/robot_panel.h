#pragma once

#include <QGroupBox>

#include <array>
#include <cstdint>

class QLabel;
class QProgressBar;

namespace wyrmeld {

class World;
struct RobotFate;

// One robot's state at the moment shown: the four gauges with their numbers,
// position, heading, speed, damage dealt and taken, shots fired and hits.
class RobotPanel final : public QGroupBox {
public:
    RobotPanel(std::int32_t number, QWidget* parent = nullptr);

    // An empty seat shows nothing; name is the program's file.
    void SetSeat(bool present, const QString& name);
    void Refresh(World& world, const RobotFate* fate);

    // The texts shown, for tests.
    QString GaugeText(int gauge) const;
    QString StateText() const;

private:
    std::int32_t number;
    bool present = false;
    std::array<QProgressBar*, 4> gauges{};
    QLabel* state = nullptr;
};

}  // namespace wyrmeld
