/*
 * Builds the main window and plays one battle in it. Opened files become a LoadedBattle, from
 * which OpenLoaded prepares a BattleTimeline that replaces the old one only when that succeeds.
 * The slider, the step actions, the play timer and the debugger panel all move this one shared
 * timeline, and Refresh then copies its moment into the arena, robot panels, trace, labels and
 * debugger. Where setting a widget from code could start another move, its signals are blocked.
 * Actions have to exist before the menus that hold them, and both before the first Refresh.
 */
#include "viewer/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <QFontDatabase>

#include "cli/data_files.h"
#include "compiler/compiler.h"
#include "files/safe_write.h"
#include "replay/battle_gif.h"
#include "replay/program_source.h"
#include "resources/icons.h"
#include "viewer/arena_view.h"
#include "viewer/debugger_panel.h"
#include "viewer/robot_panel.h"
#include "viewer/trace_model.h"

namespace wyrmeld {
namespace {

// An entry is a whole line-up opened together, so this counts openings and not single files.
constexpr int kMostRecentFiles = 8;
const QString kRecentKey = QStringLiteral("recentFiles");

// Tavrin's battle timer runs every 100 ms; the faster speeds run more events
// per beat of a shorter timer.
struct Pace {
    int milliseconds;
    int events;  // 0: as many as fit in the beat
};
// Indexed by Speed cast to int, so the rows must keep the order of that enum, of the names in
// BuildActions and of the rows in the speed box. One event per 100 ms is 10 a second, one per 25
// ms is 40 and four per 25 ms is 160: 1x, 4x and 16x.
constexpr Pace kPaces[4] = {{100, 1}, {25, 1}, {25, 4}, {16, 0}};
// Shorter than the 16 ms beat of the fastest pace, so about 4 ms of a beat are left for painting
// and input.
constexpr qint64 kFastestBudgetMilliseconds = 12;

// Drops the folders, for the title and the recent menu; a "-" for an empty seat stays "-".
QString FileList(const QStringList& files)
{
    QStringList names;
    for (const QString& file : files) {
        names << QFileInfo(file).fileName();
    }
    return names.join(QStringLiteral(", "));
}

// Paths leave Qt as 8-bit text in the system's encoding; reasons that come back are decoded the
// same way with fromLocal8Bit.
std::string Local(const QString& text) { return text.toLocal8Bit().toStdString(); }

}  // namespace

// The order matters: BuildWindow puts the actions into menus, SetSpeed checks a speed action and
// asks the timer whether it runs, UpdateRecentMenu fills a menu made by BuildWindow, and Refresh
// writes to the tick label.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("viewer"));
    setWindowTitle(QStringLiteral("Wyrmeld Viewer"));
    setWindowIcon(QIcon(QPixmap::fromImage(DrawViewerIcon(32))));
    playTimer = new QTimer(this);
    // Qt's default coarse timer may be off by about 5 percent, which would make the pace uneven.
    playTimer->setTimerType(Qt::PreciseTimer);
    connect(playTimer, &QTimer::timeout, this, &MainWindow::PlayTick);
    BuildActions();
    BuildWindow();
    SetSpeed(Speed::Normal);
    UpdateRecentMenu();
    Refresh();
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildActions()
{
    const QStyle* look = style();
    openBattleAction =
        new QAction(look->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("&Open Battle..."), this);
    openBattleAction->setShortcut(QKeySequence::Open);
    openBattleAction->setToolTip(QStringLiteral("Open a battle file (.wyb)"));
    connect(openBattleAction, &QAction::triggered, this, &MainWindow::OpenBattleDialog);
    openRobotsAction =
        new QAction(look->standardIcon(QStyle::SP_FileDialogNewFolder), QStringLiteral("Open &Robots..."), this);
    openRobotsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    openRobotsAction->setToolTip(QStringLiteral("Fight up to four robots (.kvo or .dna)"));
    connect(openRobotsAction, &QAction::triggered, this, &MainWindow::OpenRobotsDialog);
    configurationAction = new QAction(QStringLiteral("Choose &Configuration..."), this);
    connect(configurationAction, &QAction::triggered, this, &MainWindow::ChooseConfigurationDialog);
    saveAction =
        new QAction(look->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("&Save Battle As..."), this);
    saveAction->setShortcut(QKeySequence::SaveAs);
    connect(saveAction, &QAction::triggered, this, &MainWindow::SaveBattleDialog);
    exportAction = new QAction(QStringLiteral("&Export GIF..."), this);
    exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    exportAction->setToolTip(QStringLiteral("Write the battle as an animated GIF, as wyrmeld render does"));
    connect(exportAction, &QAction::triggered, this, &MainWindow::ExportGifDialog);
    quitAction = new QAction(QStringLiteral("&Quit"), this);
    quitAction->setShortcut(QKeySequence::Quit);
    connect(quitAction, &QAction::triggered, this, &QWidget::close);

    playAction = new QAction(look->standardIcon(QStyle::SP_MediaPlay), QStringLiteral("&Play"), this);
    playAction->setShortcut(Qt::Key_Space);
    playAction->setCheckable(true);
    // toggled also fires when code changes the check mark, which is why SetPlaying blocks this
    // action's signals while it sets it.
    connect(playAction, &QAction::toggled, this, &MainWindow::SetPlaying);
    backAction = new QAction(look->standardIcon(QStyle::SP_MediaSeekBackward), QStringLiteral("Event &Back"), this);
    backAction->setShortcut(Qt::Key_Left);
    connect(backAction, &QAction::triggered, this, &MainWindow::StepBackward);
    forwardAction =
        new QAction(look->standardIcon(QStyle::SP_MediaSeekForward), QStringLiteral("Event &Forward"), this);
    forwardAction->setShortcut(Qt::Key_Right);
    connect(forwardAction, &QAction::triggered, this, &MainWindow::StepForward);
    startAction = new QAction(look->standardIcon(QStyle::SP_MediaSkipBackward), QStringLiteral("To the &Start"), this);
    startAction->setShortcut(Qt::Key_Home);
    connect(startAction, &QAction::triggered, this, [this] { SeekTo(0); });
    endAction = new QAction(look->standardIcon(QStyle::SP_MediaSkipForward), QStringLiteral("To the &End"), this);
    endAction->setShortcut(Qt::Key_End);
    // Refresh disables this action while there is no battle; the test keeps the lambda from using
    // a null timeline all the same.
    connect(endAction, &QAction::triggered, this, [this] { SeekTo(timeline ? timeline->Length() : 0); });

    // An action group is exclusive by default, so checking one speed unchecks the others.
    speedGroup = new QActionGroup(this);
    const char* names[4] = {"Speed 1x (Tavrin's pace)", "Speed 4x", "Speed 16x", "As Fast as Possible"};
    // The index is both the Speed value and the offset of the key: i = 2 gives Ctrl+3 and the
    // third row of kPaces.
    for (int i = 0; i < 4; ++i) {
        QAction* action = speedGroup->addAction(QString::fromLatin1(names[i]));
        action->setCheckable(true);
        action->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i)));
        // Connected to triggered and not toggled: SetSpeed checks the action itself, and
        // setChecked emits only toggled, so it does not call itself again.
        connect(action, &QAction::triggered, this, [this, i] { SetSpeed(static_cast<Speed>(i)); });
        speedActions[static_cast<std::size_t>(i)] = action;
    }
}

