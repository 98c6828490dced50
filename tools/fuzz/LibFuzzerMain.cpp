// libFuzzer entry for one target, chosen at build time (PR_FUZZ_TARGET).
#include <cstdio>
#include <cstdlib>

#include "FuzzTarget.h"

#ifndef PR_FUZZ_TARGET
#error "PR_FUZZ_TARGET names the target this binary fuzzes"
#endif

namespace {
const pr::fuzz::FuzzTarget* gTarget = nullptr;
}

// libFuzzer calls this once before the first input, so the input function below can use gTarget
// without a null check; an unknown name aborts here, before anything is fuzzed.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gTarget = pr::fuzz::FindTarget(PR_FUZZ_TARGET);
  if (!gTarget) {
    std::fprintf(stderr, "no fuzz target named %s\n", PR_FUZZ_TARGET);
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gTarget->run({data, size});
  return 0;
}
