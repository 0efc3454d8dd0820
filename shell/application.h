#pragma once

#include "resources/texts.h"

#include <QApplication>
#include <QDialog>

namespace wyrmeld {

// The application object of both programs: it sets the dialogs' look, runs the main dialog
// modally and ends the program when the dialog closes, however it was ended.
class ShellApplication : public QApplication {
 public:
  ShellApplication(int& argumentCount, char** arguments, Program program);

  // Runs the main dialog modally; the result is the program's exit status.
  int RunMainDialog(QDialog& mainDialog);
};

}  // namespace wyrmeld
