// Bexcal, the compiler of robot programs: its application object runs the compiler window.
#include "compiler_ui/compiler_dialog.h"
#include "shell/application.h"

namespace wyrmeld {

class CompilerApp final : public ShellApplication {
 public:
  CompilerApp(int& argumentCount, char** arguments)
      : ShellApplication(argumentCount, arguments, Program::Compiler) {}
};

}  // namespace wyrmeld

int main(int argumentCount, char** arguments) {
  wyrmeld::CompilerApp application(argumentCount, arguments);
  wyrmeld::CompilerDialog dialog;
  return application.RunMainDialog(dialog);
}
