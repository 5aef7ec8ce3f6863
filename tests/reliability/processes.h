// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Starting k2n-convert processes and waiting for them.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace k2n::test {

// Starts a process with its standard output (and, when asked, its standard
// error) thrown away, or its standard error written to `errFile`; answers
// its id, or -1.
inline pid_t Start(const std::vector<std::string>& args, bool quiet = false,
                   const std::string& errFile = {}) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (!errFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
  pid_t pid = -1;
  const int started = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return started == 0 ? pid : -1;
}

// A process whose standard output comes through a pipe of the smallest
// size: once the test stops reading, the process soon waits to write, which
// holds it at a known point for as long as the test likes.
struct PipedProcess {
  PipedProcess() = default;
  ~PipedProcess() {
    if (out >= 0) ::close(out);
  }
  PipedProcess(const PipedProcess&) = delete;
  PipedProcess& operator=(const PipedProcess&) = delete;

  pid_t pid = -1;
  int out = -1;  // the pipe's end to read

  // The next line of its output, without the newline; nullopt at the end.
  std::optional<std::string> ReadLine() {
    std::string line;
    char c = 0;
    for (;;) {
      const ssize_t got = ::read(out, &c, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return line.empty() ? std::nullopt : std::optional(line);
      if (c == '\n') return line;
      line += c;
    }
  }
  // The rest of its output, as lines.
  std::vector<std::string> ReadRest() {
    std::vector<std::string> lines;
    while (std::optional<std::string> line = ReadLine()) lines.push_back(std::move(*line));
    return lines;
  }
};

// Starts a process with its standard output to a pipe and its standard
// error thrown away; `pid` is -1 when it could not be started.
inline void StartPiped(const std::vector<std::string>& args, PipedProcess& process) {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  constexpr int kSmallestPipe = 4096;
  ::fcntl(ends[1], F_SETPIPE_SZ, kSmallestPipe);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (::posix_spawn(&process.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) process.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  process.out = ends[0];
}

// A field of /proc/PID/status as a number read in `base`; nullopt once the
// process is gone.
inline std::optional<std::uint64_t> StatusField(pid_t pid, const std::string& field, int base) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with(field + ":")) continue;
    return std::stoull(line.substr(field.size() + 1), nullptr, base);
  }
  return std::nullopt;
}

// Whether `signal` waits, sent to process `pid` and taken by none of its
// threads yet.
inline bool SignalWaiting(pid_t pid, int signal) {
  constexpr int kHex = 16;
  const std::optional<std::uint64_t> pending = StatusField(pid, "ShdPnd", kHex);
  return pending && (*pending & (std::uint64_t{1} << (signal - 1))) != 0;
}

// Whether the process's first thread blocks `signal`: a program that takes
// signals on a thread of its own has set itself up for them.
inline bool SignalBlocked(pid_t pid, int signal) {
  constexpr int kHex = 16;
  const std::optional<std::uint64_t> blocked = StatusField(pid, "SigBlk", kHex);
  return blocked && (*blocked & (std::uint64_t{1} << (signal - 1))) != 0;
}

// Stops process `pid` (SIGSTOP); answers whether it is held still now,
// false when it had ended before.
inline bool HoldStill(pid_t pid) {
  if (::kill(pid, SIGSTOP) != 0) return false;
  for (;;) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line) && !line.starts_with("State:")) {
    }
    // "State:\tT (stopped)"; a zombie, or no such process, has ended.
    const std::size_t at = line.find_first_not_of(" \t", line.find(':') + 1);
    const char state = line.empty() || at == std::string::npos ? 'Z' : line[at];
    if (state == 'T') return true;
    if (state == 'Z' || state == 'X') return false;
    ::usleep(1000);
  }
}

// The raw status the process ended with.
inline int WaitStatus(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// The exit code, or -1 when a signal ended it.
inline int ExitCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int Wait(pid_t pid) {
  return ExitCode(WaitStatus(pid));
}

}  // namespace k2n::test