void MainWindow::BuildWindow()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(openBattleAction);
    file->addAction(openRobotsAction);
    recentMenu = file->addMenu(QStringLiteral("Open &Recent"));
    file->addAction(configurationAction);
    file->addSeparator();
    file->addAction(saveAction);
    file->addAction(exportAction);
    file->addSeparator();
    file->addAction(quitAction);
    QMenu* battle = menuBar()->addMenu(QStringLiteral("&Battle"));
    battle->addAction(playAction);
    battle->addAction(backAction);
    battle->addAction(forwardAction);
    battle->addAction(startAction);
    battle->addAction(endAction);
    battle->addSeparator();
    battle->addActions(speedGroup->actions());
    viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    QMenu* debug = menuBar()->addMenu(QStringLiteral("&Debug"));
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("&About Wyrmeld Viewer"), this, &MainWindow::About);

    QToolBar* tools = addToolBar(QStringLiteral("Transport"));
    tools->setObjectName(QStringLiteral("transport"));
    tools->addAction(openBattleAction);
    tools->addAction(openRobotsAction);
    tools->addSeparator();
    tools->addAction(startAction);
    tools->addAction(backAction);
    tools->addAction(playAction);
    tools->addAction(forwardAction);
    tools->addAction(endAction);
    auto* speedBox = new QComboBox(tools);
    speedBox->setObjectName(QStringLiteral("speed"));
    speedBox->addItems({QStringLiteral("1x"), QStringLiteral("4x"), QStringLiteral("16x"), QStringLiteral("Fastest")});
    speedBox->setToolTip(QStringLiteral("Speed (Ctrl+1 to Ctrl+4)"));
    // activated is emitted only when the user picks a row, so setting the index from code does not
    // come back here.
    connect(speedBox, &QComboBox::activated, this, [this](int index) { SetSpeed(static_cast<Speed>(index)); });
    connect(speedGroup, &QActionGroup::triggered, speedBox,
            [this, speedBox] { speedBox->setCurrentIndex(static_cast<int>(speed)); });
    tools->addWidget(speedBox);

    auto* centre = new QWidget(this);
    auto* layout = new QVBoxLayout(centre);
    layout->setContentsMargins(6, 6, 6, 6);
    arena = new ArenaView(centre);
    layout->addWidget(arena, 1);
    auto* transport = new QHBoxLayout;
    slider = new QSlider(Qt::Horizontal, centre);
    slider->setObjectName(QStringLiteral("seek"));
    slider->setToolTip(QStringLiteral("Seek anywhere in the battle"));
    connect(slider, &QSlider::valueChanged, this, [this](int value) {
        // Ignores the slider while there is no battle, and also when the timeline already stands
        // at that tick, which saves a needless seek.
        if (timeline && value != timeline->Tick()) {
            SeekTo(value);
        }
    });
    tickLabel = new QLabel(centre);
    tickLabel->setObjectName(QStringLiteral("tick"));
    // Reserves room for a long text up front, so the slider beside the label does not change its
    // width as the numbers grow.
    tickLabel->setMinimumWidth(
        tickLabel->fontMetrics().horizontalAdvance(QStringLiteral("tick 100000 of 100000, step 999")));
    transport->addWidget(slider, 1);
    transport->addWidget(tickLabel);
    layout->addLayout(transport);
    setCentralWidget(centre);

    auto* robots = new QWidget(this);
    auto* robotLayout = new QVBoxLayout(robots);
    robotLayout->setContentsMargins(4, 4, 4, 4);
    // Robots are numbered 1 to 4 but stored by seat 0 to 3, so robot 3 has the panel at index 2.
    // The same shift by one recurs wherever numbers and seats meet.
    for (int number = 1; number <= 4; ++number) {
        panels[static_cast<std::size_t>(number - 1)] = new RobotPanel(number, robots);
        robotLayout->addWidget(panels[static_cast<std::size_t>(number - 1)]);
    }
    outcomeLabel = new QLabel(robots);
    outcomeLabel->setObjectName(QStringLiteral("outcome"));
    outcomeLabel->setWordWrap(true);
    robotLayout->addWidget(outcomeLabel);
    robotLayout->addStretch(1);
    auto* robotDock = new QDockWidget(QStringLiteral("Robots"), this);
    robotDock->setObjectName(QStringLiteral("robotsDock"));
    robotDock->setWidget(robots);
    addDockWidget(Qt::RightDockWidgetArea, robotDock);

    auto* trace = new QWidget(this);
    auto* traceLayout = new QVBoxLayout(trace);
    traceLayout->setContentsMargins(4, 4, 4, 4);
    traceFilter = new QComboBox(trace);
    traceFilter->setObjectName(QStringLiteral("traceFilter"));
    // The item data carries the robot number for the filter, with 0 standing for all robots.
    traceFilter->addItem(QStringLiteral("All robots"), 0);
    for (int number = 1; number <= 4; ++number) {
        traceFilter->addItem(QStringLiteral("Robot %1").arg(number), number);
    }
    traceModel = new TraceModel(this);
    traceView = new QListView(trace);
    traceView->setObjectName(QStringLiteral("traceLines"));
    // Lets the view measure one row and use its height for the rest, which keeps a long trace
    // quick to lay out.
    traceView->setUniformItemSizes(true);
    traceView->setModel(traceModel);
    traceView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Connected after the rows are in: the first addItem moves the index from -1 to 0, at a time
    // when traceModel and traceView were not yet made.
    connect(traceFilter, &QComboBox::currentIndexChanged, this, [this](int index) {
        traceModel->SetRobotFilter(traceFilter->itemData(index).toInt());
        traceView->scrollToBottom();
    });
    traceLayout->addWidget(traceFilter);
    traceLayout->addWidget(traceView, 1);
    auto* traceDock = new QDockWidget(QStringLiteral("Trace"), this);
    traceDock->setObjectName(QStringLiteral("traceDock"));
    traceDock->setWidget(trace);
    addDockWidget(Qt::RightDockWidgetArea, traceDock);

    debugger = new DebuggerPanel(this);
    connect(debugger, &DebuggerPanel::Moved, this, [this] {
        // A step in the debugger stops play, or the next beat would carry the timeline on past the
        // moment just reached.
        SetPlaying(false);
        Refresh();
    });
    // The robots' column runs the whole height; the debugger sits under the arena.
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    auto* debugDock = new QDockWidget(QStringLiteral("Debugger"), this);
    debugDock->setObjectName(QStringLiteral("debuggerDock"));
    debugDock->setWidget(debugger);
    addDockWidget(Qt::BottomDockWidgetArea, debugDock);
    // Once the window has its size, the arena gets most of its height.
    QTimer::singleShot(0, this, [this, debugDock] { resizeDocks({debugDock}, {height() * 2 / 5}, Qt::Vertical); });
    // Refresh leaves out a hidden debugger while the battle plays, so the panel has to catch up
    // when it comes into view.
    connect(debugDock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible) {
            debugger->Refresh();
        }
    });

    viewMenu->addAction(robotDock->toggleViewAction());
    viewMenu->addAction(traceDock->toggleViewAction());
    viewMenu->addAction(debugDock->toggleViewAction());
    debug->addAction(debugger->StepEventAction());
    debug->addAction(debugger->StepMachineAction());
    debug->addAction(debugger->RunToBreakpointAction());
    debug->addAction(debugger->RunUntilChangeAction());
    debug->addAction(debugger->StepBackAction());
    statusBar()->showMessage(QStringLiteral("Open a battle file or up to four robots."));
    resize(1280, 960);
}

