#pragma once
// What `partyrace online` and its window front end share: the plan and the server read from
// the options, the device pointed at the server, and the end (the profile saved, a failure
// told, the exit code).
#include <iosfwd>
#include <memory>

#include "app/Commands.h"
#include "app/online/OnlineDriver.h"

namespace pr {

struct OnlineStart {
  std::unique_ptr<Device> device;  // nullptr: refused, `code` says why
  OnlinePlan plan;
  int code = 0;
};
OnlineStart StartOnline(const AppOptions& opt, const OnlineOptions& online, std::ostream& err);
int FinishOnline(Device& d, const OnlineDriver& driver, std::ostream& err);

}  // namespace pr
