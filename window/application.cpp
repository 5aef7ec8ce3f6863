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

// The id of the program on the desktop: the name of its desktop entry and
// icon, its Wayland app id and the class of its X11 window.
constexpr auto kApplicationId = "io.github.k2n.K2N";

// Answers --help and -V/--version on standard output and exits; refuses,
// and exits, on options it does not know or values it does not take.
void ParseCommandLine(const QCoreApplication& app) {
  QCommandLineParser parser;
  parser.setApplicationDescription(Texts::CommandLineDescription());
  parser.addHelpOption();
  // -V as k2n-convert takes it; Qt's own option takes -v. Its text is
  // Qt's, in Qt's translation.
  constexpr const char* kQtTexts = "QCommandLineParser";
  const QCommandLineOption version(QStringList{QStringLiteral("V"), QStringLiteral("version")},
                                   QCoreApplication::translate(kQtTexts, "Displays version information."));
  parser.addOption(version);
  parser.process(app);
  if (parser.isSet(version)) parser.showVersion();
}

// Whether an argument names one of the options that only ask for an
// answer, with or without a value, which needs no display.
bool OnlyAsks(int argc, char** argv) {
  constexpr std::string_view kAnswers[] = {"-h", "-?", "-V", "--help", "--help-all", "--version"};
  for (const std::string_view argument : std::span(argv, static_cast<std::size_t>(argc)).subspan(1)) {
    const std::string_view name =
        argument.starts_with("--") ? argument.substr(0, argument.find('=')) : argument;
    for (const std::string_view answer : kAnswers) {
      if (answer == name) return true;
    }
  }
  return false;
}

// Whether the window could be shown: a platform named, or a display.
bool HasDisplay(int argc, char** argv) {
  for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    if (!qEnvironmentVariableIsEmpty(variable)) return true;
  }
  for (const std::string_view argument : std::span(argv, static_cast<std::size_t>(argc)).subspan(1)) {
    if (argument == "-platform" || argument.starts_with("-platform=")) return true;
  }
  return false;
}

void Describe() {
  QCoreApplication::setApplicationVersion(QStringLiteral(K2N_VERSION));
}

}  // namespace

int RunApplication(int& argc, char** argv, SignalStop& stop) {
  // Without a display the command line is answered or refused all the
  // same; a command line that asks for the window then fails as Qt does.
  if (OnlyAsks(argc, argv) || !HasDisplay(argc, argv)) {
    const QCoreApplication app(argc, argv);
    Describe();
    const Translations translations;
    ParseCommandLine(app);  // exits when it answers or refuses
  }
  QApplication app(argc, argv);
  Describe();
  const Translations translations;
  ParseCommandLine(app);
  // The application name, which --version shows, becomes the id now: Qt
  // makes the window's class of it. The message boxes are captioned with
  // the executable's name.
  QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationId));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
  QApplication::setWindowIcon(ApplicationIcon());

  MountedDrives drives;
  MessageBoxes boxes;
  MainWindow window(drives, boxes, nullptr, {}, &stop);
  window.exec();
  const int signal = stop.Signal();
  return signal != 0 ? SignalStop::ExitStatus(signal) : 0;
}

}  // namespace k2n::window