// Loads either one battle file or a line-up of robots and hands the result to OpenLoaded. On
// failure it shows the reason, returns false and leaves the battle already open in place.
bool MainWindow::OpenFiles(const QStringList& files)
{
    std::string reason;
    std::optional<LoadedBattle> loaded;
    // A battle file counts only when it is alone; two names, even if both end in .wyb, go to
    // LoadRobots as programs.
    if (files.size() == 1 && IsBattleFileName(Local(files.front()))) {
        loaded = LoadBattleFile(Local(files.front()), reason);
    } else {
        std::vector<std::string> programs;
        for (const QString& name : files) {
            programs.push_back(Local(name));
        }
        std::optional<std::string> given;
        // An empty configuration is passed on as no value and not as an empty path, so LoadRobots
        // can tell that none was chosen.
        if (!configuration.isEmpty()) {
            given = Local(configuration);
        }
        if (programs.empty()) {
            // loaded stays empty here, so an empty list ends in the same error path as a failed
            // load.
            reason = "no robot given";
        } else {
            loaded = LoadRobots(programs, given, reason);
        }
    }
    if (!loaded) {
        ShowError(QString::fromLocal8Bit(reason.c_str()));
        return false;
    }
    // OpenLoaded has already shown its own error, so nothing is reported a second time.
    if (!OpenLoaded(std::move(*loaded))) {
        return false;
    }
    // Reached only after success, so files that failed to open do not enter the recent list.
    AddRecent(files);
    setWindowTitle(QStringLiteral("%1 - Wyrmeld Viewer").arg(FileList(files)));
    return true;
}

