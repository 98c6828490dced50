#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "app/process/ChildProcess.h"
#include "app/Commands.h"

namespace pr {

void ExecWindowProgram(char** argv) {
  const std::string self = SelfExecutable();
  if (self.empty()) return;
  const std::string window = (std::filesystem::path(self).parent_path() / "partyrace-window").string();
  if (access(window.c_str(), X_OK) != 0) return;
  // It lies in the same folder, so it finds the same content beside it.
  argv[0] = const_cast<char*>(window.c_str());
  execv(window.c_str(), argv);
}

}  // namespace pr
