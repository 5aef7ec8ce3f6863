// Drives the real main window on the offscreen platform: test drives are
// folders of a temporary directory, message boxes go to a recording sink,
// and what the window paints during a run is recorded from its paint events.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "about_dlg.h"
#include "drive_provider.h"
#include "failing_file_system.h"
#include "file_layer.h"
#include "k2n_dlg.h"
#include "listing.h"
#include "message_sink.h"
#include "sample_files.h"

using k2n::window::CK2NXDlg;
using k2n::window::Drive;
using k2n::window::Message;
namespace fs = std::filesystem;
namespace samples = k2n::samples;

namespace {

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

// For the messages of failed comparisons.
char* toString(const LowerPart& d) {
  return QTest::toString(QStringLiteral("{status \"%1\", bar %2 at %3, done %4, counts \"%5\" \"%6\"}")
                             .arg(d.status)
                             .arg(d.progressVisible ? "shown" : "hidden")
                             .arg(d.progress)
                             .arg(d.doneVisible ? "shown" : "hidden")
                             .arg(d.songCount, d.presetCount));
}

LowerPart DisplayOf(const QWidget& dialog) {
  const auto* bar = dialog.findChild<QProgressBar*>("IDC_PROGRESS");
  return {dialog.findChild<QLabel*>("IDC_STATUS")->text(),
          bar->isVisible(),
          bar->value(),
          dialog.findChild<QLabel*>("IDC_DONE_TEXT")->isVisible(),
          dialog.findChild<QLabel*>("IDC_SONG_COUNT")->text(),
          dialog.findChild<QLabel*>("IDC_PRESET_COUNT")->text()};
}

class TestDrives : public k2n::window::DriveProvider {
 public:
  std::vector<Drive> Drives() const override { return drives; }
  std::vector<Drive> drives;
};

// Records every message with what the window showed behind it.
class RecordingSink : public k2n::window::MessageSink {
 public:
  struct Shown {
    Message message;
    LowerPart behind;
  };
  void Show(QWidget* parent, const Message& message) override {
    shown.push_back({message, DisplayOf(*parent)});
    if (onShow) onShow(*parent);
  }
  std::vector<Shown> shown;
  std::function<void(QWidget&)> onShow;
};

// Records the display each time one of the watched controls is painted.
class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(QWidget& dialog) : dialog_(dialog) {
    for (const char* name : {"IDC_STATUS", "IDC_PROGRESS", "IDC_DONE_TEXT", "IDC_SONG_COUNT"}) {
      dialog.findChild<QWidget*>(name)->installEventFilter(this);
    }
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      const LowerPart now = DisplayOf(dialog_);
      if (painted.empty() || !(painted.back() == now)) painted.push_back(now);
    }
    return QObject::eventFilter(watched, event);
  }
  std::vector<LowerPart> painted;

 private:
  QWidget& dialog_;
};

const QString kEleven = QStringLiteral("           ");
const QString kThree = QStringLiteral("   ");

QString Shown(const fs::path& folder) {
  return QString::fromStdString((folder / "").string());
}

void WritePreset(const fs::path& path, k2n::Byte version = '3') {
  samples::PresetSpec spec;
  spec.version = version;
  samples::WriteFile(path, samples::MakePreset(spec));
}
void WriteSong(const fs::path& path) {
  samples::SongSpec spec;
  spec.events = samples::MakeEventStream(64);
  samples::WriteFile(path, samples::MakeSong(spec));
}

int CountFiles(const fs::path& folder) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(folder)) n += e.is_regular_file() ? 1 : 0;
  return n;
}

// One window over its own test drives.
class Bench {
 public:
  explicit Bench(const std::vector<QString>& driveNames, k2n::EngineOptions options = {}) {
    root_ = dir_.path().toStdString();
    for (const QString& name : driveNames) {
      fs::create_directory(root_ / name.toStdString());
      drives_.drives.push_back({name, root_ / name.toStdString()});
    }
    dialog = std::make_unique<CK2NXDlg>(drives_, sink, nullptr, options);
    dialog->show();
    dialog->activateWindow();
    if (!QTest::qWaitForWindowExposed(dialog.get())) qWarning("window not exposed");
  }