// Prepares the new timeline beside the old one and swaps them only once nothing can fail any more.
// Until then the old battle stays whole, so an error can simply return false.
bool MainWindow::OpenLoaded(LoadedBattle loaded)
{
    auto next = std::make_unique<BattleTimeline>(loaded.battle);
    std::string reason;
    // Override cursors form a stack, so each set needs its restore; it is undone before the error
    // box can appear.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool prepared = next->Prepare(reason);
    QApplication::restoreOverrideCursor();
    if (!prepared) {
        ShowError(QString::fromLocal8Bit(reason.c_str()));
        return false;
    }
    // Stops the timer while the old timeline is still there, since SetPlaying ends with a Refresh
    // that reads it.
    SetPlaying(false);
    // Looked up once and shared by the four seats.
    const std::optional<std::string> dictionary = cli::FindDataFile(kDictionaryFileName, std::nullopt);
    std::array<ProgramSource, 4> sources;
    for (std::size_t seat = 0; seat < 4; ++seat) {
        const std::optional<BattleFile::Seat>& entry = next->Battle().seats[seat];
        // An empty seat keeps a default ProgramSource, so the array still lines up with the seat
        // numbers.
        if (entry) {
            sources[seat] =
                FindProgramSource(entry->name, entry->program, loaded.maps[seat], loaded.sources[seat], dictionary);
        }
    }
    // The debugger and the trace model hold pointers to the old timeline and its lines. Both must
    // let go before the assignment below destroys it.
    debugger->SetBattle(nullptr, {});
    traceModel->SetLines(nullptr);
    timeline = std::move(next);
    for (std::size_t seat = 0; seat < 4; ++seat) {
        const std::optional<BattleFile::Seat>& entry = timeline->Battle().seats[seat];
        panels[seat]->SetSeat(entry.has_value(),
                              entry ? QFileInfo(QString::fromLocal8Bit(entry->name.c_str())).fileName() : QString());
    }
    traceModel->SetLines(&timeline->Lines());
    {
        // Without the blocker, a change of value could run SeekTo and Refresh now, before the
        // debugger has been given the new battle.
        const QSignalBlocker blocker(slider);
        slider->setRange(0, static_cast<int>(timeline->Length()));
        slider->setValue(0);
    }
    timeline->SeekTo(0);
    // Only now, with the timeline in its final place and at tick 0, does the debugger get its
    // pointer; it must be given up again before the timeline is replaced.
    debugger->SetBattle(timeline.get(), std::move(sources));
    // Chooses the first occupied seat: with seat 1 empty and seats 2 and 3 filled, robot 2 is
    // shown.
    for (std::int32_t number = 1; number <= 4; ++number) {
        if (timeline->Battle().seats[static_cast<std::size_t>(number - 1)]) {
            debugger->ChooseRobot(number);
            break;
        }
    }
    // A successful load clears the last error, so it does not outlive the problem it told of.
    lastError.clear();
    statusBar()->showMessage(QStringLiteral("%1 events.").arg(timeline->Length()));
    Refresh();
    return true;
}

