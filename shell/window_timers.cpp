/*
 * Translates between a dialog's own timer ids and the ids Qt assigns. Start records each pair in
 * one map, Stop removes it, and timerEvent searches it by Qt id to hand the handler the logical
 * id. One-shot delays bypass the map, so Stop cannot cancel them.
 */
#include "shell/window_timers.h"

#include <QTimer>
#include <QTimerEvent>

#include <utility>

namespace wyrmeld {

QtWindowTimers::QtWindowTimers(QObject* parent) : QObject(parent) {}

void QtWindowTimers::SetHandler(TimerHandler newHandler) { handler = std::move(newHandler); }

unsigned QtWindowTimers::Start(unsigned timerId, int periodMilliseconds)
{
    // Overwriting the map entry alone would leave the old Qt timer firing with no id to stop it
    // by. If startTimer then fails, the old timer is gone too.
    Stop(timerId);
    const int qtTimer = startTimer(periodMilliseconds);
    if (qtTimer == 0) {
        return 0;
    }
    running[timerId] = qtTimer;
    return timerId;
}

void QtWindowTimers::Stop(unsigned timerId)
{
    const auto found = running.find(timerId);
    if (found == running.end()) {
        return;
    }
    killTimer(found->second);
    running.erase(found);
}

bool QtWindowTimers::IsRunning(unsigned timerId) const { return running.count(timerId) != 0; }

void QtWindowTimers::After(int milliseconds, std::function<void()> step)
{
    // With this object as context, a pending step is dropped when the object is destroyed.
    QTimer::singleShot(milliseconds, this, std::move(step));
}

void QtWindowTimers::timerEvent(QTimerEvent* event)
{
    for (const auto& [timerId, qtTimer] : running) {
        if (qtTimer != event->timerId()) {
            continue;
        }
        // The handler may stop or restart timers, so it gets a copy of the id and the walk ends.
        const unsigned firedId = timerId;
        if (handler) {
            handler(firedId);
        }
        return;
    }
    QObject::timerEvent(event);
}

}  // namespace wyrmeld
