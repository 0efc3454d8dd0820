/*
 * Shows one robot of the battle as a titled box of gauges with a block of text beneath. The
 * constructor builds the bars and the label once, SetSeat names the seat and clears them, and
 * Refresh fills them from the world at the moment shown. Refresh does nothing until SetSeat has
 * marked the seat as present, so SetSeat has to come first. GaugeText and StateText read back what
 * the widgets hold.
 */
#include "viewer/robot_panel.h"

#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "replay/battle_timeline.h"
#include "resources/icons.h"
#include "robot/tank.h"
#include "world/battle_driver.h"
#include "world/world.h"

namespace wyrmeld {
namespace {

// Tavrin's gauge colours: damage, battery, shield, cannon.
constexpr const char* kGaugeColours[4] = {"#ff0000", "#0000ff", "#00ff00", "#00ff00"};
// Same order as kGaugeColours and as rows in Refresh: a gauge's index links the three.
constexpr const char* kGaugeNames[4] = {"Damage", "Battery", "Shield", "Cannon"};

}  // namespace

RobotPanel::RobotPanel(std::int32_t robotNumber, QWidget* parent) : QGroupBox(parent), number(robotNumber)
{
    setObjectName(QStringLiteral("robot%1").arg(number));
    auto* layout = new QFormLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setVerticalSpacing(2);
    for (std::size_t gauge = 0; gauge < gauges.size(); ++gauge) {
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 100);
        bar->setFormat(QStringLiteral("%v"));
        bar->setTextVisible(true);
        bar->setMaximumHeight(14);
        bar->setStyleSheet(QStringLiteral("QProgressBar { background: black; color: white; border: 1px solid gray; "
                                          "text-align: center; } QProgressBar::chunk { background: %1; }")
                               .arg(QLatin1String(kGaugeColours[gauge])));
        gauges[gauge] = bar;
        layout->addRow(QString::fromLatin1(kGaugeNames[gauge]), bar);
    }
    state = new QLabel(this);
    state->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addRow(state);
    // Starts as an empty seat. This comes last because SetSeat writes to the bars and to state,
    // which must exist by then.
    SetSeat(false, QString());
}

void RobotPanel::SetSeat(bool isPresent, const QString& name)
{
    present = isPresent;
    const QColor colour = RobotIconColour(number);
    // The name is filled in last, so a file name that itself contains %1 is not taken for a place
    // marker.
    setTitle(present ? QStringLiteral("Robot %1: %2").arg(number).arg(name)
                     : QStringLiteral("Robot %1: empty").arg(number));
    setStyleSheet(
        QStringLiteral("QGroupBox { font-weight: bold; } QGroupBox::title { color: %1; }").arg(colour.name()));
    setEnabled(present);
    for (QProgressBar* bar : gauges) {
        bar->setValue(0);
    }
    state->clear();
}

void RobotPanel::Refresh(World& world, const RobotFate* fate)
{
    if (!present) {
        return;
    }
    const Tank* robot = world.FindRobot(number);
    const GaugeValues values = GaugesOf(robot);
    const int rows[4] = {values.damage, values.battery, values.shield, values.cannon};
    for (std::size_t gauge = 0; gauge < gauges.size(); ++gauge) {
        // QProgressBar ignores a value outside its range and would keep the old one, so a gauge of
        // 110 is brought down to 100 here.
        gauges[gauge]->setValue(std::clamp(rows[gauge], 0, 100));
    }
    // Tallies are indexed from 0, so robot 1 has entry 0. They are read whether or not the robot
    // is still found.
    const ShotTally& tally = world.tallies[static_cast<std::size_t>(number - 1)];
    QString where;
    std::int32_t damageTaken = 0;
    if (robot != nullptr) {
        damageTaken = robot->Damage();
        where = QStringLiteral("at (%1, %2), heading %3, speed %4")
                    .arg(robot->X(), 0, 'f', 1)
                    .arg(robot->Y(), 0, 'f', 1)
                    .arg(robot->Direction())
                    .arg(robot->Speed());
    } else {
        // A robot no longer found has its damage in its entry of destroyed; without an entry the
        // figure stays 0.
        for (const DestroyedRobot& gone : world.destroyed) {
            if (gone.number == number) {
                damageTaken = gone.damage;
            }
        }
        where = fate != nullptr && fate->destroyedAt ? QStringLiteral("destroyed at tick %1").arg(*fate->destroyedAt)
                                                     : QStringLiteral("destroyed");
    }
    state->setText(QStringLiteral("%1\ndamage dealt %2, taken %3\nshots %4, hits %5")
                       .arg(where)
                       .arg(tally.damageDealt)
                       .arg(damageTaken)
                       .arg(tally.shots)
                       .arg(tally.hits));
}

QString RobotPanel::GaugeText(int gauge) const
{
    return QString::number(gauges[static_cast<std::size_t>(gauge)]->value());
}

QString RobotPanel::StateText() const { return state->text(); }

}  // namespace wyrmeld
