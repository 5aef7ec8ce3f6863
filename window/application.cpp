// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "application.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <span>
#include <string_view>

#include "drive_provider.h"
#include "icon.h"
#include "k2n_version.h"
#include "main_window.h"
#include "message_sink.h"
#include "texts.h"

namespace k2n::window {
namespace {

// The program's texts and Qt's own (the buttons of the message boxes), in
// the language of the system where a translation exists; installed while
// this lives.
class Translations {
 public:
  Translations() {
    if (own_.load(QLocale(), QStringLiteral("k2n"), QStringLiteral("_"), QStringLiteral(":/i18n"))) {
      QCoreApplication::installTranslator(&own_);
    }
    if (qt_.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(&qt_);
    }
  }

 private:
  QTranslator own_;
  QTranslator qt_;
};

// Answers --help and --version on standard output and exits; rejects
// options it does not know.
void ParseCommandLine(const QCoreApplication& app) {
  QCommandLineParser parser;
  parser.setApplicationDescription(Texts::Description());
  parser.addHelpOption();
  parser.addVersionOption();
  parser.process(app);
}

// Whether the command line only asks for an answer, which needs no display.
bool OnlyAsks(int argc, char** argv) {
  constexpr std::string_view kAnswers[] = {"-h", "--help", "-?", "--help-all", "-v", "--version"};
  for (const char* argument : std::span(argv, static_cast<std::size_t>(argc)).subspan(1)) {
    for (const std::string_view answer : kAnswers) {
      if (answer == argument) return true;
    }
  }
  return false;
}

void Describe() {
  // The application name stays the executable's: it captions the message boxes.
  QCoreApplication::setApplicationVersion(QStringLiteral(K2N_VERSION));
}

}  // namespace

int RunApplication(int& argc, char** argv) {
  if (OnlyAsks(argc, argv)) {
    const QCoreApplication app(argc, argv);
    Describe();
    const Translations translations;
    ParseCommandLine(app);  // exits
  }
  QApplication app(argc, argv);
  Describe();
  QApplication::setDesktopFileName(QStringLiteral("k2n"));
  QApplication::setWindowIcon(ApplicationIcon());
  const Translations translations;
  ParseCommandLine(app);

  MountedDrives drives;
  MessageBoxes boxes;
  MainWindow window(drives, boxes);
  window.exec();
  return 0;
}

}  // namespace k2n::window