  fs::path DrivePath(const QString& name) const { return root_ / name.toStdString(); }
  template <typename T = QWidget>
  T* Control(const char* name) const {
    return dialog->findChild<T*>(name);
  }
  QListWidget* List(const char* name) const { return Control<QListWidget>(name); }
  QString Text(const char* name) const { return Control<QLabel>(name)->text(); }
  // What a path label stands for: its whole text, also where it is elided.
  QString PathShown(const char* name) const {
    auto* label = Control<QLabel>(name);
    return label->toolTip().isEmpty() ? label->text() : label->toolTip();
  }

  void Click(QListWidget* list, int row) {
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  }
  void ChooseSource(int row) { Click(List("IDC_SOURCE_DRIVES"), row); }
  void ChooseDest(int row) { Click(List("IDC_DEST_DRIVES"), row); }
  void Convert() { QTest::mouseClick(Control<QPushButton>("IDC_CONVERT"), Qt::LeftButton); }

  static QStringList Entries(const QListWidget* list) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i) entries << list->item(i)->text();
    return entries;
  }

  RecordingSink sink;
  std::unique_ptr<CK2NXDlg> dialog;

 private:
  QTemporaryDir dir_;
  fs::path root_;
  TestDrives drives_;
};

void CheckStartState(const Bench& bench) {
  QVERIFY(!bench.Control("IDC_CONVERT")->isEnabled());
  QCOMPARE(bench.Text("IDC_SOURCE_PATH"), QStringLiteral("Source Not Selected"));
  QCOMPARE(bench.Text("IDC_DEST_PATH"), QStringLiteral("Destination Not Selected"));
  for (const char* name : {"IDC_SOURCE_DRIVES", "IDC_DEST_DRIVES"}) {
    QVERIFY2(bench.List(name)->selectedItems().isEmpty(), name);
  }
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void startState();
  void selectionStates_data();
  void selectionStates();
  void brandFolder_data();
  void brandFolder();
  void arrowKeysCreateDestinationFolders();
  void sameDriveBothWays_data();
  void sameDriveBothWays();
  void runDisplayAndReset();
  void fileMessagesDuringRun_data();
  void fileMessagesDuringRun();
  void errorEndingRun_data();
  void errorEndingRun();
  void keys_data();
  void keys();
  void singleAboutEntry();
  void progressBeyondSixteenBits();
  void driveList_data();
  void driveList();
  void screenshots();
};

void WindowTest::startState() {
  Bench bench({"Alpha", "beta", "Gamma"});
  QCOMPARE(bench.dialog->windowTitle(), QStringLiteral("Tavorn K to N  File Converter"));
  QVERIFY(!bench.dialog->windowIcon().isNull());
  CheckStartState(bench);
  for (const char* name : {"IDC_SOURCE_DRIVES", "IDC_DEST_DRIVES"}) {
    QCOMPARE(Bench::Entries(bench.List(name)), QStringList({"Alpha", "beta", "Gamma"}));
  }
  QCOMPARE(bench.List("IDC_SOURCE_FILES")->count(), 0);
  QCOMPARE(bench.List("IDC_DEST_FILES")->count(), 0);
  QCOMPARE(DisplayOf(*bench.dialog),
           (LowerPart{"", false, bench.Control<QProgressBar>("IDC_PROGRESS")->value(), false, "", ""}));
  for (const char* hidden : {"IDC_SONG_LABEL", "IDC_PRESET_LABEL"})
    QVERIFY(!bench.Control(hidden)->isVisible());
  QCOMPARE(QApplication::focusWidget(), bench.List("IDC_SOURCE_DRIVES"));
  // Every control lies inside the window, the two columns side by side.
  const QRect client = bench.dialog->rect();
  for (const QWidget* child : bench.dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    QVERIFY2(client.contains(child->geometry()), qPrintable(child->objectName()));
  }
  QVERIFY(bench.List("IDC_SOURCE_FILES")->geometry().right() <
          bench.List("IDC_DEST_DRIVES")->geometry().left());
  // Nothing is created by looking.
  QVERIFY(!fs::exists(bench.DrivePath("Alpha") / "Tavorn"));
}

