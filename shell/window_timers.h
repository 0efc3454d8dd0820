#pragma once

#include <QObject>

#include <functional>
#include <map>

namespace wyrmeld {

// The window timers of a dialog, with logical ids and periods, and one-shot delays for the
// steps of a sequence that must not block the window. Tests supply their own implementation
// and fire events by hand.
class WindowTimers {
public:
    using TimerHandler = std::function<void(unsigned timerId)>;

    virtual ~WindowTimers() = default;

    // The handler receives every event of every timer.
    virtual void SetHandler(TimerHandler handler) = 0;

    // Starts the timer with this id, replacing a running one of the same id; returns the id, or 0
    // when no timer could be started.
    virtual unsigned Start(unsigned timerId, int periodMilliseconds) = 0;

    // Stops the timer; stopping one that does not run does nothing.
    virtual void Stop(unsigned timerId) = 0;

    virtual bool IsRunning(unsigned timerId) const = 0;

    // Runs the step once after the delay, on the window's thread.
    virtual void After(int milliseconds, std::function<void()> step) = 0;
};

// Window timers on Qt's event loop: each logical id is one QObject timer.
class QtWindowTimers final : public QObject, public WindowTimers {
public:
    explicit QtWindowTimers(QObject* parent = nullptr);

    void SetHandler(TimerHandler handler) override;
    unsigned Start(unsigned timerId, int periodMilliseconds) override;
    void Stop(unsigned timerId) override;
    bool IsRunning(unsigned timerId) const override;
    void After(int milliseconds, std::function<void()> step) override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    TimerHandler handler;
    std::map<unsigned, int> running;  // logical id -> Qt timer id
};

}  // namespace wyrmeld
