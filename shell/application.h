#pragma once

#include "resources/texts.h"

#include <QApplication>
#include <QDialog>

namespace wyrmeld {

// The application frame of both programs: it sets the dialogs' look, runs the main dialog
// modally and ends the program when the dialog closes, however it was ended.
class AppShell : public QApplication {
public:
    AppShell(int& argumentCount, char** arguments, Program program);

    // Runs the main dialog modally; the result is the program's exit status.
    int RunMainDialog(QDialog& mainDialog);
};

}  // namespace wyrmeld
