#include "shell/application.h"

#include "resources/icons.h"

#include <QPalette>

namespace wyrmeld {

AppShell::AppShell(int& argumentCount, char** arguments, Program program) : QApplication(argumentCount, arguments)
{
    setApplicationName(ProgramName(program));
    setDesktopFileName(ExecutableName(program));
    setWindowIcon(MakeIcon(kProgramIcon, program));
    // The dialogs are panels of buttons and fields, so they take the button face as their ground
    // rather than the platform's window colour; the text colour is left as the theme chose it.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
}

int AppShell::RunMainDialog(QDialog& mainDialog)
{
    mainDialog.exec();
    return 0;
}

}  // namespace wyrmeld
