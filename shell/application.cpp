#include "shell/application.h"

#include "resources/icons.h"

#include <QPalette>

namespace wyrmeld {

ShellApplication::ShellApplication(int& argumentCount, char** arguments, Program program)
    : QApplication(argumentCount, arguments) {
  setApplicationName(ProgramName(program));
  setDesktopFileName(ExecutableName(program));
  setWindowIcon(MakeIcon(kProgramIcon, program));
  // Dialogs are drawn in the button-face colour with the window-text colour for their text.
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  colours.setColor(QPalette::WindowText, colours.color(QPalette::WindowText));
  setPalette(colours);
}

int ShellApplication::RunMainDialog(QDialog& mainDialog) {
  mainDialog.exec();
  return 0;
}

}  // namespace wyrmeld
