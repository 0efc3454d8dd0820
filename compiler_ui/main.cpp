// Bexcal, the compiler of robot programs: its application object runs the compiler window.
#include "compiler_ui/compiler_dialog.h"
#include "shell/application.h"

int main(int argumentCount, char** arguments)
{
    wyrmeld::AppShell application(argumentCount, arguments, wyrmeld::Program::Compiler);
    wyrmeld::CompilerDialog dialog;
    return application.RunMainDialog(dialog);
}
