// Tavrin, the runtime of robot battles: its application object runs the runtime window.
#include "runtime_ui/runtime_dialog.h"
#include "shell/application.h"

namespace wyrmeld {

class RuntimeApp final : public ShellApplication {
 public:
  RuntimeApp(int& argumentCount, char** arguments) : ShellApplication(argumentCount, arguments, Program::Runtime) {}
};

}  // namespace wyrmeld

int main(int argumentCount, char** arguments) {
  wyrmeld::RuntimeApp application(argumentCount, arguments);
  wyrmeld::RuntimeDialog dialog;
  return application.RunMainDialog(dialog);
}
