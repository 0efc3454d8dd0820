/*
 * Shows one robot's machine state beside its source or listing, and moves the battle timeline by
 * single steps or runs. A command that moves the timeline sets stopText and emits Moved; the panes
 * take up the new state when Refresh runs. SetBattle and ChooseRobot call ShowSource before
 * Refresh, because Refresh marks lines in the text that ShowSource wrote. Robot numbers run from 1
 * to 4, while the arrays per seat are indexed with one less. The timeline is held as a plain
 * pointer, so it must stay alive until SetBattle replaces it.
 */
#include "viewer/debugger_panel.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTextBlock>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "machine/disassembler.h"
#include "robot/tank.h"

namespace wyrmeld {
namespace {

// Instructions listed before and after the current one.
constexpr std::size_t kListingContext = 12;

const QColor kCurrentLine(255, 236, 140);
const QColor kBreakpointLine(255, 190, 190);

QString Number(double value) { return QString::number(value, 'g', 17); }

// The length is passed because a string_view need not end in a null character.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Without wrapping each line of text stays one row on screen, and the fixed font keeps the padded
// numbers and offsets in columns.
QPlainTextEdit* MakeTextPane(QWidget* parent, const QString& name)
{
    auto* pane = new QPlainTextEdit(parent);
    pane->setObjectName(name);
    pane->setReadOnly(true);
    pane->setLineWrapMode(QPlainTextEdit::NoWrap);
    pane->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return pane;
}

}  // namespace

DebuggerPanel::DebuggerPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("debugger"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    robotChooser = new QComboBox(bar);
    // The entries are added in order, so the chooser's index is the robot number less one;
    // ChooseRobot and the connection below rely on that.
    for (int number = 1; number <= 4; ++number) {
        robotChooser->addItem(QStringLiteral("Robot %1").arg(number), number);
    }
    bar->addWidget(robotChooser);
    stepEventAction = bar->addAction(QStringLiteral("Step event"), this, &DebuggerPanel::StepEvent);
    stepEventAction->setShortcut(Qt::Key_F10);
    stepEventAction->setToolTip(QStringLiteral("Run the rest of this event (F10)"));
    stepMachineAction = bar->addAction(QStringLiteral("Step instruction"), this, &DebuggerPanel::StepMachine);
    stepMachineAction->setShortcut(Qt::Key_F11);
    stepMachineAction->setToolTip(QStringLiteral("One machine step of this robot (F11)"));
    runToBreakpointAction = bar->addAction(QStringLiteral("Run to breakpoint"), this, &DebuggerPanel::RunToBreakpoint);
    runToBreakpointAction->setShortcut(Qt::Key_F5);
    runUntilChangeAction = bar->addAction(QStringLiteral("Run until changed"), this, &DebuggerPanel::RunUntilChange);
    runUntilChangeAction->setToolTip(QStringLiteral("Run until the selected variable changes"));
    stepBackAction = bar->addAction(QStringLiteral("Step back"), this, &DebuggerPanel::StepBack);
    stepBackAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F11));
    // The keys work wherever the focus is in the window, not only in the tool bar.
    for (QAction* action : bar->actions()) {
        action->setShortcutContext(Qt::WindowShortcut);
    }
    layout->addWidget(bar);
    stopLabel = new QLabel(this);
    stopLabel->setObjectName(QStringLiteral("stop"));
    layout->addWidget(stopLabel);

    auto* panes = new QSplitter(Qt::Horizontal, this);
    sourceView = MakeTextPane(panes, QStringLiteral("source"));
    // A text pane receives its mouse events through its viewport, so the filter has to sit there
    // rather than on the pane.
    sourceView->viewport()->installEventFilter(this);
    sourceView->setToolTip(QStringLiteral("Double-click a line to set or clear a breakpoint"));
    listingView = MakeTextPane(panes, QStringLiteral("listing"));
    auto* right = new QSplitter(Qt::Vertical, panes);
    variableView = new QTreeWidget(right);
    variableView->setObjectName(QStringLiteral("variables"));
    variableView->setHeaderLabels({QStringLiteral("Variable"), QStringLiteral("Number"), QStringLiteral("Value")});
    variableView->setRootIsDecorated(false);
    variableView->setUniformRowHeights(true);
    variableView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    machineView = MakeTextPane(right, QStringLiteral("machine"));
    panes->setStretchFactor(0, 3);
    panes->setStretchFactor(1, 3);
    panes->setStretchFactor(2, 3);
    layout->addWidget(panes, 1);
    // Room for a dozen lines of source.
    panes->setMinimumHeight(sourceView->fontMetrics().lineSpacing() * 14);

    // Connected after the entries are added, since the first one already changes the index and
    // ChooseRobot needs all the panes to exist.
    connect(robotChooser, &QComboBox::currentIndexChanged, this,
            [this](int index) { ChooseRobot(static_cast<std::int32_t>(index + 1)); });
    // Clearing the tree reports a null item. Ignoring it keeps the watched variable through the
    // rebuild in Refresh.
    connect(variableView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr) {
            WatchVariable(item->data(1, Qt::UserRole).toInt());
        }
    });
    // Starts without a battle, which disables the commands and empties the panes.
    SetBattle(nullptr, {});
}

