#include "NavTestSupport.h"

#include <unistd.h>

namespace pr::navtest {

TempDir::TempDir(const std::string& name)
    : path_(std::filesystem::temp_directory_path() / ("pr-nav-" + name + "-" + std::to_string(::getpid()))) {
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace pr::navtest
