// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// k2n_bench_window SOURCE_ROOT DEST_ROOT: one run of the real main window,
// timed from the click on "Convert" until the run has returned.
//
// The window offers two drives, SOURCE_ROOT (whose TAVORN folder it reads)
// and DEST_ROOT (where it writes into TAVORN, made as Tavorn when missing).
// Messages are counted instead of shown. Prints one line of NAME=VALUE
// pairs: the seconds of the run, the entries of the source folder, how many
// times the progress bar and the whole window were painted, the messages
// and the counts the window shows.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "drive_provider.h"
#include "main_window.h"
#include "message_sink.h"

namespace {

namespace fs = std::filesystem;
using k2n::window::Drive;
using k2n::window::MainWindow;

constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;

class FixedDrives : public k2n::window::DriveProvider {
 public:
  explicit FixedDrives(std::vector<Drive> drives) : drives_(std::move(drives)) {}
  std::vector<Drive> Drives() const override { return drives_; }

 private:
  std::vector<Drive> drives_;
};

class CountingSink : public k2n::window::MessageSink {
 public:
  void Show(QWidget* /*parent*/, const k2n::window::Message& /*message*/) override { ++shown; }
  int shown = 0;
};

class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
  int paints = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: k2n_bench_window SOURCE_ROOT DEST_ROOT\n");
    return kExitUsage;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const FixedDrives drives(
      {{QStringLiteral("Source"), fs::path(argv[1]), {}}, {QStringLiteral("Dest"), fs::path(argv[2]), {}}});
  CountingSink sink;
  MainWindow dialog(drives, sink);
  dialog.show();
  if (!QTest::qWaitForWindowExposed(&dialog)) {
    std::fprintf(stderr, "k2n_bench_window: the window was not shown\n");
    return kExitFailed;
  }

  // The controls, by their object names.
  const auto named = [&dialog](const char* name) {
    return dialog.findChild<QWidget*>(QString::fromLatin1(name));
  };
  const struct {
    QListWidget& sourceDrives;
    QListWidget& destDrives;
    QPushButton& convert;
    QProgressBar& progress;
    QLabel& songCount;
    QLabel& presetCount;
  } controls{
      *qobject_cast<QListWidget*>(named("sourceDrives")), *qobject_cast<QListWidget*>(named("destDrives")),
      *qobject_cast<QPushButton*>(named("convert")),      *qobject_cast<QProgressBar*>(named("progress")),
      *qobject_cast<QLabel*>(named("songCount")),         *qobject_cast<QLabel*>(named("presetCount"))};
  controls.sourceDrives.setCurrentRow(0);
  controls.destDrives.setCurrentRow(1);
  if (!controls.convert.isEnabled()) {
    std::fprintf(stderr, "k2n_bench_window: no source or destination chosen\n");
    return kExitFailed;
  }
  const PaintCounter barPaints(controls.progress);
  const PaintCounter windowPaints(dialog);

  QElapsedTimer timer;
  timer.start();
  controls.convert.click();
  const qint64 nanoseconds = timer.nsecsElapsed();

  std::printf("seconds=%.6f entries=%d bar_paints=%d window_paints=%d messages=%d songs=%s presets=%s\n",
              static_cast<double>(nanoseconds) / 1e9, controls.progress.maximum(), barPaints.paints,
              windowPaints.paints, sink.shown, qPrintable(controls.songCount.text().trimmed()),
              qPrintable(controls.presetCount.text().trimmed()));
  return 0;
}
