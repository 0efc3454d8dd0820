#pragma once

#include <QMainWindow>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

#include "replay/battle_timeline.h"
#include "viewer/battle_loading.h"

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QListView;
class QMenu;
class QSlider;
class QTimer;

namespace wyrmeld {

class ArenaView;
class DebuggerPanel;
class RobotPanel;
class TraceModel;

// The viewer's window: the arena, the transport (play and pause, one event
// forward or back, a seek slider over the whole battle, four speeds), a panel
// per robot, the trace lines, the outcome, and the robot debugger.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    // The speeds: Tavrin's pace (10 events a second), 4 and 16 times that, and
    // as fast as the machine goes.
    enum class Speed { Normal, Four, Sixteen, Fastest };

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Opens one battle file, or up to four robots ("-" for an empty seat).
    // False, with the reason shown in a message box and kept in LastError, when
    // they cannot be opened; the battle shown before stays.
    bool OpenFiles(const QStringList& files);
    bool OpenLoaded(LoadedBattle loaded);
    // The configuration robots are opened with; empty: found as the
    // command-line tool finds it.
    void SetConfiguration(const QString& path) { configuration = path; }
    QString LastError() const { return lastError; }
    // Writes the battle's events from to to (the battle's count) as an
    // animated GIF at scale pixels per arena unit, as "wyrmeld render" does.
    bool ExportGif(const QString& path, std::int64_t from, std::int64_t to, int scale);

    // The transport.
    void SeekTo(std::int64_t tick);
    void StepForward();
    void StepBackward();
    void SetPlaying(bool playing);
    bool Playing() const;
    void SetSpeed(Speed speed);

    // What is shown, for tests and screenshots.
    BattleTimeline* Timeline() { return timeline.get(); }
    ArenaView* Arena() { return arena; }
    TraceModel* Trace() { return traceModel; }
    QListView* TraceView() { return traceView; }
    DebuggerPanel* Debugger() { return debugger; }
    RobotPanel* Panel(int number) { return panels[static_cast<std::size_t>(number - 1)]; }
    QSlider* SeekSlider() { return slider; }
    QString TickText() const;
    QString OutcomeText() const;
    QStringList RecentFiles() const;

private:
    void BuildActions();
    void BuildWindow();
    void Refresh();
    void PlayTick();
    void ShowError(const QString& message);
    void AddRecent(const QStringList& files);
    void UpdateRecentMenu();
    void OpenBattleDialog();
    void OpenRobotsDialog();
    void ChooseConfigurationDialog();
    void SaveBattleDialog();
    void ExportGifDialog();
    void About();

    std::unique_ptr<BattleTimeline> timeline;
    QString configuration;
    QString lastError;
    Speed speed = Speed::Normal;

    ArenaView* arena = nullptr;
    std::array<RobotPanel*, 4> panels{};
    QLabel* outcomeLabel = nullptr;
    TraceModel* traceModel = nullptr;
    QListView* traceView = nullptr;
    QComboBox* traceFilter = nullptr;
    DebuggerPanel* debugger = nullptr;
    QSlider* slider = nullptr;
    QLabel* tickLabel = nullptr;
    QTimer* playTimer = nullptr;

    QAction* openBattleAction = nullptr;
    QAction* openRobotsAction = nullptr;
    QAction* configurationAction = nullptr;
    QAction* saveAction = nullptr;
    QAction* exportAction = nullptr;
    QAction* quitAction = nullptr;
    QAction* playAction = nullptr;
    QAction* forwardAction = nullptr;
    QAction* backAction = nullptr;
    QAction* startAction = nullptr;
    QAction* endAction = nullptr;
    QActionGroup* speedGroup = nullptr;
    std::array<QAction*, 4> speedActions{};
    QMenu* recentMenu = nullptr;
    QMenu* viewMenu = nullptr;
};

}  // namespace wyrmeld
