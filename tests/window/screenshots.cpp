// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// k2n_window_screenshots FOLDER: saves the main window at start, ready,
// running (while a file's message is up), after a run, and the About box,
// as PNGs in FOLDER. Set QT_SCALE_FACTOR for a scale and LANGUAGE (or
// LANG) for a language; the window is made over test drives.
#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <cstdio>

#include "about_dialog.h"
#include "window_fixture.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;

bool Save(QWidget& widget, const QDir& folder, const QString& name) {
  const QString file = folder.filePath(name + QStringLiteral(".png"));
  if (widget.grab().save(file)) {
    std::printf("%s %dx%d\n", qPrintable(file), widget.width(), widget.height());
    return true;
  }
  std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: k2n_window_screenshots FOLDER\n");
    return kExitUsage;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTranslator translator;
  if (translator.load(QLocale(), "k2n", "_", ":/i18n")) QApplication::installTranslator(&translator);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.mkpath(QStringLiteral("."))) return kExitFailed;

  const QScreen& screen = *QApplication::primaryScreen();
  std::printf("screen %dx%d available, scale %g\n", screen.availableGeometry().width(),
              screen.availableGeometry().height(), screen.devicePixelRatio());
  using namespace k2n::window::testing;
  Bench bench({"Home", "SanDisk Ultra Fit"});
  const auto folder = bench.DrivePath("SanDisk Ultra Fit") / "TAVORN";
  std::filesystem::create_directory(folder);
  WritePreset(folder / "AB12.TPG");
  WritePreset(folder / "CD34.TPG", '2');
  WriteSong(folder / "SONG1.TMR");
  WriteSong(folder / "a song with a name longer than the view.tmr");
  k2n::samples::WriteFile(folder / "SONG2.TMR", k2n::samples::MakeHeader('3'));  // its message shows the run

  bool saved = Save(*bench.window, out, "start");
  bench.sink.onShow = [&](k2n::window::MainWindow& window) { saved = Save(window, out, "running") && saved; };
  bench.ChooseSource(1);
  bench.ChooseDest(0);
  saved = Save(*bench.window, out, "ready") && saved;
  bench.Convert();
  saved = Save(*bench.window, out, "after-run") && saved;
  k2n::window::AboutDialog about(bench.window.get());
  about.show();
  saved = QTest::qWaitForWindowExposed(&about) && Save(about, out, "about") && saved;
  return saved ? 0 : kExitFailed;
}
