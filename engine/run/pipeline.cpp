// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "run/pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "run/naming.h"

namespace k2n {

// The calling thread takes each outcome in its turn, and converts the entry
// itself when the thread has not started on it. At most `files` entries
// are converted ahead, and no new one starts while those hold kBytesAhead.
class Pipeline::Worker {
 public:
  Worker(const FileConverter& converter, FileUnderWay& underWay, std::span<const std::string> plan,
         std::size_t files)
      : converter_(converter), underWay_(underWay), files_(files) {
    workspace_.discard = &abandoned_;
    for (const std::string& name : plan) {
      if (KindOfEntry(name) != EntryKind::Other) plan_.push_back(name);
    }
    {
      const std::lock_guard lock(mutex_);
      Fill();
    }
    changed_.notify_all();
  }
  ~Worker() {
    abandoned_.Request();
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // The outcome of `name`: converted ahead, or here in `workspace`. Work
  // ahead on entries of the plan before it is discarded.
  std::optional<Outcome> Take(FileKind kind, std::string_view name, Workspace& workspace) {
    std::unique_lock lock(mutex_);
    paused_ = false;
    const auto found =
        std::find_if(window_.begin(), window_.end(), [&](const Job& job) { return job.name == name; });
    if (found != window_.end()) {
      DropFront(lock, static_cast<std::size_t>(found - window_.begin()));
    } else {
      const auto later = std::find(plan_.begin() + static_cast<std::ptrdiff_t>(next_), plan_.end(), name);
      if (later == plan_.end()) {
        // Not in the plan: converted here; the work ahead stays.
        lock.unlock();
        changed_.notify_all();
        return std::nullopt;
      }
      DropFront(lock, window_.size());
      next_ = static_cast<std::size_t>(later - plan_.begin());
      Fill();
    }
    // While the thread works on this entry, the calling thread converts a
    // later one rather than wait.
    Job& job = window_.front();
    underWay_.Await(&job.progress);
    Outcome outcome;
    for (;;) {
      if (job.state == State::Waiting) {
        job.state = State::Working;
        lock.unlock();
        changed_.notify_all();
        workspace.progress = &job.progress;
        outcome = converter_.Convert(workspace, kind, name);
        lock.lock();
        break;
      }
      if (job.state == State::Done) {
        outcome = std::move(job.outcome);
        bytesAhead_ -= outcome.Written();
        break;
      }
      Job* later = NextWaiting();
      if (later == nullptr) {
        changed_.wait(lock);
        continue;
      }
      ConvertHere(lock, *later, workspace);
    }
    underWay_.Await(nullptr);
    window_.pop_front();
    Fill();
    lock.unlock();
    changed_.notify_all();
    return outcome;
  }

  // Discards what was converted ahead, to be converted again, and holds the
  // thread until the next Take.
  void Rewind() {
    std::unique_lock lock(mutex_);
    paused_ = true;
    changed_.wait(lock, [&] { return !Working(window_.size()); });
    for (Job& job : window_) {
      if (job.state != State::Done) continue;
      job.outcome = Outcome{};
      job.state = State::Waiting;
    }
    bytesAhead_ = 0;
  }

 private:
  enum class State { Waiting, Working, Done };
  struct Job {
    std::string name;
    FileKind kind = FileKind::Preset;
    State state = State::Waiting;
    Outcome outcome;
    ProgressSlot progress;
  };

  void Fill() {
    while (window_.size() < files_ && next_ < plan_.size()) {
      const std::string& name = plan_[next_++];
      Job& job = window_.emplace_back();
      job.name = name;
      job.kind = KindOfEntry(name) == EntryKind::Preset ? FileKind::Preset : FileKind::Song;
    }
  }

  // Whether a thread works on one of the first `count` jobs of the window.
  bool Working(std::size_t count) const {
    return std::any_of(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(count),
                       [](const Job& job) { return job.state == State::Working; });
  }

  // Drops the first `count` jobs of the window, once the thread is done
  // with them; what they converted is discarded with them.
  void DropFront(std::unique_lock<std::mutex>& lock, std::size_t count) {
    changed_.wait(lock, [&] { return !Working(count); });
    for (std::size_t i = 0; i < count; ++i) {
      bytesAhead_ -= window_.front().outcome.Written();
      window_.pop_front();
    }
  }

  // The first entry of the window that no thread has started on, if a new
  // one may start.
  Job* NextWaiting() {
    if (paused_ || bytesAhead_ >= kBytesAhead) return nullptr;
    const auto next = std::find_if(window_.begin(), window_.end(),
                                   [](const Job& job) { return job.state == State::Waiting; });
    return next == window_.end() ? nullptr : &*next;
  }

  // Converts `job` with the lock released. The thread that took a job is
  // the only one to touch it until it is done, and the window meanwhile
  // only grows at its end: the job stays where it is.
  void ConvertHere(std::unique_lock<std::mutex>& lock, Job& job, Workspace& workspace) {
    job.state = State::Working;
    lock.unlock();
    workspace.progress = &job.progress;
    Outcome outcome = converter_.Convert(workspace, job.kind, job.name);
    lock.lock();
    job.outcome = std::move(outcome);
    bytesAhead_ += job.outcome.Written();
    job.state = State::Done;
    changed_.notify_all();
  }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      Job* job = nullptr;
      changed_.wait(lock, [&] { return stopping_ || (job = NextWaiting()) != nullptr; });
      if (stopping_) return;
      ConvertHere(lock, *job, workspace_);
    }
  }

  const FileConverter& converter_;
  FileUnderWay& underWay_;
  std::vector<std::string> plan_;
  std::size_t next_ = 0;  // the plan's first entry not yet in the window
  std::size_t files_;
  Workspace workspace_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> window_;  // the plan's entries being converted ahead
  std::uint64_t bytesAhead_ = 0;
  bool paused_ = false;
  bool stopping_ = false;
  StopFlag abandoned_;                      // whatever the thread converts now
  std::thread thread_{[this] { Work(); }};  // last: starts once the rest is ready
};

Pipeline::Pipeline(const FileConverter& converter, FileUnderWay& underWay, std::span<const std::string> plan,
                   std::size_t files)
    : worker_(std::make_unique<Worker>(converter, underWay, plan, files)) {}

Pipeline::~Pipeline() = default;

std::optional<Outcome> Pipeline::Take(FileKind kind, std::string_view name, Workspace& workspace) {
  return worker_->Take(kind, name, workspace);
}

void Pipeline::Rewind() {
  worker_->Rewind();
}

}  // namespace k2n
