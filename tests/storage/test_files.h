// Scratch files for storage tests: a private directory per test process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/test_support.h"

namespace teskmfd::testing_files {

// Created on first use, removed when the test process ends.
inline std::filesystem::path ScratchDir() {
  struct Dir {
    std::filesystem::path path;
    Dir()
        : path(std::filesystem::temp_directory_path() /
               ("teskmfd_storage_" + std::to_string(::getpid()))) {
      std::filesystem::create_directories(path);
    }
    ~Dir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Dir dir;
  return dir.path;
}

inline std::string ScratchPath(const std::string& name) { return (ScratchDir() / name).string(); }

using test_support::ReadFile;
using test_support::WriteFile;

}  // namespace teskmfd::testing_files
