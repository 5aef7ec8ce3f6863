// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// k2n_window_screenshots FOLDER: saves the main window's states as PNGs in
// FOLDER: at start with more media than the drive lists show at once, ready,
// running (while a file's message is up), the message box itself, after a
// run, with a destination that cannot be written (as root, on a read-only
// file system mounted for the purpose) and the About box. Set
// QT_SCALE_FACTOR for a scale and LANGUAGE (or LANG) for a language; the
// window is made over test drives.
#include <sys/mount.h>

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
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

// A read-only file system mounted at a folder while this lives; none where
// mounting is not allowed.
class ReadOnlyMount {
 public:
  explicit ReadOnlyMount(const std::filesystem::path& at) : at_(at) {
    mounted_ = ::mount("k2n-screenshots", at.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
  }
  ~ReadOnlyMount() {
    if (mounted_) ::umount(at_.c_str());
  }
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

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
  QTranslator qtTranslator;
  if (qtTranslator.load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qtTranslator);
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.mkpath(QStringLiteral("."))) return kExitFailed;

  const QScreen& screen = *QApplication::primaryScreen();
  std::printf("screen %dx%d available, scale %g\n", screen.availableGeometry().width(),
              screen.availableGeometry().height(), screen.devicePixelRatio());
  using namespace k2n::window::test;
  // FAT labels of up to eleven characters, more of them than a list shows.
  Bench bench({"Home", "SANDISK32GB", "NEWSTICK", "BIGMUSICBST", "MEMORY_CARD", "ORGAN_SONGS", "KINGSTON_MW",
               "PRESETS2024", "BACKUP_DISK", "READ_ONLY"});
  const auto folder = bench.DrivePath("SANDISK32GB") / "TAVORN";
  std::filesystem::create_directory(folder);
  WritePreset(folder / "AB12.TPG");
  WritePreset(folder / "CD34.TPG", '2');
  WriteSong(folder / "SONG1.TMR");
  WriteSong(folder / "a song with a name longer than the view.tmr");
  WriteSong(folder / "two\nlines.tmr");
  WriteSong(folder / "<font size=7 color=red>BIG.tmr");
  // Its message shows the run: a song too short to be one.
  k2n::samples::WriteFile(folder / "SONG2.TMR", k2n::samples::MakeHeader('3'));

  bool saved = Save(*bench.window, out, "start");
  bench.sink.onShow = [&](k2n::window::MainWindow& window) { saved = Save(window, out, "running") && saved; };
  bench.ChooseSource(1);
  bench.ChooseDest(0);
  saved = Save(*bench.window, out, "ready") && saved;
  bench.Convert();
  saved = Save(*bench.window, out, "after-run") && saved;

  // The message of the run as its box shows it.
  if (!bench.sink.shown.empty()) {
    k2n::window::Message message = bench.sink.shown.front().message;
    QTimer::singleShot(0, [&] {
      if (QWidget* box = QApplication::activeModalWidget()) {
        saved = Save(*box, out, "message") && saved;
        box->close();
      }
    });
    k2n::window::MessageBoxes().Show(bench.window.get(), message);
  }

  const ReadOnlyMount readOnly(bench.DrivePath("READ_ONLY"));
  if (readOnly.Mounted()) {
    bench.ChooseSource(1);
    QListWidget& dest = bench.Widgets().destDrives;
    dest.scrollToItem(dest.item(dest.count() - 1));
    bench.ChooseDest(dest.count() - 1);
    saved = Save(*bench.window, out, "read-only-destination") && saved;
  }

  k2n::window::AboutDialog about(bench.window.get());
  about.show();
  saved = QTest::qWaitForWindowExposed(&about) && Save(about, out, "about") && saved;
  return saved ? 0 : kExitFailed;
}