void MainWindow::SeekTo(std::int64_t tick)
{
    if (!timeline) {
        return;
    }
    timeline->SeekTo(tick);
    Refresh();
}

// Refreshes only if the timeline moved. The play timer is left alone, so a step taken while
// playing is followed by the next beat from the new place.
void MainWindow::StepForward()
{
    if (timeline && timeline->StepEvent()) {
        Refresh();
    }
}

void MainWindow::StepBackward()
{
    if (timeline && timeline->StepBack()) {
        Refresh();
    }
}

// The timer itself is the playing state; there is no separate flag that could disagree with it.
bool MainWindow::Playing() const { return playTimer->isActive(); }

// Starts or stops play and brings the button into line. Without a battle a request to play only
// stops the timer and unchecks the button again.
void MainWindow::SetPlaying(bool playing)
{
    if (playing && timeline && timeline->AtEnd()) {
        // Play at the end starts the battle again.
        timeline->SeekTo(0);
    }
    if (playing && timeline) {
        // On a timer that already runs, start begins the interval anew.
        playTimer->start(kPaces[static_cast<int>(speed)].milliseconds);
    } else {
        playTimer->stop();
    }
    // setChecked would emit toggled, which is connected to this very method.
    const QSignalBlocker blocker(playAction);
    // Taken from Playing() and not from the argument, so the button shows what happened and not
    // what was asked.
    playAction->setChecked(Playing());
    playAction->setIcon(style()->standardIcon(Playing() ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    playAction->setText(Playing() ? QStringLiteral("&Pause") : QStringLiteral("&Play"));
    Refresh();
}

void MainWindow::SetSpeed(Speed newSpeed)
{
    speed = newSpeed;
    speedActions[static_cast<std::size_t>(speed)]->setChecked(true);
    // The new interval takes effect at once during play. When stopped the timer is left alone,
    // since start would set the battle going.
    if (Playing()) {
        playTimer->start(kPaces[static_cast<int>(speed)].milliseconds);
    }
}

// One beat of play: runs the events of the current pace and shows the result once, however many
// events ran.
void MainWindow::PlayTick()
{
    if (!timeline) {
        SetPlaying(false);
        return;
    }
    const Pace pace = kPaces[static_cast<int>(speed)];
    QElapsedTimer beat;
    beat.start();
    // At 16x the loop ends after four events. At the fastest pace the count has no limit, and the
    // clock or the end of the battle stops it.
    for (int event = 0; pace.events == 0 || event < pace.events; ++event) {
        if (!timeline->StepEvent()) {
            break;
        }
        // Tested after the step, so even an event that takes longer than the budget moves the
        // battle on by one each beat.
        if (pace.events == 0 && beat.elapsed() >= kFastestBudgetMilliseconds) {
            break;
        }
    }
    // SetPlaying(false) refreshes by itself, so this path returns without a second Refresh.
    if (timeline->AtEnd()) {
        SetPlaying(false);
        return;
    }
    Refresh();
}

QString MainWindow::TickText() const
{
    if (!timeline) {
        return QStringLiteral("no battle");
    }
    QString text = QStringLiteral("tick %1 of %2").arg(timeline->Tick()).arg(timeline->Length());
    // The step appears only when the timeline stands inside an event, as in "tick 120 of 5000,
    // step 3".
    if (timeline->StepsIntoEvent() > 0) {
        text += QStringLiteral(", step %1").arg(timeline->StepsIntoEvent());
    }
    return text;
}

QString MainWindow::OutcomeText() const
{
    // Empty before the end, so going back from the end clears the label again.
    if (!timeline || !timeline->AtEnd()) {
        return QString();
    }
    const TimelineOutcome& outcome = timeline->Outcome();
    QString text;
    // Winner 0 means that nobody won. The decided flag then tells a battle without a winner from
    // one that ran into the tick limit.
    if (outcome.winner != 0) {
        text = QStringLiteral("Robot %1 wins; the battle was decided at tick %2 and ended at tick %3.")
                   .arg(outcome.winner)
                   .arg(outcome.decidedAt)
                   .arg(outcome.ticks);
    } else if (outcome.decided) {
        text = QStringLiteral("No winner; the battle was decided at tick %1 and ended at tick %2.")
                   .arg(outcome.decidedAt)
                   .arg(outcome.ticks);
    } else {
        text = QStringLiteral("Undecided: stopped at the tick limit of %1.").arg(outcome.ticks);
    }
    for (const RobotFate& fate : outcome.robots) {
        text += QStringLiteral("\nRobot %1: ").arg(fate.number);
        // destroyedAt is empty for a robot that survived; the damage is added in both cases.
        text += fate.destroyedAt ? QStringLiteral("destroyed at tick %1").arg(*fate.destroyedAt)
                                 : QStringLiteral("survived");
        text += QStringLiteral(", damage %1").arg(fate.damage);
    }
    return text;
}

// Brings the window into line with the timeline and must follow each move of it. Without a battle
// it only disables the actions and sets the tick label.
void MainWindow::Refresh()
{
    const bool haveBattle = timeline != nullptr;
    for (QAction* action : {playAction, backAction, forwardAction, startAction, endAction, saveAction, exportAction}) {
        action->setEnabled(haveBattle);
    }
    tickLabel->setText(TickText());
    if (!haveBattle) {
        return;
    }
    arena->ShowPicture(timeline->Picture());
    {
        const QSignalBlocker blocker(slider);
        slider->setValue(static_cast<int>(timeline->Tick()));
    }
    World& world = timeline->GetWorld();
    for (std::size_t seat = 0; seat < 4; ++seat) {
        const RobotFate* fate = nullptr;
        // The fates are found by robot number and not by position, so seat index 2 takes the entry
        // with number 3. A seat without an entry passes a null fate to its panel.
        for (const RobotFate& entry : timeline->Outcome().robots) {
            if (entry.number == static_cast<std::int32_t>(seat + 1)) {
                fate = &entry;
            }
        }
        panels[seat]->Refresh(world, fate);
    }
    // The list follows the newest line unless it was scrolled up.
    QScrollBar* bar = traceView->verticalScrollBar();
    // Must be read before SetTick: new lines raise the maximum, and a view that was at the bottom
    // would then look scrolled up.
    const bool following = bar->value() >= bar->maximum();
    traceModel->SetTick(timeline->Tick());
    if (following) {
        traceView->scrollToBottom();
    }
    outcomeLabel->setText(OutcomeText());
    // Skips the debugger only while it is hidden during play. Stopping refreshes it, and so does
    // showing the dock.
    if (debugger->isVisible() || !Playing()) {
        debugger->Refresh();
    }
}

// Keeps the message for later, shows it in the status bar and opens a box. open() returns at once,
// so callers go on without waiting for the user; the box deletes itself when closed.
void MainWindow::ShowError(const QString& message)
{
    lastError = message;
    statusBar()->showMessage(message);
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Wyrmeld Viewer"), message, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("error"));
    box->open();
}

QStringList MainWindow::RecentFiles() const { return QSettings().value(kRecentKey).toStringList(); }

void MainWindow::AddRecent(const QStringList& files)
{
    QStringList absolute;
    for (const QString& file : files) {
        // Absolute paths still work when the viewer is next started from another folder. The "-"
        // of an empty seat must stay as it is, or it would turn into a path.
        absolute << (file == QStringLiteral("-") ? file : QFileInfo(file).absoluteFilePath());
    }
    // One entry holds the whole line-up, a path to a line: "-" and "a.kvo" become "-", a line
    // break and the full path of a.kvo. UpdateRecentMenu splits it at the same character.
    const QString entry = absolute.join(QLatin1Char('\n'));
    QStringList recent = RecentFiles();
    // Removing before prepending moves a known line-up to the front without a duplicate. The same
    // robots in another order are another entry.
    recent.removeAll(entry);
    recent.prepend(entry);
    // A loop and not a single removal, so a longer stored list is cut down as well.
    while (recent.size() > kMostRecentFiles) {
        recent.removeLast();
    }
    QSettings().setValue(kRecentKey, recent);
    UpdateRecentMenu();
}

void MainWindow::UpdateRecentMenu()
{
    recentMenu->clear();
    const QStringList recent = RecentFiles();
    for (const QString& entry : recent) {
        const QStringList files = entry.split(QLatin1Char('\n'));
        // The list is captured by value because the loop's copy is gone by the time the entry is
        // chosen. It holds only paths, so robots opened from here use the configuration chosen
        // now.
        recentMenu->addAction(FileList(files), this, [this, files] { OpenFiles(files); });
    }
    recentMenu->setEnabled(!recent.isEmpty());
}

void MainWindow::OpenBattleDialog()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open Battle"), QString(),
                                                      QStringLiteral("Battle files (*.wyb);;All files (*)"));
    // Cancelling gives an empty path and changes nothing.
    if (!path.isEmpty()) {
        OpenFiles({path});
    }
}