// Breakpoints and the watched variable refer to the old programs, so they are dropped; the chosen
// robot stays.
void DebuggerPanel::SetBattle(BattleTimeline* newTimeline, std::array<ProgramSource, 4> newSources)
{
    timeline = newTimeline;
    sources = std::move(newSources);
    for (auto& lines : breakpoints) {
        lines.clear();
    }
    watched.reset();
    stopText.clear();
    for (QAction* action :
         {stepEventAction, stepMachineAction, runToBreakpointAction, runUntilChangeAction, stepBackAction}) {
        action->setEnabled(timeline != nullptr);
    }
    ShowSource();
    Refresh();
}

// Null without a battle or for an empty seat. A seat whose program has no source still gives a
// result, so callers test map and sourceLines themselves.
const ProgramSource* DebuggerPanel::Source() const
{
    if (timeline == nullptr || !timeline->Battle().seats[static_cast<std::size_t>(robot - 1)]) {
        return nullptr;
    }
    return &sources[static_cast<std::size_t>(robot - 1)];
}

void DebuggerPanel::ChooseRobot(std::int32_t number)
{
    robot = std::clamp(number, 1, 4);
    // Changing the index fires the chooser's signal, which calls this method again with the same
    // number. By then the index matches, so the nested call does not set it again and the
    // recursion ends.
    if (robotChooser->currentIndex() != robot - 1) {
        robotChooser->setCurrentIndex(robot - 1);
    }
    watched.reset();
    ShowSource();
    Refresh();
}

void DebuggerPanel::ShowSource()
{
    // Lines count from 1, so 0 stands for no line.
    markedLine = 0;
    const ProgramSource* source = Source();
    QString text;
    if (source == nullptr) {
        text = timeline == nullptr ? QString() : QStringLiteral("(an empty seat)");
    } else if (source->map && !source->sourceLines.empty()) {
        // One text block per source line: block n holds line n + 1. MarkSource and eventFilter
        // convert between the two on that basis.
        for (std::size_t line = 0; line < source->sourceLines.size(); ++line) {
            text += QStringLiteral("%1  %2\n").arg(line + 1, 4).arg(Text(source->sourceLines[line]));
        }
        // Drops the last line break, which would show as an extra empty line.
        text.chop(1);
    } else {
        // Without a source the listing is the program: all of it, with the
        // variables as the map or their numbers name them.
        text = QStringLiteral("(%1)\n").arg(Text(source->note.empty() ? "no source" : source->note));
        // The note takes block 0, so instruction i is in block i + 1, the offset that MarkSource
        // adds.
        for (const ListedInstruction& entry : source->listing) {
            QString line = Text(entry.text);
            if (entry.variable) {
                line += QStringLiteral("    ; %1").arg(Text(source->VariableName(*entry.variable)));
            }
            text += line + QLatin1Char('\n');
        }
        text.chop(1);
    }
    sourceView->setPlainText(text);
}

