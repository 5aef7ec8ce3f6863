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

// A window of jobs, the plan's next entries in its order. Workers start the
// first job no one has started; the run's thread waits for the window's
// first job and takes its outcome. A job that is dropped is told to stop
// (its conversion ends between two pieces) and is let go by whichever
// thread holds it last; its hidden file goes with it.
class Pipeline::Jobs {
 public:
  Jobs(const FileConverter& converter, FileUnderWay& underWay, std::span<const std::string> plan,
       PipelineSize size)
      : converter_(converter), underWay_(underWay), files_(std::max<std::size_t>(size.files, 1)) {
    for (const std::string& name : plan) {
      if (KindOfEntry(name) != EntryKind::Other) plan_.push_back(name);
    }
    Fill();
    workers_.reserve(size.workers);
    for (std::size_t i = 0; i < std::max<std::size_t>(size.workers, 1); ++i) {
      workers_.emplace_back([this] { Work(); });
    }
  }

  ~Jobs() {
    std::vector<JobPtr> dropped;
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
      DropFront(window_.size(), dropped);
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }
  Jobs(const Jobs&) = delete;
  Jobs& operator=(const Jobs&) = delete;

  std::optional<Outcome> Take(std::string_view name) {
    std::vector<JobPtr> dropped;  // let go after the lock, on this thread
    std::unique_lock lock(mutex_);
    paused_ = false;
    const auto found =
        std::find_if(window_.begin(), window_.end(), [&](const JobPtr& job) { return job->name == name; });
    if (found != window_.end()) {
      DropFront(static_cast<std::size_t>(found - window_.begin()), dropped);
    } else {
      const auto later = std::find(plan_.begin() + static_cast<std::ptrdiff_t>(next_), plan_.end(), name);
      if (later == plan_.end()) {
        lock.unlock();
        changed_.notify_all();
        return std::nullopt;
      }
      DropFront(window_.size(), dropped);
      next_ = static_cast<std::size_t>(later - plan_.begin());
      Fill();
    }
    const JobPtr job = window_.front();
    underWay_.Await(&job->progress);
    changed_.notify_all();
    changed_.wait(lock, [&] { return job->state == State::Done; });
    Outcome outcome = std::move(job->outcome);
    bytesAhead_ -= outcome.Written();
    window_.pop_front();
    Fill();
    underWay_.Await(nullptr);
    lock.unlock();
    changed_.notify_all();
    return outcome;
  }

  void Rewind() {
    std::vector<JobPtr> dropped;
    std::unique_lock lock(mutex_);
    paused_ = true;
    for (JobPtr& job : window_) {
      if (job->state == State::Waiting) continue;
      job->discard.Request();
      dropped.push_back(std::exchange(job, Fresh(job->name, job->kind)));
    }
    bytesAhead_ = 0;
    lock.unlock();
    dropped.clear();
    lock.lock();
    changed_.wait(lock, [&] { return busy_ == 0; });
  }

 private:
  enum class State { Waiting, Working, Done };
  struct Job {
    std::string name;
    FileKind kind = FileKind::Preset;
    State state = State::Waiting;
    Outcome outcome;
    ProgressSlot progress;
    StopFlag discard;  // the job was dropped: its conversion stops
  };
  using JobPtr = std::shared_ptr<Job>;

  static JobPtr Fresh(std::string name, FileKind kind) {
    auto job = std::make_shared<Job>();
    job->name = std::move(name);
    job->kind = kind;
    return job;
  }

  void Fill() {
    while (window_.size() < files_ && next_ < plan_.size()) {
      const std::string& name = plan_[next_++];
      window_.push_back(
          Fresh(name, KindOfEntry(name) == EntryKind::Preset ? FileKind::Preset : FileKind::Song));
    }
  }

  // Takes the first `count` jobs out of the window, telling those under
  // way to stop; `dropped` holds them until the caller lets go of the lock.
  void DropFront(std::size_t count, std::vector<JobPtr>& dropped) {
    for (std::size_t i = 0; i < count; ++i) {
      JobPtr& job = window_.front();
      job->discard.Request();
      if (job->state == State::Done) bytesAhead_ -= job->outcome.Written();
      dropped.push_back(std::move(job));
      window_.pop_front();
    }
  }

  // The first job no one has started, if one may start: the window's first
  // job always may (the run waits for it); a later one while the bytes
  // converted ahead leave room.
  JobPtr NextToStart() const {
    if (paused_) return nullptr;
    for (std::size_t i = 0; i < window_.size(); ++i) {
      if (window_[i]->state != State::Waiting) continue;
      if (i > 0 && bytesAhead_ >= kBytesAhead) return nullptr;
      return window_[i];
    }
    return nullptr;
  }

  void Work() {
    Workspace workspace;
    std::unique_lock lock(mutex_);
    for (;;) {
      JobPtr job;
      changed_.wait(lock, [&] { return stopping_ || (job = NextToStart()) != nullptr; });
      if (stopping_) return;
      job->state = State::Working;
      ++busy_;
      lock.unlock();
      workspace.discard = &job->discard;
      workspace.progress = &job->progress;
      Outcome outcome = converter_.Convert(workspace, job->kind, job->name);
      workspace.discard = nullptr;
      workspace.progress = nullptr;
      lock.lock();
      if (!job->discard.Requested()) {
        bytesAhead_ += outcome.Written();
        job->outcome = std::move(outcome);
        job->state = State::Done;
      }
      lock.unlock();
      // A dropped job's conversion, and the job itself when this thread
      // holds it last, go here, outside the lock.
      outcome = Outcome{};
      job.reset();
      lock.lock();
      --busy_;
      changed_.notify_all();
    }
  }

  const FileConverter& converter_;
  FileUnderWay& underWay_;
  std::vector<std::string> plan_;
  std::size_t next_ = 0;  // the plan's first entry not yet in the window
  std::size_t files_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<JobPtr> window_;
  std::uint64_t bytesAhead_ = 0;  // of the jobs done in the window
  std::size_t busy_ = 0;          // workers holding a job
  bool paused_ = false;
  bool stopping_ = false;
  std::vector<std::thread> workers_;  // last: they start once the rest is ready
};

Pipeline::Pipeline(const FileConverter& converter, FileUnderWay& underWay, std::span<const std::string> plan,
                   PipelineSize size)
    : jobs_(std::make_unique<Jobs>(converter, underWay, plan, size)) {}

Pipeline::~Pipeline() = default;

std::optional<Outcome> Pipeline::Take(std::string_view name) {
  return jobs_->Take(name);
}

void Pipeline::Rewind() {
  jobs_->Rewind();
}

}  // namespace k2n
