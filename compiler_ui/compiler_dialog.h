#pragma once

#include "shell/main_dialog.h"

#include <QString>

#include <memory>

class QListWidget;
class QPushButton;

namespace wyrmeld {

class FileSelector;

// Bexcal's only window: choose a source file from the working directory, compile it, and
// read the compiler's diagnostics. The compile runs at the event of a 500 ms timer armed by
// the Compile button, so the start line shows before the window blocks for the compile.
class CompilerDialog final : public MainDialog {
public:
    static constexpr unsigned kCompileTimer = 1;
    static constexpr int kCompilePeriodMilliseconds = 500;
    static constexpr int kFontPointSize = 10;

    // Timers: the dialog's window timers; none gives timers on Qt's event loop.
    explicit CompilerDialog(std::unique_ptr<WindowTimers> timers = nullptr, QWidget* parent = nullptr);

    // Refills the source selector with the "*.dna" files of the start directory.
    void OnSourceDropDown();
    // Arms the compile timer and shows the start line.
    void OnCompile();

    QString StartDirectory() const { return startDirectory; }

protected:
    // The compile run: two passes over the selected file, then the diagnostics and the closing
    // lines. The timer's id is not looked at.
    void OnTimer(unsigned timerId) override;

private:
    void AppendLine(const QString& line);

    unsigned compileTimerId = 0;
    QString startDirectory;
    FileSelector* sourceSelector = nullptr;
    QListWidget* messageList = nullptr;
    QPushButton* compileButton = nullptr;
    QPushButton* exitButton = nullptr;
};

}  // namespace wyrmeld
