// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The main window: two drive lists with their folder views, "Convert", the
// path labels and the display of a run. It chooses the folders and shows
// the run; the engine it owns does the converting, on a thread of its own
// while the window keeps painting and takes no input.
#pragma once

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drive_provider.h"
#include "list_box.h"
#include "message_sink.h"
#include "run/conversion_engine.h"
#include "run/signal_stop.h"

namespace k2n::window {

class MainWindow;

// Hands the engine's notifications from the run's thread to the window on
// its own, in the order given. A message about a file and the end of the
// run wait until the window has shown them.
class RunRelay : public ConversionProgress, public UserMessages {
 public:
  explicit RunRelay(MainWindow& window) : window_(window) {}
  void OnRunStarted(int entries) override;
  void OnEntryStarting(int index) override;
  void OnRunFinished(std::string_view songCountText, std::string_view presetCountText) override;
  void ShowFileMessage(const FileMessage& message) override;

 private:
  MainWindow& window_;
};

class MainWindow : public QDialog, public ConversionProgress, public UserMessages {
  Q_OBJECT

 public:
  // `stop`, where termination signals are taken: the first one stops a
  // run going, whose counts the window shows, and then closes the window.
  MainWindow(const DriveProvider& drives, MessageSink& messages, QWidget* parent = nullptr,
             EngineOptions options = {}, SignalStop* stop = nullptr);
  ~MainWindow() override;

  // The run's display, on the window's thread.
  void OnRunStarted(int entries) override;
  void OnEntryStarting(int index) override;
  void OnRunFinished(std::string_view songCountText, std::string_view presetCountText) override;
  // A file that could not be converted, shown while the run waits.
  void ShowFileMessage(const FileMessage& message) override;

  // The bar takes this many steps for each entry, so that it moves within a
  // long file too.
  static constexpr int kStepsPerEntry = 100;
  // Files at least this long move the bar while they are converted.
  static constexpr std::uint64_t kLongFile = 4ULL << 20;

 public slots:
  void ShowAbout();
  // Checks the destination chosen against the source chosen: converts the
  // source's files in memory and compares them with what the destination
  // medium holds, with progress in the run's display and the result in
  // one message.
  void Verify();
  void OpenContextMenu();
  void RefreshDrives();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // The About entry, the only one of the window's menu; opened from the
  // keyboard, the menu starts on it, so that one Enter chooses it.
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private slots:
  void ChooseSource();
  void ChooseDestination();
  void Convert();

 private:
  // Moves the bar within the entry under way, where it is a long file.
  void ShowProgressWithinEntry();
  void LayOut();
  // The start state: nothing chosen, counters 0, "Convert" disabled, both
  // drive lists refilled, both path labels "not selected".
  void EnterStartState();
  void FillDriveLists();
  void DisableConvert();
  void ForgetSource();
  void ForgetDestination();
  void ShowPath(QLabel& label, const std::filesystem::path& folder);
  // Says in the window why files cannot be written into the destination
  // (a system error number); nothing for 0.
  void ShowDestinationWarning(int systemError);
  // Puts the whole window, frame and title bar included, on the screen's
  // free area, centred where it fits. The frame is known once the desktop
  // has decorated the window: until then each move places it again.
  void PlaceOnScreen();
  // Runs the conversion (or `work`) on a thread of its own; answers what
  // ended it early, if anything.
  std::exception_ptr RunInBackground();
  std::exception_ptr RunInBackground(const std::function<void()>& work);
  // Shows an error that ended a run or a verification.
  void ReportFailure(const std::exception_ptr& failure);
  void ReportRunError(const QString& failure, const QString& file);
  // The run's display as a run (or a verification) starts.
  void ShowRunStarting(const QString& status);
  void ClearRunDisplay();
  // Paints the window at once, so that each step of the display shows.
  void PaintNow();
  // A termination signal came: closes the boxes and menus open over the
  // window, so that a run waiting for one goes on to its stop, and the
  // window itself when no run is going.
  void StopForSignal();

  const DriveProvider& drives_;
  MessageSink& messages_;
  RunRelay relay_{*this};
  ConversionEngine engine_;

  std::vector<Drive> driveList_;                     // what both drive lists show
  std::optional<std::filesystem::path> sourceRoot_;  // the drives chosen
  std::optional<std::filesystem::path> destRoot_;
  bool running_ = false;
  int entry_ = 0;         // the entry under way
  int steps_ = 1;         // the bar's steps for each entry
  QTimer withinEntry_;    // asks how far the entry under way has come
  bool placing_ = false;  // between the first show and the frame being known
  bool placed_ = false;

  // In tab order.
  ListBox sourceDrives_{this};
  ListBox sourceFiles_{this};
  QLabel sourceViewHeading_{this};
  QLabel sourceDriveHeading_{this};
  QLabel sourceLabel_{this};
  QPushButton convert_{this};
  QLabel destLabel_{this};
  QLabel sourcePath_{this};
  QLabel destPath_{this};
  QLabel destWarning_{this};
  QLabel doneText_{this};
  QLabel songLabel_{this};
  QLabel presetLabel_{this};
  QLabel songCount_{this};
  QLabel presetCount_{this};
  QProgressBar progress_{this};
  QLabel status_{this};
  ListBox destDrives_{this};
  ListBox destFiles_{this};
  QLabel destDriveHeading_{this};
  QLabel destViewHeading_{this};
  QAction about_{this};
  QAction verify_{this};
  QShortcut contextMenuKey_{QKeySequence(Qt::SHIFT | Qt::Key_F10), this};

  SignalStop* stop_;
  // Last: signals stop reaching the window before anything of it goes.
  std::optional<SignalStop::Quitting> quitting_;
};

// The program's title, which captions its message boxes: the executable's
// file name without extension.
QString ProgramTitle();

}  // namespace k2n::window
