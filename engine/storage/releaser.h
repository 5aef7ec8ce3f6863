// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Closes the last handles of replaced files on threads of its own.
//
// A file whose last name is replaced is freed when its last handle closes;
// on media mounted with discard, that waits for the medium. Holding such a
// file open across the rename and closing it here lets those waits overlap
// with the run instead of stalling it. Where the build has no threads (the
// page's), or the file system is not the machine's own (which need not take
// calls from several threads), files are closed at once.
#pragma once

#include <cstddef>

#include "storage/file.h"

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define K2N_NO_THREADS 1
#else
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#endif

namespace k2n {

class Releaser {
 public:
  // Holds at most `mostHeld` files at once (waiting or being closed).
  Releaser(bool threaded, std::size_t mostHeld);
  // Closes what still waits and ends the threads.
  ~Releaser();
  Releaser(const Releaser&) = delete;
  Releaser& operator=(const Releaser&) = delete;

  // Closes `file` on a thread of the releaser; waits first while the most
  // files it holds are waiting.
  void Release(File file);
  // Waits until every file handed over is closed; answers whether any was
  // handed over since the last Drain (so that what follows a full disk does
  // not depend on how far the threads have come).
  bool Drain();

 private:
  bool handedOver_ = false;  // since the last Drain
#ifndef K2N_NO_THREADS
  void Work();

  bool threaded_;
  std::size_t mostHeld_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<File> waiting_;
  std::size_t closing_ = 0;  // taken by a thread, not yet closed
  bool stopping_ = false;
  std::vector<std::thread> threads_;  // started with the first file
#endif
};

}  // namespace k2n