// Choices are written as "s1 d0": source drive 1, then destination drive 0.
// Drive 0 has a TAVORN folder, drives 1 and 2 have none.
void WindowTest::selectionStates_data() {
  QTest::addColumn<QString>("choices");
  QTest::addColumn<bool>("convertEnabled");
  QTest::addColumn<QString>("source");  // folder below the drives, empty: not selected
  QTest::addColumn<QString>("dest");
  QTest::newRow("source chosen") << "s0" << false << "A/TAVORN"
                                 << "";
  QTest::newRow("destination chosen") << "d1" << false << ""
                                      << "B/Tavorn";
  QTest::newRow("ready, source first") << "s0 d1" << true << "A/TAVORN"
                                       << "B/Tavorn";
  QTest::newRow("ready, destination first") << "d1 s0" << true << "A/TAVORN"
                                            << "B/Tavorn";
  QTest::newRow("new source keeps destination") << "s0 d1 s2" << true << "C"
                                                << "B/Tavorn";
  QTest::newRow("new destination keeps source") << "s0 d1 d0" << true << "A/TAVORN"
                                                << "A/TAVORN";
}

void WindowTest::selectionStates() {
  QFETCH(QString, choices);
  QFETCH(bool, convertEnabled);
  QFETCH(QString, source);
  QFETCH(QString, dest);
  Bench bench({"A", "B", "C"});
  fs::create_directory(bench.DrivePath("A") / "TAVORN");
  WritePreset(bench.DrivePath("A") / "TAVORN" / "AB12.TPG");
  const fs::path drives = bench.DrivePath("A").parent_path();
  for (const QString& choice : choices.split(' ')) {
    const int row = choice.mid(1).toInt();
    choice.startsWith('s') ? bench.ChooseSource(row) : bench.ChooseDest(row);
  }
  QCOMPARE(bench.Control("IDC_CONVERT")->isEnabled(), convertEnabled);
  QCOMPARE(bench.PathShown("IDC_SOURCE_PATH"),
           source.isEmpty() ? QStringLiteral("Source Not Selected") : Shown(drives / source.toStdString()));
  QCOMPARE(bench.PathShown("IDC_DEST_PATH"),
           dest.isEmpty() ? QStringLiteral("Destination Not Selected") : Shown(drives / dest.toStdString()));
  if (source == "A/TAVORN") {
    QCOMPARE(Bench::Entries(bench.List("IDC_SOURCE_FILES")), QStringList({"[..]", "AB12.TPG"}));
  }
}

// The drive holds the folders and files named (a trailing "/" marks a
// folder); the window is to use `used` below the drive ("" for the root)
// and, on the destination side, to have created `created`.
void WindowTest::brandFolder_data() {
  QTest::addColumn<bool>("destination");
  QTest::addColumn<QString>("content");
  QTest::addColumn<QString>("used");
  QTest::addColumn<int>("folders");  // on the drive afterwards
  QTest::newRow("source TAVORN") << false << "TAVORN/"
                                 << "TAVORN" << 1;
  QTest::newRow("source tavorn") << false << "tavorn/"
                                 << "tavorn" << 1;
  QTest::newRow("source TaVoRn") << false << "TaVoRn/"
                                 << "TaVoRn" << 1;
  QTest::newRow("source without folder uses root") << false << "other/"
                                                   << "" << 1;
  QTest::newRow("source: a file is no folder") << false << "TAVORN"
                                               << "" << 0;
  QTest::newRow("source: longer name is another folder") << false << "TAVORN2/"
                                                         << "" << 1;
  QTest::newRow("source: first of two spellings") << false << "tavorn/ TAVORN/"
                                                  << "TAVORN" << 2;
  QTest::newRow("destination tavorn") << true << "tavorn/"
                                      << "tavorn" << 1;
  QTest::newRow("destination created") << true << ""
                                       << "Tavorn" << 1;
  QTest::newRow("destination: a file is no folder") << true << "tavorn"
                                                    << "Tavorn" << 1;
  QTest::newRow("destination: other folders stay") << true << "other/ TAVORN2/"
                                                   << "Tavorn" << 3;
}