// Expects a line counted from 1, or 0 for none. With a source it marks the breakpoints and that
// line; without one it ignores line and finds the row of the listing from the robot's counter.
void DebuggerPanel::MarkSource(std::int32_t line)
{
    const ProgramSource* source = Source();
    QList<QTextEdit::ExtraSelection> marks;
    auto mark = [&](int block, const QColor& colour) {
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(colour);
        // With this property a cursor that selects nothing is enough to colour the whole row.
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = QTextCursor(sourceView->document()->findBlockByNumber(block));
        marks.append(selection);
    };
    const bool withSource = source != nullptr && source->map && !source->sourceLines.empty();
    if (withSource) {
        for (std::int32_t breakpoint : breakpoints[static_cast<std::size_t>(robot - 1)]) {
            mark(breakpoint - 1, kBreakpointLine);
        }
    }
    // Stays -1 when there is nothing to mark, for example when the counter belongs to no source
    // line; the view then does not scroll.
    int current = -1;
    if (withSource && line > 0) {
        current = line - 1;
    } else if (!withSource && source != nullptr && timeline != nullptr) {
        if (const Tank* tank = timeline->GetWorld().FindRobot(robot)) {
            current =
                1 + static_cast<int>(source->InstructionAt(static_cast<std::size_t>(tank->Control().Counter().value)));
        }
    }
    if (current >= 0) {
        mark(current, kCurrentLine);
        QTextCursor cursor(sourceView->document()->findBlockByNumber(current));
        sourceView->setTextCursor(cursor);
        sourceView->centerCursor();
    }
    // This replaces the earlier marks altogether, so each call has to gather the breakpoints again
    // along with the current line.
    sourceView->setExtraSelections(marks);
}

void DebuggerPanel::Refresh()
{
    const ProgramSource* source = Source();
    const Tank* tank = timeline != nullptr ? timeline->GetWorld().FindRobot(robot) : nullptr;
    variableView->clear();
    // An empty seat leaves the machine pane blank, while a robot that is no longer in the world
    // gets a message. Both return here, because everything below reads the tank and its source.
    if (source == nullptr || tank == nullptr) {
        listingView->clear();
        machineView->setPlainText(source == nullptr ? QString()
                                                    : QStringLiteral("Robot %1 has left the battle.").arg(robot));
        markedLine = 0;
        MarkSource(0);
        stopLabel->setText(stopText);
        return;
    }
    const ControlParts& machine = tank->Control();
    const auto counter = static_cast<std::size_t>(machine.Counter().value);
    // Kept in a member because ToggleBreakpoint marks the same line again and Say names it.
    markedLine = source->LineAt(counter);
    MarkSource(markedLine);

    QString listing;
    int currentRow = -1;
    if (!source->listing.empty()) {
        // Shows up to 12 instructions on each side. At index 40 of a long listing, first is 28 and
        // last 53, which makes 25 rows with the current one in row 12; at index 3, first is 0 and
        // the current row is 3.
        const std::size_t at = source->InstructionAt(counter);
        const std::size_t first = at > kListingContext ? at - kListingContext : 0;
        const std::size_t last = std::min(source->listing.size(), at + kListingContext + 1);
        currentRow = static_cast<int>(at - first);
        // The listing pads its offsets for the largest program; the window's
        // last line has the widest offset shown, so its padding can go from all.
        const std::string& widest = source->listing[last - 1].text;
        // For a text of blanks only the search gives npos, which the minimum cuts to the text's
        // length.
        const std::size_t padding = std::min<std::size_t>(widest.find_first_not_of(' '), widest.size());
        for (std::size_t i = first; i < last; ++i) {
            const ListedInstruction& entry = source->listing[i];
            // The cut is limited to each entry's own length, since substr throws when it starts
            // beyond the end.
            QString line = (i == at ? QStringLiteral("=> ") : QStringLiteral("   ")) +
                           Text(std::string_view(entry.text).substr(std::min(padding, entry.text.size())));
            if (entry.variable) {
                line += QStringLiteral("  ; %1").arg(Text(source->VariableName(*entry.variable)));
            }
            if (const std::int32_t sourceLine = source->LineAt(entry.offset); sourceLine > 0) {
                line += QStringLiteral("  [line %1]").arg(sourceLine);
            }
            listing += line + QLatin1Char('\n');
        }
    }
    listingView->setPlainText(listing);
    if (currentRow >= 0) {
        listingView->setTextCursor(QTextCursor(listingView->document()->findBlockByNumber(currentRow)));
        listingView->centerCursor();
    }

    machine.Variables().ForEach([&](std::int32_t number, double value) {
        auto* item = new QTreeWidgetItem(variableView);
        item->setText(0, Text(source->VariableName(number)));
        item->setText(1, QString::number(number));
        // Must be set before the item becomes current below: that fires currentItemChanged, whose
        // handler reads the number from here.
        item->setData(1, Qt::UserRole, number);
        item->setText(2, Number(value));
        // Selects the watched variable again after the rebuild. An unset watched equals no number,
        // so nothing is selected then.
        if (number == watched) {
            variableView->setCurrentItem(item);
        }
    });

    QString text;
    text += QStringLiteral("tick %1, round %2, steps into the event %3\n")
                .arg(timeline->Tick())
                .arg(timeline->Round())
                .arg(timeline->StepsIntoEvent());
    text += QStringLiteral("counter %1 (%2 to %3)\naccumulator %4\n")
                .arg(machine.Counter().value)
                .arg(machine.Counter().lower)
                .arg(machine.Counter().upper)
                .arg(Number(machine.Accumulator()));
    text += QStringLiteral("call frames: %1\n").arg(machine.Depth());
    const std::span<const ControlParts::Frame> frames = machine.Stack();
    // The test comes before the decrement, so the unsigned index stops at 0 without wrapping.
    // Three frames are printed as #2, #1, #0.
    for (std::size_t i = frames.size(); i-- > 0;) {
        const std::string_view op = NameOfOperator(frames[i].op);
        text += QStringLiteral("  #%1 value %2, kind %3, operator %4\n")
                    .arg(i)
                    .arg(Number(frames[i].value))
                    .arg(frames[i].kind)
                    .arg(op.empty() ? QString::number(frames[i].op) : Text(op));
    }
    auto scanList = [&](const char* title, const CursorList<std::string>& entries) {
        QStringList names;
        // An entry whose value equals its name is printed once, any other as name=value.
        entries.ForEach([&](std::string_view name, const std::string& value) {
            names << (name == value ? Text(name) : Text(name) + QLatin1Char('=') + Text(value));
        });
        // Both texts go into one arg call, which replaces the markers in a single pass; a "%2"
        // inside a scanned name is therefore left as it is.
        text += QStringLiteral("%1: %2\n")
                    .arg(QLatin1String(title),
                         names.isEmpty() ? QStringLiteral("(empty)") : names.join(QStringLiteral(", ")));
    };
    scanList("robots scanned", machine.RobotEntries());
    scanList("shells scanned", machine.ShellEntries());
    // A record with code 0 counts as no request yet, just like a missing record.
    if (const RequestRecord* request = timeline->GetWorld().LastRequest(robot);
        request != nullptr && request->code != 0) {
        const std::string_view name = NameOfRequest(request->code);
        text += QStringLiteral("last request: %1 %2, argument %3")
                    .arg(request->code)
                    .arg(name.empty() ? QString() : QStringLiteral("(%1)").arg(Text(name)))
                    .arg(Number(request->argument));
        if (request->line != 0) {
            text += QStringLiteral(", line %1").arg(request->line);
        }
        if (!request->Name().empty()) {
            text += QStringLiteral(", entry %1").arg(Text(request->Name()));
        }
        text += request->answered ? QStringLiteral("\n  answer %1\n").arg(Number(request->answer))
                                  : QStringLiteral("\n  (no answer)\n");
    } else {
        text += QStringLiteral("last request: none yet\n");
    }
    machineView->setPlainText(text);
    stopLabel->setText(stopText);
}

