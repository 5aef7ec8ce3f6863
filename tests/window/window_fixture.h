// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The real main window over test drives (folders of a temporary directory),
// with its message boxes going to a recording sink: shared by the window's
// tests and its screenshot tool.
#pragma once

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "drive_provider.h"
#include "main_window.h"
#include "message_sink.h"
#include "sample_files.h"
#include "texts.h"

namespace k2n::window::test {

// The window's controls, found by their object names.
struct Controls {
  ListBox& sourceDrives;
  ListBox& sourceFiles;
  ListBox& destDrives;
  ListBox& destFiles;
  QPushButton& convert;
  QLabel& sourcePath;
  QLabel& destPath;
  QLabel& destWarning;
  QLabel& status;
  QProgressBar& progress;
  QLabel& doneText;
  QLabel& songLabel;
  QLabel& presetLabel;
  QLabel& songCount;
  QLabel& presetCount;
  QAction& about;
  QAction& verify;
};

template <typename Control>
Control& Named(MainWindow& window, const char* name) {
  auto* found = window.findChild<Control*>(QString::fromLatin1(name));
  if (found == nullptr) qFatal("the window has no control named %s", name);
  return *found;
}

inline Controls ControlsOf(MainWindow& window) {
  return {Named<ListBox>(window, "sourceDrives"), Named<ListBox>(window, "sourceFiles"),
          Named<ListBox>(window, "destDrives"),   Named<ListBox>(window, "destFiles"),
          Named<QPushButton>(window, "convert"),  Named<QLabel>(window, "sourcePath"),
          Named<QLabel>(window, "destPath"),      Named<QLabel>(window, "destWarning"),
          Named<QLabel>(window, "status"),        Named<QProgressBar>(window, "progress"),
          Named<QLabel>(window, "doneText"),      Named<QLabel>(window, "songLabel"),
          Named<QLabel>(window, "presetLabel"),   Named<QLabel>(window, "songCount"),
          Named<QLabel>(window, "presetCount"),   Named<QAction>(window, "about"),
          Named<QAction>(window, "verify")};
}

// Whether a run is under way: the window says "Converting ..." until it ends.
inline bool Running(MainWindow& window) {
  return Named<QLabel>(window, "status").text() == Texts::Converting();
}

// What the lower part of the window showed at one moment.
struct LowerPart {
  QString status;
  bool progressVisible = false;
  int progress = 0;
  bool doneVisible = false;
  QString songCount;
  QString presetCount;
  bool operator==(const LowerPart&) const = default;
};

inline LowerPart DisplayOf(MainWindow& window) {
  const Controls c = ControlsOf(window);
  return {c.status.text(),        c.progress.isVisible(), c.progress.value() / MainWindow::kStepsPerEntry,
          c.doneText.isVisible(), c.songCount.text(),     c.presetCount.text()};
}

// Drives that tests change while the window is open.
class TestDrives : public DriveProvider {
 public:
  std::vector<Drive> Drives() const override { return drives; }
  void Change(std::vector<Drive> now) {
    drives = std::move(now);
    emit DrivesChanged();
  }
  std::vector<Drive> drives;
};

// Records every message with what the window showed behind it.
class RecordingSink : public MessageSink {
 public:
  struct Shown {
    Message message;
    LowerPart behind;
  };
  void Show(QWidget* parent, const Message& message) override {
    auto& window = dynamic_cast<MainWindow&>(*parent);
    shown.push_back({message, DisplayOf(window)});
    if (onShow) onShow(window);
  }
  std::vector<Shown> shown;
  std::function<void(MainWindow&)> onShow;
};

inline void WritePreset(const std::filesystem::path& path, Byte version = '3') {
  samples::PresetSpec spec;
  spec.version = version;
  samples::WriteFile(path, samples::MakePreset(spec));
}

inline void WriteSong(const std::filesystem::path& path) {
  samples::SongSpec spec;
  constexpr std::size_t kStreamBytes = 64;
  spec.events = samples::MakeEventStream(kStreamBytes);
  samples::WriteFile(path, samples::MakeSong(spec));
}

// One window over its own test drives, one folder each.
class Bench {
 public:
  explicit Bench(const std::vector<QString>& driveNames, EngineOptions options = {},
                 SignalStop* stop = nullptr) {
    root_ = dir_.path().toStdString();
    for (const QString& name : driveNames) drives.drives.push_back(MakeDrive(name));
    window = std::make_unique<MainWindow>(drives, sink, nullptr, options, stop);
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowExposed(window.get())) qWarning("window not exposed");
  }

  Drive MakeDrive(const QString& name) const {
    const std::filesystem::path root = DrivePath(name);
    std::filesystem::create_directories(root);
    return {name, root, name};
  }
  std::filesystem::path DrivePath(const QString& name) const { return root_ / name.toStdString(); }
  Controls Widgets() const { return ControlsOf(*window); }
  // What a path label stands for: its whole text, also where it is elided.
  QString PathShown(const QLabel& label) const {
    return label.toolTip().isEmpty() ? label.text() : label.toolTip();
  }

  static void Click(QListWidget& list, int row, Qt::KeyboardModifiers modifiers = {}) {
    const QRect rect = list.visualItemRect(list.item(row));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, rect.center());
  }
  void ChooseSource(int row) const { Click(Widgets().sourceDrives, row); }
  void ChooseDest(int row) const { Click(Widgets().destDrives, row); }
  void Convert() const { QTest::mouseClick(&Widgets().convert, Qt::LeftButton); }

  static QStringList Entries(const QListWidget& list) {
    QStringList entries;
    for (int i = 0; i < list.count(); ++i) entries << list.item(i)->text();
    return entries;
  }

  TestDrives drives;
  RecordingSink sink;
  std::unique_ptr<MainWindow> window;

 private:
  QTemporaryDir dir_;
  std::filesystem::path root_;
};

}  // namespace k2n::window::test
