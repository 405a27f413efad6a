#pragma once
// Starts another program for a test, its output kept out of the test's own.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

// Starts `args` (args[0] looked up in PATH when it holds no '/') with its standard output on
// /dev/null and its standard error written to `errors` (the test's own when empty); `env`, when
// given, is its whole environment. The process id, or -1 when it could not start.
inline pid_t SpawnQuiet(std::vector<std::string> args, const std::string& errors = "",
                        std::vector<std::string>* env = nullptr) {
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (env) {
    for (auto& e : *env) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  if (!errors.empty())
    posix_spawn_file_actions_addopen(&files, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc =
      posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), env ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&files);
  return rc == 0 ? pid : -1;
}

}  // namespace testing_support
