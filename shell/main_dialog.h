#pragma once

#include "resources/texts.h"
#include "shell/dialog_units.h"
#include "shell/window_timers.h"

#include <QDialog>
#include <QIcon>

#include <memory>

class QAction;

namespace wyrmeld {

// The system command of the about entry.
inline constexpr unsigned kAboutCommand = 16;

// The about box, dialog 100 of each program: the program icon, the version line and OK.
class AboutDialog final : public QDialog {
public:
    AboutDialog(Program program, QWidget* owner);

protected:
    void showEvent(QShowEvent* event) override;
};

// What the main dialogs of both programs share: the dialog font and its units, the program
// icon, the about entry (in the native system menu where there is one, else in the dialog's
// context menu), centring at start-up, and the window timers.
class MainDialog : public QDialog {
public:
    // Timers: the dialog's window timers; none gives timers on Qt's event loop.
    MainDialog(Program program, int fontPointSize, std::unique_ptr<WindowTimers> timers, QWidget* parent);
    ~MainDialog() override;

    Program OwnProgram() const { return program; }
    const DialogUnits& Units() const { return units; }
    WindowTimers& Timers() { return *timers; }

    // The picture shown while the window is dragged or minimized: the program icon.
    QIcon OnQueryDragIcon() const { return programIcon; }

    // A system command: the about entry (its id with the lowest four bits cleared is 16) opens
    // the about box modally; every other command is left to the default handling (false).
    bool OnSysCommand(unsigned commandId);

    // Runs the about box modally over this dialog.
    void ShowAboutBox();

    // The entry that opens the about box, carrying the text of string 101; null before the
    // dialog has been initialised or when the entry went to the native system menu.
    QAction* AboutEntry() const { return aboutEntry; }

    void setVisible(bool visible) override;

protected:
    // Runs once, before the dialog is first shown: centre on the screen, add the about entry.
    virtual void OnInitDialog();

    // Every event of every window timer.
    virtual void OnTimer(unsigned timerId) = 0;

    // Places a control given in dialog units.
    void Place(QWidget* control, int x, int y, int width, int height) const;

    // The message box shown when a timer cannot be started.
    void ShowTimerShortage();

    // Enter presses the push button that has the focus, as a dialog's focused button becomes
    // its default for the moment; elsewhere Enter goes to the default button, if any.
    void keyPressEvent(QKeyEvent* event) override;

#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    Program program;
    DialogUnits units;
    QIcon programIcon;
    std::unique_ptr<WindowTimers> timers;
    QAction* aboutEntry = nullptr;
    bool initialised = false;
};

}  // namespace wyrmeld