// Clears the breakpoint on line if there is one, and otherwise sets one.
void DebuggerPanel::ToggleBreakpoint(std::int32_t line)
{
    std::set<std::int32_t>& lines = breakpoints[static_cast<std::size_t>(robot - 1)];
    const ProgramSource* source = Source();
    // Without a map the rows show instructions rather than source lines, so there is no line to
    // stop at.
    if (source == nullptr || !source->map) {
        return;
    }
    if (!lines.erase(line)) {
        // A line that wrote no instruction can never be reached: the breakpoint
        // goes to the next line that did.
        const std::int32_t lineCount = static_cast<std::int32_t>(source->sourceLines.size());
        // The search begins with the line itself and ends with the last source line. If no line in
        // between has an instruction, no breakpoint is set.
        for (std::int32_t candidate = line; candidate <= std::max(lineCount, line); ++candidate) {
            if (!source->map->AddressesOfLine(candidate).empty()) {
                lines.insert(candidate);
                break;
            }
        }
    }
    MarkSource(markedLine);
}

const std::set<std::int32_t>& DebuggerPanel::Breakpoints() const
{
    return breakpoints[static_cast<std::size_t>(robot - 1)];
}

// Only fills stopText; the label shows it at the next Refresh. The breakpoint message reads
// markedLine, so the caller has to bring that up to date first.
void DebuggerPanel::Say(RunStop stop)
{
    switch (stop) {
    case RunStop::Stepped:
        stopText = QStringLiteral("Robot %1 took one step.").arg(robot);
        break;
    case RunStop::Breakpoint:
        stopText = QStringLiteral("Robot %1 stopped at the breakpoint on line %2.").arg(robot).arg(markedLine);
        break;
    case RunStop::VariableChanged:
        stopText = QStringLiteral("Robot %1: the variable changed.").arg(robot);
        break;
    case RunStop::RobotGone:
        stopText = QStringLiteral("Robot %1 is not in the battle.").arg(robot);
        break;
    case RunStop::BattleOver:
        stopText = QStringLiteral("The battle is over.");
        break;
    }
}

