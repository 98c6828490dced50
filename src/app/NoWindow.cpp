// A build without the window (PR_WINDOW off): the window options say so.
#ifndef PR_HAVE_WINDOW
#include <ostream>

#include "app/Commands.h"

namespace pr {

namespace {
// Shared by the refusals below, so each command gives the same remedy after its own prefix.
const char* kNoWindow =
    "this partyrace was built without its window (configure with -DPR_WINDOW=ON; it needs libsdl2-dev and "
    "libimgui-dev)";
}

bool WindowAvailable() { return false; }

std::unique_ptr<WatchWindow> OpenWatchWindow(const AppOptions&, std::string& error) {
  // Null plus this text is the failure signal; nothing is printed here.
  error = kNoWindow;
  return nullptr;
}

int RunPlayInWindow(const AppOptions&, std::ostream&, std::ostream& err) {
  err << "partyrace play: " << kNoWindow << "\n";
  // Exit code 2, as when play cannot set up its device.
  return 2;
}

int RunOnlineInWindow(const AppOptions&, const OnlineOptions&, std::ostream&, std::ostream& err) {
  err << "partyrace online: " << kNoWindow << "\n";
  return 2;
}

}  // namespace pr
#endif
