#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "replay/battle_timeline.h"
#include "replay/program_source.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTreeWidget;
class QAction;

namespace wyrmeld {

// The debugger of one chosen robot: its source with the line of the current
// instruction marked (the listing and variable numbers without a source map),
// the listing around the program counter, the accumulator, every variable by
// name, the call frames, the scan lists and the last request with its answer;
// and the steps: one event, one machine step of the robot, to a breakpoint,
// until a variable changes, and back. All of it moves the timeline, which
// rebuilds any moment the same way.
class DebuggerPanel final : public QWidget {
    Q_OBJECT

public:
    explicit DebuggerPanel(QWidget* parent = nullptr);

    // A new battle (nullptr: none), with what there is to show of each seat's
    // program.
    void SetBattle(BattleTimeline* timeline, std::array<ProgramSource, 4> sources);
    // Shows the moment of the timeline.
    void Refresh();

    // The robot shown, 1 to 4.
    void ChooseRobot(std::int32_t number);
    std::int32_t Robot() const { return robot; }
    // Breakpoints on source lines of the chosen robot.
    void ToggleBreakpoint(std::int32_t line);
    const std::set<std::int32_t>& Breakpoints() const;
    // The variable "until it changes" watches.
    void WatchVariable(std::int32_t number) { watched = number; }

    void StepEvent();
    void StepMachine();
    void RunToBreakpoint();
    void RunUntilChange();
    void StepBack();

    // What the last run said (why it stopped), and the panes' texts, for tests
    // and the status bar.
    QString StopText() const;
    QString SourceText() const;
    QString ListingText() const;
    QString MachineText() const;
    // The source line marked as current (0: none).
    std::int32_t MarkedLine() const { return markedLine; }
    // Variables as shown: "name = value" per row.
    QStringList VariableRows() const;

    QAction* StepEventAction() const { return stepEventAction; }
    QAction* StepMachineAction() const { return stepMachineAction; }
    QAction* RunToBreakpointAction() const { return runToBreakpointAction; }
    QAction* RunUntilChangeAction() const { return runUntilChangeAction; }
    QAction* StepBackAction() const { return stepBackAction; }

signals:
    // The timeline moved: everything that shows the moment shows it again.
    void Moved();

protected:
    bool eventFilter(QObject* watchedObject, QEvent* event) override;

private:
    const ProgramSource* Source() const;
    void ShowSource();
    void MarkSource(std::int32_t line);
    void Say(RunStop stop);

    BattleTimeline* timeline = nullptr;
    std::array<ProgramSource, 4> sources;
    std::array<std::set<std::int32_t>, 4> breakpoints;
    std::int32_t robot = 1;
    std::optional<std::int32_t> watched;
    std::int32_t markedLine = 0;
    QString stopText;

    QComboBox* robotChooser = nullptr;
    QPlainTextEdit* sourceView = nullptr;
    QPlainTextEdit* listingView = nullptr;
    QTreeWidget* variableView = nullptr;
    QPlainTextEdit* machineView = nullptr;
    QLabel* stopLabel = nullptr;
    QAction* stepEventAction = nullptr;
    QAction* stepMachineAction = nullptr;
    QAction* runToBreakpointAction = nullptr;
    QAction* runUntilChangeAction = nullptr;
    QAction* stepBackAction = nullptr;
};

}  // namespace wyrmeld
