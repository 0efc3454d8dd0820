// Tavrin, the runtime of robot battles: its application object runs the runtime window.
#include "runtime_ui/runtime_dialog.h"
#include "shell/application.h"

int main(int argumentCount, char** arguments)
{
    wyrmeld::AppShell application(argumentCount, arguments, wyrmeld::Program::Runtime);
    wyrmeld::RuntimeDialog dialog;
    return application.RunMainDialog(dialog);
}