void WindowTest::brandFolder() {
  QFETCH(bool, destination);
  QFETCH(QString, content);
  QFETCH(QString, used);
  QFETCH(int, folders);
  Bench bench({"E"});
  const fs::path drive = bench.DrivePath("E");
  for (const QString& item : content.split(' ', Qt::SkipEmptyParts)) {
    if (item.endsWith('/')) {
      fs::create_directory(drive / item.chopped(1).toStdString());
      samples::WriteFile(drive / item.chopped(1).toStdString() / ("in-" + item.chopped(1).toStdString()), {});
    } else {
      samples::WriteFile(drive / item.toStdString(), {});
    }
  }
  const fs::path folder = used.isEmpty() ? drive : drive / used.toStdString();
  destination ? bench.ChooseDest(0) : bench.ChooseSource(0);

  QVERIFY(fs::is_directory(folder));
  QCOMPARE(bench.PathShown(destination ? "IDC_DEST_PATH" : "IDC_SOURCE_PATH"), Shown(folder));
  std::vector<std::string> expected = k2n::ListFolder(folder);
  QCOMPARE(Bench::Entries(bench.List(destination ? "IDC_DEST_FILES" : "IDC_SOURCE_FILES")).size(),
           static_cast<qsizetype>(expected.size()));
  // A source choice creates nothing; a destination choice only its folder.
  int found = 0;
  for (const auto& e : fs::directory_iterator(drive)) found += e.is_directory() ? 1 : 0;
  QCOMPARE(found, folders);
}

void WindowTest::arrowKeysCreateDestinationFolders() {
  Bench bench({"P", "Q", "R"});
  QListWidget* sourceDrives = bench.List("IDC_SOURCE_DRIVES");
  sourceDrives->setFocus();
  QTest::keyClick(sourceDrives, Qt::Key_Down);
  QCOMPARE(bench.PathShown("IDC_SOURCE_PATH"), Shown(bench.DrivePath("P")));
  QTest::keyClick(sourceDrives, Qt::Key_Down);
  QTest::keyClick(sourceDrives, Qt::Key_Down);
  for (const char* d : {"P", "Q", "R"}) QVERIFY(!fs::exists(bench.DrivePath(d) / "Tavorn"));
  QCOMPARE(bench.PathShown("IDC_SOURCE_PATH"), Shown(bench.DrivePath("R")));

  QListWidget* destDrives = bench.List("IDC_DEST_DRIVES");
  destDrives->setFocus();
  QTest::keyClick(destDrives, Qt::Key_Down);
  QVERIFY(fs::is_directory(bench.DrivePath("P") / "Tavorn"));
  QVERIFY(!fs::exists(bench.DrivePath("Q") / "Tavorn"));
  QTest::keyClick(destDrives, Qt::Key_Down);
  QTest::keyClick(destDrives, Qt::Key_Down);
  for (const char* d : {"P", "Q", "R"}) QVERIFY2(fs::is_directory(bench.DrivePath(d) / "Tavorn"), d);
  QCOMPARE(bench.PathShown("IDC_DEST_PATH"), Shown(bench.DrivePath("R") / "Tavorn"));
  QVERIFY(bench.Control("IDC_CONVERT")->isEnabled());
}

void WindowTest::sameDriveBothWays_data() {
  QTest::addColumn<bool>("destinationFirst");
  QTest::addColumn<QString>("source");
  QTest::newRow("destination first: one folder") << true << "Tavorn";
  QTest::newRow("source first: root into new folder") << false << "";
}