void MainWindow::OpenRobotsDialog()
{
    const QStringList paths = QFileDialog::getOpenFileNames(this, QStringLiteral("Open up to Four Robots"), QString(),
                                                            QStringLiteral("Robots (*.kvo *.dna);;All files (*)"));
    if (!paths.isEmpty()) {
        // The files go on in the order the dialog returns them; an empty seat cannot be picked
        // here.
        OpenFiles(paths);
    }
}

void MainWindow::ChooseConfigurationDialog()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Choose Configuration"), configuration,
                                                      QStringLiteral("Configurations (*.Cfg *.cfg);;All files (*)"));
    if (!path.isEmpty()) {
        // Only remembered for the next OpenFiles that loads robots; the open battle stays as it
        // is.
        configuration = path;
        statusBar()->showMessage(QStringLiteral("Robots opened from now on use %1.").arg(path));
    }
}

void MainWindow::SaveBattleDialog()
{
    if (!timeline) {
        return;
    }
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Battle"), QString(),
                                                      QStringLiteral("Battle files (*.wyb)"));
    if (path.isEmpty()) {
        return;
    }
    std::string reason;
    // Writes the battle itself, not the moment shown, so the place in the timeline does not
    // matter.
    if (!WriteBattleFile(Local(path), timeline->Battle(), reason)) {
        ShowError(
            QStringLiteral("cannot write battle file '%1': %2").arg(path, QString::fromLocal8Bit(reason.c_str())));
        return;
    }
    statusBar()->showMessage(QStringLiteral("Saved %1.").arg(path));
}

