// A network of the run's own: a new network namespace whose loopback the bench brings up,
// so that what it sets there (RPS on its `lo`) changes nothing on the machine and ends with
// the run's processes.
#pragma once

#include <string>
#include <vector>

namespace pr::load {

// Moves this process (and what it starts from now on) into a network namespace of its own
// with its `lo` up; when `rpsCores` is not empty, the receive work of datagrams sent on that
// `lo` is steered to those cores (Receive Packet Steering), off the sender's core, as a
// network card's would be. Needs root; call before any thread starts. False (with `error`)
// when it cannot be done.
bool EnterOwnNetwork(const std::vector<int>& rpsCores, std::string& error);

// The CPU mask as the kernel's sysfs files write it ("ff,00000f00" for cores 8-11 and 32-39).
std::string CpuMaskText(const std::vector<int>& cores);

}  // namespace pr::load