void WindowTest::sameDriveBothWays() {
  QFETCH(bool, destinationFirst);
  QFETCH(QString, source);
  Bench bench({"S"});
  const fs::path drive = bench.DrivePath("S");
  WritePreset(drive / "AB12.TPG");
  if (destinationFirst) {
    bench.ChooseDest(0);
    bench.ChooseSource(0);
  } else {
    bench.ChooseSource(0);
    bench.ChooseDest(0);
  }
  const fs::path sourceFolder = source.isEmpty() ? drive : drive / source.toStdString();
  QCOMPARE(bench.PathShown("IDC_SOURCE_PATH"), Shown(sourceFolder));
  QCOMPARE(bench.PathShown("IDC_DEST_PATH"), Shown(drive / "Tavorn"));
  QVERIFY(bench.Control("IDC_CONVERT")->isEnabled());
  bench.Convert();
  QCOMPARE(bench.Text("IDC_PRESET_COUNT"), destinationFirst ? QStringLiteral("0") : QStringLiteral("1"));
  QCOMPARE(fs::exists(drive / "Tavorn" / "NB12.NPG"), !destinationFirst);
}

void WindowTest::runDisplayAndReset() {
  Bench bench({"Dest", "Src"});
  const fs::path folder = bench.DrivePath("Src") / "TAVORN";
  fs::create_directory(folder);
  WritePreset(folder / "AB12.TPG");
  WritePreset(folder / "cd34.tpg", '2');
  WritePreset(folder / "EF56.Tpg");
  WriteSong(folder / "SONG1.TMR");
  WriteSong(folder / "song2.tmr");
  samples::WriteFile(folder / "readme.txt", {'x'});
  const int entries = static_cast<int>(k2n::ListFolder(folder).size());  // with "[..]"

  for (int run = 0; run < 2; ++run) {
    bench.ChooseSource(1);
    bench.ChooseDest(0);
    const QStringList destView = Bench::Entries(bench.List("IDC_DEST_FILES"));
    std::optional<PaintRecorder> recorder(*bench.dialog);
    bench.Convert();
    const std::vector<LowerPart> painted = recorder->painted;
    recorder.reset();

    QVERIFY(!painted.empty());
    // The result of the run before is cleared before anything is converted.
    QCOMPARE(painted.front(),
             (LowerPart{"Converting ...", false, painted.front().progress, false, kThree, kThree}));
    // The bar shows every step, in order, while the status reads "Converting ...".
    std::vector<int> steps;
    for (const LowerPart& d : painted) {
      if (!d.progressVisible) continue;
      QCOMPARE(d.status, QStringLiteral("Converting ..."));
      QCOMPARE(d.songCount, kThree);
      if (steps.empty() || steps.back() != d.progress) steps.push_back(d.progress);
    }
    std::vector<int> expected(static_cast<std::size_t>(entries));
    std::iota(expected.begin(), expected.end(), 0);
    QCOMPARE(steps, expected);
    QCOMPARE(bench.Control<QProgressBar>("IDC_PROGRESS")->maximum(), entries);
    // The result is painted before the run returns.
    QCOMPARE(painted.back(), (LowerPart{kEleven, false, painted.back().progress, true, "2", "3"}));

    // After the run: the start state, with the result still shown.
    CheckStartState(bench);
    QCOMPARE(DisplayOf(*bench.dialog), painted.back());
    QVERIFY(bench.Control("IDC_SONG_LABEL")->isVisible());
    QVERIFY(bench.Control("IDC_PRESET_LABEL")->isVisible());
    QCOMPARE(Bench::Entries(bench.List("IDC_DEST_FILES")), destView);
    QCOMPARE(CountFiles(bench.DrivePath("Dest") / "Tavorn"), 5);
    QVERIFY(bench.sink.shown.empty());
  }
}

// Each row leaves one file that cannot be converted among good ones.
void WindowTest::fileMessagesDuringRun_data() {
  QTest::addColumn<QString>("fault");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("file");  // below the drives
  QTest::addColumn<QString>("songs");
  QTest::addColumn<QString>("presets");
  QTest::newRow("incomplete preset") << "short AB12.TPG"
                                     << "Source Preset File is incomplete"
                                     << "Src/TAVORN/AB12.TPG"
                                     << "1"
                                     << "1";
  QTest::newRow("incomplete song") << "short S1.TMR"
                                   << "Source Music File is incomplete"
                                   << "Src/TAVORN/S1.TMR"
                                   << "0"
                                   << "2";
  QTest::newRow("destination taken by a folder") << "block NB12.NPG"
                                                 << "Could not open Destination Preset File"
                                                 << "Dest/Tavorn/NB12.NPG"
                                                 << "1"
                                                 << "1";
}