void DebuggerPanel::StepEvent()
{
    if (timeline == nullptr) {
        return;
    }
    // The tick is read after the event has run, so the message gives the timeline's new position.
    stopText = timeline->StepEvent() ? QStringLiteral("Event %1 ran.").arg(timeline->Tick())
                                     : QStringLiteral("The battle is over.");
    emit Moved();
}

void DebuggerPanel::StepMachine()
{
    if (timeline == nullptr) {
        return;
    }
    Say(timeline->StepRobot(robot));
    emit Moved();
}

void DebuggerPanel::RunToBreakpoint()
{
    const ProgramSource* source = Source();
    if (timeline == nullptr || source == nullptr || !source->map) {
        return;
    }
    // One source line can stand for several addresses, and the run may stop at any of them.
    std::vector<std::size_t> addresses;
    for (std::int32_t line : Breakpoints()) {
        const std::vector<std::size_t> ofLine = source->map->AddressesOfLine(line);
        addresses.insert(addresses.end(), ofLine.begin(), ofLine.end());
    }
    if (addresses.empty()) {
        stopText = QStringLiteral("No breakpoint is set: double-click a source line.");
        // Nothing has moved, so Moved is not emitted and the label is set directly; otherwise the
        // hint would not appear until some later Refresh.
        stopLabel->setText(stopText);
        return;
    }
    const RunStop stop = timeline->RunToAddress(robot, addresses);
    if (const Tank* tank = timeline->GetWorld().FindRobot(robot)) {
        // Refresh has not run since the stop, so markedLine still holds the line from before the
        // run. If the robot is gone it stays unchanged, and the message for that case does not use
        // it.
        markedLine = source->LineAt(static_cast<std::size_t>(tank->Control().Counter().value));
    }
    Say(stop);
    emit Moved();
}

void DebuggerPanel::RunUntilChange()
{
    if (timeline == nullptr) {
        return;
    }
    // As with a missing breakpoint, the hint goes straight to the label because the timeline stays
    // where it is.
    if (!watched) {
        stopText = QStringLiteral("Select a variable to watch first.");
        stopLabel->setText(stopText);
        return;
    }
    Say(timeline->RunUntilVariableChanges(robot, *watched));
    emit Moved();
}

void DebuggerPanel::StepBack()
{
    if (timeline == nullptr) {
        return;
    }
    // Moved is emitted even at the start, which gives its receiver the chance to bring the new
    // message on screen.
    stopText = timeline->StepBack() ? QStringLiteral("Went one step back.") : QStringLiteral("This is the start.");
    emit Moved();
}

bool DebuggerPanel::eventFilter(QObject* watchedObject, QEvent* event)
{
    if (watchedObject == sourceView->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* click = static_cast<QMouseEvent*>(event);
        // The click's position is relative to the viewport, which is what cursorForPosition
        // expects.
        const QTextCursor cursor = sourceView->cursorForPosition(click->position().toPoint());
        // Blocks count from 0 and lines from 1. When the pane shows a listing instead of a source,
        // ToggleBreakpoint turns the call away.
        ToggleBreakpoint(cursor.blockNumber() + 1);
        // Ends the event here, so the pane does not also select the word under the pointer.
        return true;
    }
    return QWidget::eventFilter(watchedObject, event);
}

// Can be ahead of the label, which takes this text over in Refresh.
QString DebuggerPanel::StopText() const { return stopText; }
QString DebuggerPanel::SourceText() const { return sourceView->toPlainText(); }
QString DebuggerPanel::ListingText() const { return listingView->toPlainText(); }
QString DebuggerPanel::MachineText() const { return machineView->toPlainText(); }

// Reads the rows back from the tree as displayed, without the number column, so they show the
// state of the last Refresh.
QStringList DebuggerPanel::VariableRows() const
{
    QStringList rows;
    for (int i = 0; i < variableView->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = variableView->topLevelItem(i);
        rows << item->text(0) + QStringLiteral(" = ") + item->text(2);
    }
    return rows;
}

}  // namespace wyrmeld