// Renders the ticks from..to and writes the file, holding up the window meanwhile. Returns false
// without a message if there is no battle, and with an error box if rendering or writing fails.
bool MainWindow::ExportGif(const QString& path, std::int64_t from, std::int64_t to, int scale)
{
    if (!timeline) {
        return false;
    }
    FrameOptions options;
    options.from = from;
    options.to = to;
    options.scale = scale;
    std::string reason;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::optional<std::vector<std::uint8_t>> bytes = RenderBattleGif(timeline->Battle(), options, reason);
    // A failed rendering skips the write, so reason still tells of the step that failed.
    const bool written = bytes && WriteFileSafely(Local(path), *bytes, reason);
    QApplication::restoreOverrideCursor();
    if (!written) {
        ShowError(QStringLiteral("cannot write '%1': %2").arg(path, QString::fromLocal8Bit(reason.c_str())));
        return false;
    }
    statusBar()->showMessage(QStringLiteral("Wrote %1.").arg(path));
    return true;
}

void MainWindow::ExportGifDialog()
{
    if (!timeline) {
        return;
    }
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Export GIF"));
    auto* form = new QFormLayout(&dialog);
    auto* from = new QSpinBox(&dialog);
    auto* to = new QSpinBox(&dialog);
    auto* scale = new QSpinBox(&dialog);
    // At least 1, so that a battle of length 0 still gives the spin boxes a valid range of 1 to 1.
    const int length = static_cast<int>(std::max<std::int64_t>(1, timeline->Length()));
    from->setRange(1, length);
    to->setRange(1, length);
    from->setValue(1);
    to->setValue(length);
    scale->setRange(1, 4);
    form->addRow(QStringLiteral("From tick"), from);
    form->addRow(QStringLiteral("To tick"), to);
    form->addRow(QStringLiteral("Pixels per unit"), scale);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export GIF"), QString(),
                                                      QStringLiteral("Animated GIF (*.gif)"));
    if (!path.isEmpty()) {
        // A last tick before the first is raised to it: from 50 to 20 becomes the single tick 50.
        // The spin boxes can still be read because their dialog lives until this method returns.
        ExportGif(path, from->value(), std::max(from->value(), to->value()), scale->value());
    }
}

void MainWindow::About()
{
    QMessageBox::about(this, QStringLiteral("About Wyrmeld Viewer"),
                       QStringLiteral("Wyrmeld Viewer %1\n\nWatch, replay and debug Wyrmeld battles.")
                           .arg(QCoreApplication::applicationVersion()));
}

}  // namespace wyrmeld
