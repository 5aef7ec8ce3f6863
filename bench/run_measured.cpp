// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// k2n_bench_run COMMAND [ARGS...]: runs COMMAND with its standard output
// discarded and prints its wall seconds, its peak resident memory and its
// exit status as NAME=VALUE pairs.
//
// A child inherits the peak of the process it was forked from, so a peak
// measured from a big parent (an interpreter) would be the parent's; this
// small program is the parent instead.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace {
constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;
constexpr int kExitNotRun = 127;
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: k2n_bench_run COMMAND [ARGS...]\n");
    return kExitUsage;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("k2n_bench_run: fork");
    return kExitFailed;
  }
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) ::dup2(null, STDOUT_FILENO);
    ::execvp(argv[1], argv + 1);
    std::perror("k2n_bench_run: exec");
    ::_exit(kExitNotRun);
  }
  int status = 0;
  struct rusage usage {};
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("k2n_bench_run: wait");
      return kExitFailed;
    }
  }
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("seconds=%.6f peak_kib=%ld status=%d\n", seconds.count(), usage.ru_maxrss, exitStatus);
  return exitStatus == 0 ? 0 : kExitFailed;
}
