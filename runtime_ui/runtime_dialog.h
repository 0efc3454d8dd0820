#pragma once

#include "shell/main_dialog.h"
#include "world/battle_driver.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace wyrmeld {

class FileSelector;
class PictureControl;

// Tavrin's only window: four robot selectors, the arena, the gauges and the message list.
// It holds no battle rules: every timer event goes to the headless battle driver, and the
// window only paints what the driver asks for. The start-up events' half-second pauses run as
// delayed steps, so the window stays responsive while the robots blink.
class RuntimeDialog final : public MainDialog, private BattleHooks {
public:
    static constexpr unsigned kStartupTimer = 1;
    static constexpr unsigned kBattleTimer = 2;
    static constexpr int kStartupPeriodMilliseconds = 500;
    static constexpr int kBattlePeriodMilliseconds = 100;
    static constexpr int kStartupPauseMilliseconds = 500;
    static constexpr int kFontPointSize = 9;
    static constexpr int kArenaFrame = 1011;
    static constexpr int kMessageList = 1042;
    // The message list keeps the last lines only.
    static constexpr int kMostMessageLines = 10000;
    static constexpr int kFirstSelector = 1000;
    static constexpr int kFirstRobotIcon = 1012;
    // Gauge control ids: rows damage, battery, shield buffer, cannon buffer; columns robot 1 to 4.
    static constexpr int kGaugeIds[4][4] = {
        {1016, 1020, 1024, 1028}, {1041, 1025, 1017, 1029}, {1031, 1038, 1037, 1035}, {1033, 1039, 1034, 1040}};

    // Timers: the dialog's window timers; none gives timers on Qt's event loop.
    explicit RuntimeDialog(std::unique_ptr<WindowTimers> timers = nullptr, QWidget* parent = nullptr);
    ~RuntimeDialog() override;

    // Refills robot selector `index` (0 to 3) with the "*.KVO" files of the start directory
    // and the entry for no robot.
    void OnSelectorDropDown(int index);
    // Begins a new battle with the selected programs.
    void OnStart();
    // Opens the about box.
    void OnVersion();

    QString StartDirectory() const { return startDirectory; }
    // The battle driver, created by the first Start; null before.
    BattleDriver* Driver() const { return driver.get(); }
    unsigned StartTimerId() const { return startTimerId; }
    unsigned BattleTimerId() const { return battleTimerId; }
    // True while a start-up event's pauses are still running.
    bool StartupPictureRunning() const { return startupPictureRunning; }
    // The icon number each robot's icon control shows (robot 1 to 4).
    int RobotIconShown(int robotNumber) const { return robotIconShown[static_cast<std::size_t>(robotNumber - 1)]; }

protected:
    void OnTimer(unsigned timerId) override;

private:
    // The window's part of the driver's events.
    void OnWinner(int number) override;
    void RefreshGauges(BattleDriver& battle) override;
    void StartupPicture(BattleDriver& battle) override;
    void BattlePicture(BattleDriver& battle) override;
    void Message(std::string_view text) override;
    void TimersChanged(BattleTimer running) override;

    void BuildControls();
    void ShowRobotIcon(int robotNumber, int iconId);
    void DrawGauge(PictureControl& gauge, int value, const Colour& colour);
    // Runs the events that arrived while a start-up picture was pausing, once each.
    void RunPendingEvents();

    std::unique_ptr<BattleDriver> driver;
    unsigned startTimerId = 0;
    unsigned battleTimerId = 0;
    QString startDirectory;
    bool timerShortage = false;

    // A start-up event's picture runs on after its handler returns; the battle number tells a
    // delayed step whether its battle is still the current one.
    std::uint64_t battleNumber = 0;
    bool startupPictureRunning = false;
    std::vector<unsigned> pendingTimerEvents;

    PictureControl* arena = nullptr;
    QListWidget* messageList = nullptr;
    std::array<FileSelector*, 4> selectors{};
    std::array<QLabel*, 4> robotIcons{};
    std::array<int, 4> robotIconShown{};
    std::array<std::array<PictureControl*, 4>, 4> gauges{};  // [row][robot]
    QPushButton* startButton = nullptr;
    QPushButton* versionButton = nullptr;
};

}  // namespace wyrmeld