void WindowTest::fileMessagesDuringRun() {
  QFETCH(QString, fault);
  QFETCH(QString, text);
  QFETCH(QString, file);
  QFETCH(QString, songs);
  QFETCH(QString, presets);
  Bench bench({"Dest", "Src"});
  const fs::path drives = bench.DrivePath("Src").parent_path();
  const fs::path folder = bench.DrivePath("Src") / "TAVORN";
  fs::create_directory(folder);
  WritePreset(folder / "AB12.TPG");
  WritePreset(folder / "CD34.TPG");
  WriteSong(folder / "S1.TMR");
  const QStringList what = fault.split(' ');
  if (what[0] == "short") {
    samples::WriteFile(folder / what[1].toStdString(), samples::MakeHeader('3'));
  } else {
    fs::create_directories(bench.DrivePath("Dest") / "Tavorn" / what[1].toStdString());
  }
  bench.ChooseSource(1);
  bench.ChooseDest(0);
  bench.Convert();

  QCOMPARE(bench.sink.shown.size(), std::size_t{1});
  const RecordingSink::Shown& shown = bench.sink.shown.front();
  QCOMPARE(shown.message.icon, Message::Icon::Warning);
  QCOMPARE(shown.message.caption, QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
  QCOMPARE(shown.message.text, text);
  QCOMPARE(shown.message.informativeText, QString::fromStdString((drives / file.toStdString()).string()));
  // Shown during the run, which then goes on to its end.
  QCOMPARE(shown.behind.status, QStringLiteral("Converting ..."));
  QVERIFY(shown.behind.progressVisible);
  QCOMPARE(DisplayOf(*bench.dialog),
           (LowerPart{kEleven, false, DisplayOf(*bench.dialog).progress, true, songs, presets}));
}

// Each row ends a run with an error; then a run without the cause counts
// the whole folder from 0.
void WindowTest::errorEndingRun_data() {
  QTest::addColumn<QString>("cause");
  QTest::addColumn<QString>("failure");
  QTest::addColumn<QString>("file");  // below the drives
  QTest::newRow("source folder gone") << "gone"
                                      << "cannot list folder"
                                      << "Src/TAVORN";
  QTest::newRow("name without destination name") << "abctpg"
                                                 << "no destination name"
                                                 << "abctpg";
  QTest::newRow("read error") << "read"
                              << "read error"
                              << "Src/TAVORN/AB12.TPG";
}

void WindowTest::errorEndingRun() {
  QFETCH(QString, cause);
  QFETCH(QString, failure);
  QFETCH(QString, file);
  k2n::test::FailingFileSystem faults;
  Bench bench({"Dest", "Src"}, {.fileSystem = &faults});
  const fs::path drives = bench.DrivePath("Src").parent_path();
  const fs::path folder = bench.DrivePath("Src") / "TAVORN";
  fs::create_directory(folder);
  WritePreset(folder / "AB12.TPG");
  WriteSong(folder / "S1.TMR");
  if (cause == "abctpg") WritePreset(folder / "abctpg");
  bench.ChooseSource(1);
  bench.ChooseDest(0);
  if (cause == "gone") fs::remove_all(folder);
  if (cause == "read") faults.FailNth(k2n::test::FileOp::Read, 1);
  bench.Convert();
  if (cause == "read") QCOMPARE(faults.FailedOp(), k2n::test::FileOp::Read);

  QCOMPARE(bench.sink.shown.size(), std::size_t{1});
  const RecordingSink::Shown& shown = bench.sink.shown.front();
  QCOMPARE(shown.message.icon, Message::Icon::Critical);
  QCOMPARE(shown.message.caption, QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
  QVERIFY2(shown.message.text.contains(failure), qPrintable(shown.message.text));
  const QString where =
      file.contains('/') ? QString::fromStdString((drives / file.toStdString()).string()) : file;
  QVERIFY2(shown.message.informativeText.contains(where), qPrintable(shown.message.informativeText));
  QCOMPARE(shown.behind.status, QStringLiteral("Converting ..."));
  // Afterwards the display is cleared and the window in its start state.
  QCOMPARE(DisplayOf(*bench.dialog),
           (LowerPart{kEleven, false, DisplayOf(*bench.dialog).progress, false, kThree, kThree}));
  CheckStartState(bench);

  faults.FailAt(0);
  if (cause == "gone") {
    fs::create_directory(folder);
    WritePreset(folder / "AB12.TPG");
    WriteSong(folder / "S1.TMR");
  }
  if (cause == "abctpg") fs::remove(folder / "abctpg");
  bench.ChooseSource(1);
  bench.ChooseDest(0);
  bench.Convert();
  QCOMPARE(bench.Text("IDC_SONG_COUNT"), QStringLiteral("1"));
  QCOMPARE(bench.Text("IDC_PRESET_COUNT"), QStringLiteral("1"));
}

void WindowTest::keys_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("focus");
  QTest::addColumn<bool>("closes");
  QTest::newRow("Return in source drives") << int(Qt::Key_Return) << "IDC_SOURCE_DRIVES" << false;
  QTest::newRow("Enter in destination drives") << int(Qt::Key_Enter) << "IDC_DEST_DRIVES" << false;
  QTest::newRow("Return in source view") << int(Qt::Key_Return) << "IDC_SOURCE_FILES" << false;
  QTest::newRow("Escape") << int(Qt::Key_Escape) << "IDC_SOURCE_DRIVES" << true;
}

void WindowTest::keys() {
  QFETCH(int, key);
  QFETCH(QString, focus);
  QFETCH(bool, closes);
  Bench bench({"Dest", "Src"});
  WritePreset(bench.DrivePath("Src") / "AB12.TPG");
  bench.ChooseSource(1);
  bench.ChooseDest(0);
  auto* target = bench.Control(qPrintable(focus));
  target->setFocus();
  QTest::keyClick(target, Qt::Key(key));
  QCOMPARE(bench.dialog->isVisible(), !closes);
  if (closes) {
    QCOMPARE(bench.dialog->result(), int(QDialog::Rejected));
    return;
  }
  QCOMPARE(bench.Text("IDC_STATUS"), QString());
  QVERIFY(bench.Control("IDC_CONVERT")->isEnabled());
  QCOMPARE(CountFiles(bench.DrivePath("Dest") / "Tavorn"), 0);
}

void WindowTest::singleAboutEntry() {
  Bench bench({"Dest", "Src"});
  for (int run = 0; run < 3; ++run) {
    bench.ChooseSource(1);
    bench.ChooseDest(0);
    bench.Convert();
    QVERIFY(bench.Control("IDC_DONE_TEXT")->isVisible());
  }
  QCOMPARE(bench.dialog->contextMenuPolicy(), Qt::ActionsContextMenu);
  const QList<QAction*> actions = bench.dialog->actions();
  QCOMPARE(actions.size(), 1);
  QCOMPARE(actions.front()->text(), QStringLiteral("&About K2N..."));

  // The entry opens the About box, which Escape closes.
  QString caption;
  QTimer::singleShot(0, [&caption] {
    if (auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      caption = about->windowTitle();
      QTest::keyClick(about, Qt::Key_Escape);
    }
  });
  actions.front()->trigger();
  QCOMPARE(caption, QStringLiteral("About K2N"));
}

void WindowTest::progressBeyondSixteenBits() {
  Bench bench({"A"});
  auto* bar = bench.Control<QProgressBar>("IDC_PROGRESS");
  constexpr int kEntries = 200000;
  bench.dialog->OnRunStarted(kEntries);
  QVERIFY(bar->isVisible());
  for (const int step : {0, 65535, 65536, 100000, kEntries - 1}) {
    bench.dialog->OnEntryStarting(step);
    QCOMPARE(bar->value(), step);
  }
  QCOMPARE(bar->maximum(), kEntries);
  // An empty folder shows an empty bar, not a busy one.
  bench.dialog->OnRunStarted(0);
  QCOMPARE(bar->value(), 0);
  QVERIFY(bar->maximum() > bar->minimum());
}

// Volumes as "type device root readable", separated by ";"; the expected
// list as "label=root" pairs separated by ";".
void WindowTest::driveList_data() {
  QTest::addColumn<QString>("volumes");
  QTest::addColumn<QString>("home");
  QTest::addColumn<QString>("expected");
  QTest::newRow("pseudo file systems left out")
      << "ext4 /dev/sda1 / 1;tmpfs tmpfs /run 1;proc proc /proc 1;sysfs sysfs /sys 1;"
         "cgroup2 cgroup2 /sys/fs/cgroup 1;overlay overlay /var/lib/docker/x 1;"
         "squashfs /dev/loop3 /snap/core/1 1;tmpfs tmpfs /dev/shm 1"
      << "/home/ann"
      << "/=/;Home=/home/ann";
  QTest::newRow("removable media by name, in listing order")
      << "vfat /dev/sdb1 /media/ann/STICK 1;exfat /dev/sdc1 /media/ann/card 1;ext4 /dev/sda1 / 1"
      << "/home/ann"
      << "/=/;card=/media/ann/card;Home=/home/ann;STICK=/media/ann/STICK";
  QTest::newRow("unreadable volume left out") << "ext4 /dev/sda2 /srv/vault 0"
                                              << "/home/ann"
                                              << "Home=/home/ann";
  QTest::newRow("network share is no medium") << "nfs server:/x /net/x 1"
                                              << "/home/ann"
                                              << "Home=/home/ann";
  QTest::newRow("repeated name shows the path")
      << "vfat /dev/sdb1 /media/ann/DATA 1;ext4 /dev/sdc1 /mnt/DATA 1"
      << "/home/ann"
      << "/media/ann/DATA=/media/ann/DATA;/mnt/DATA=/mnt/DATA;Home=/home/ann";
  QTest::newRow("home on its own volume once") << "ext4 /dev/sda3 /home/ann 1;ext4 /dev/sda3 /home/ann 1"
                                               << "/home/ann"
                                               << "Home=/home/ann";
}

void WindowTest::driveList() {
  QFETCH(QString, volumes);
  QFETCH(QString, home);
  QFETCH(QString, expected);
  std::vector<k2n::window::Volume> list;
  for (const QString& v : volumes.split(';')) {
    const QStringList f = v.split(' ');
    list.push_back({f[2].toStdString(), f[0].toStdString(), f[1].toStdString(), f[3] == "1"});
  }
  QStringList got;
  for (const Drive& d : k2n::window::MakeDriveList(list, home.toStdString())) {
    got << d.label + "=" + QString::fromStdString(d.root.string());
  }
  QCOMPARE(got.join(';'), expected);
}

// Writes the window in each of its display states to the build folder.
void WindowTest::screenshots() {
  Bench bench({"Home", "STICK"});
  const fs::path folder = bench.DrivePath("STICK") / "TAVORN";
  fs::create_directory(folder);
  WritePreset(folder / "AB12.TPG");
  WritePreset(folder / "CD34.TPG", '2');
  WriteSong(folder / "SONG1.TMR");
  samples::WriteFile(folder / "SONG2.TMR", samples::MakeHeader('3'));  // too short: its message shows the run
  const QDir out(QStringLiteral(K2N_SCREENSHOT_DIR));
  QVERIFY(out.mkpath("."));
  bool running = false;
  bench.sink.onShow = [&out, &running](QWidget& dialog) {
    running = dialog.grab().save(out.filePath("running.png"));
  };
  QVERIFY(bench.dialog->grab().save(out.filePath("start.png")));
  bench.ChooseSource(1);
  bench.ChooseDest(0);
  QVERIFY(bench.dialog->grab().save(out.filePath("ready.png")));
  bench.Convert();
  QVERIFY(running);
  QVERIFY(bench.dialog->grab().save(out.filePath("after-run.png")));
  k2n::window::CAboutDlg about(bench.dialog.get());
  about.show();
  QVERIFY(QTest::qWaitForWindowExposed(&about));
  QVERIFY(about.grab().save(out.filePath("about.png")));
}

QTEST_MAIN(WindowTest)
#include "window_test.moc"
