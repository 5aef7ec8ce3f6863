// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Drives the real main window on the offscreen platform: test drives are
// folders of a temporary directory, message boxes go to a recording sink,
// and what the window paints during a run is recorded from its paint events.
#include <sys/mount.h>
#include <unistd.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>
#include <QTranslator>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <optional>
#include <thread>

#include "about_dialog.h"
#include "dialog_units.h"
#include "failing_file_system.h"
#include "k2n_version.h"
#include "run/conversion_engine.h"
#include "run/listing.h"
#include "run/signal_stop.h"
#include "storage/file.h"
#include "texts.h"
#include "window_fixture.h"

using k2n::window::Drive;
using k2n::window::ListBox;
using k2n::window::MainWindow;
using k2n::window::Message;
using k2n::window::Texts;
using namespace k2n::window::test;
namespace fs = std::filesystem;
namespace samples = k2n::samples;

namespace k2n::window::test {

// For the messages of failed comparisons.
char* toString(const LowerPart& d) {
  // QCOMPARE finds this overload by argument-dependent lookup, so it has to stay in the namespace
  // of LowerPart; in another one a failed comparison would be reported without its values. The
  // buffer comes from QTest::toString, and Qt Test frees it. Each arg() fills the lowest marker
  // left, so the calls follow the order %1 to %4, and the last call fills %5 and %6 together.
  return QTest::toString(QStringLiteral("{status \"%1\", bar %2 at %3, done %4, counts \"%5\" \"%6\"}")
                             .arg(d.status)
                             .arg(d.progressVisible ? "shown" : "hidden")
                             .arg(d.progress)
                             .arg(d.doneVisible ? "shown" : "hidden")
                             .arg(d.songCount, d.presetCount));
}

}  // namespace k2n::window::test

namespace {

// Records the display each time one of the watched controls is painted.
class PaintRecorder : public QObject {
 public:
  // Four controls are watched, but a paint of one of them records the whole lower part, so the
  // record shows how the controls changed together. The window must outlive the recorder, which
  // holds a reference to it; Qt drops the filters itself when the recorder is destroyed.
  explicit PaintRecorder(MainWindow& window) : window_(window) {
    const Controls c = ControlsOf(window);
    for (QWidget* watched :
         std::initializer_list<QWidget*>{&c.status, &c.progress, &c.doneText, &c.songCount}) {
      watched->installEventFilter(this);
    }
  }
  // A filter runs ahead of the control's own handler, so the record holds what is about to be
  // painted. The event is passed on through the base class, which does not consume it; returning
  // true here would suppress the painting that is being observed.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      const LowerPart now = DisplayOf(window_);
      // One change usually repaints several watched controls, and equal neighbours are folded into
      // one entry. A display that comes back later is recorded again: A, A, B, A gives A, B, A.
      // The test for empty comes first, as back() needs an element.
      if (painted.empty() || !(painted.back() == now)) painted.push_back(now);
    }
    return QObject::eventFilter(watched, event);
  }
  // The displays in the order painted, no two neighbours equal. Tests read front() as the first
  // thing shown after Convert and back() as the last thing painted before the run returned.
  std::vector<LowerPart> painted;

 private:
  MainWindow& window_;
};

// The blank texts of the lower part are runs of spaces and are compared exactly: kEleven for the
// status after a run, kThree for the counts while a run goes on or after it failed. A change of
// their length in the window has to be made here too.
const QString kEleven = QStringLiteral("           ");
const QString kThree = QStringLiteral("   ");

// Gives a folder as the path labels show it, with a separator at the end: the folder Tavorn on
// drive B is expected as ".../B/Tavorn/". Expected paths in the tests go through here, so they
// need not write that separator.
QString Shown(const fs::path& folder) {
  return QString::fromStdString((folder / "").string());
}

// Counts the regular files directly in the folder; subfolders are neither counted nor entered. The
// iterator throws for a folder that does not exist, so callers use it where choosing the
// destination has already created the folder.
int CountFiles(const fs::path& folder) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(folder)) n += e.is_regular_file() ? 1 : 0;
  return n;
}

// The state with nothing chosen, which a window has at first and again after a run. The lower part
// is left out on purpose, as after a run it still shows the result. A failing check here returns
// from this helper alone: the test is marked as failed, but its caller goes on. The texts are the
// English ones, so no translation may be installed.
void CheckStartState(const Bench& bench) {
  const Controls c = bench.Widgets();
  QVERIFY(!c.convert.isEnabled());
  QCOMPARE(c.sourcePath.text(), QStringLiteral("Source Not Selected"));
  QCOMPARE(c.destPath.text(), QStringLiteral("Destination Not Selected"));
  QVERIFY(c.sourceDrives.selectedItems().isEmpty());
  QVERIFY(c.destDrives.selectedItems().isEmpty());
}

// Runs `check` once the next modal window or menu is open, then closes it.
void WhenPopupOpens(std::function<void(QWidget*)> check) {
  // Call this before whatever opens the popup. Opening a menu or a modal box blocks in an event
  // loop of its own, and the zero timer fires inside that loop. The check is captured by value
  // because this function has long returned by then; what the check itself refers to must still
  // exist.
  QTimer::singleShot(0, [check] {
    // Qt keeps open menus and modal windows apart, so both are asked, the menu first because it
    // lies on top. When neither is open the check still runs and gets a null pointer, which each
    // check has to expect.
    QWidget* popup = QApplication::activePopupWidget();
    if (popup == nullptr) popup = QApplication::activeModalWidget();
    check(popup);
    // Closing ends the loop of the popup and lets the blocked call in the test return. Without it
    // a box that the check leaves open would hold up the test for good.
    if (popup != nullptr) popup->close();
  });
}

}  // namespace

// Qt Test calls each private slot as a test, in the order declared. A slot named with "_data" is
// no test: it fills the table for the slot of the same name, which then runs once per row. The
// class has no members, so what a test needs it builds locally, usually a Bench, and the tests do
// not depend on each other's windows or drives.
class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void startState();
  void selectionStates_data();
  void selectionStates();
  void brandFolder_data();
  void brandFolder();
  void firstNavigationKey_data();
  void firstNavigationKey();
  void enterAndEscape_data();
  void enterAndEscape();
  void focusAfterKeyboardRun();
  void contextMenuKeys_data();
  void contextMenuKeys();
  void focusIsVisible();
  void selectionIsNeverTakenAway_data();
  void selectionIsNeverTakenAway();
  void newListingStartsAtTop();
  void longNamesCanBeRead();
  void mediaComeAndGo();
  void mountTableChange();
  void sameDriveBothWays_data();
  void sameDriveBothWays();
  void runDisplayAndReset();
  void paintsDuringRun();
  void fileMessagesDuringRun_data();
  void fileMessagesDuringRun();
  void errorEndingRun_data();
  void errorEndingRun();
  void singleAboutEntry();
  void verifyAction();
  void progressBeyondSixteenBits();
  void progressWithinALongFile();
  void driveList_data();
  void driveList();
  void fitsTheScreen_data();
  void fitsTheScreen();
  void englishTextsMatchTheEngine();
  void translations_data();
  void translations();
  void driveNamesWhole_data();
  void driveNamesWhole();
  void focusFrameLeavesNoTraces();
  void namesShownAsTheyAre();
  void plainTextMessageBox();
  void unwritableDestination_data();
  void unwritableDestination();
  void windowPlacedOnScreen();
  void signalStopsTheRun();
  void signalClosesTheWindow();
  void signalEndsTheProgram();
  void commandLineWithoutDisplay_data();
  void commandLineWithoutDisplay();
};

// Checks the window before anything is chosen: texts, lists, lower part, focus and layout. The
// names mix upper and lower case and must come in the order the provider gave them.
void WindowTest::startState() {
  Bench bench({"Alpha", "beta", "Gamma"});
  const Controls c = bench.Widgets();
  QCOMPARE(bench.window->windowTitle(), QStringLiteral("Tavorn K to N  File Converter"));
  QVERIFY(!bench.window->windowIcon().isNull());
  CheckStartState(bench);
  QCOMPARE(Bench::Entries(c.sourceDrives), QStringList({"Alpha", "beta", "Gamma"}));
  QCOMPARE(Bench::Entries(c.destDrives), QStringList({"Alpha", "beta", "Gamma"}));
  QCOMPARE(c.sourceFiles.count(), 0);
  QCOMPARE(c.destFiles.count(), 0);
  // The bar is hidden here, so its value does not matter: the expected value is read from the bar
  // itself and that field cannot fail. Later comparisons of the whole display treat the hidden bar
  // in the same way.
  QCOMPARE(DisplayOf(*bench.window),
           (LowerPart{"", false, c.progress.value() / MainWindow::kStepsPerEntry, false, "", ""}));
  QVERIFY(!c.songLabel.isVisible());
  QVERIFY(!c.presetLabel.isVisible());
  // The focus starts in the source drive list. contextMenuKeys builds on this, as it sends its key
  // to whichever control has the focus in a new window.
  QCOMPARE(QApplication::focusWidget(), &c.sourceDrives);
  // Every control lies inside the window, the two columns side by side.
  const QRect client = bench.window->rect();
  // geometry() is relative to the parent, so it can be compared with the window's rectangle for
  // direct children only. A list's viewport, for example, has coordinates within its list and
  // would be measured against the wrong origin.
  for (const QWidget* child : bench.window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    QVERIFY2(client.contains(child->geometry()), qPrintable(child->metaObject()->className()));
  }
  QVERIFY(c.sourceFiles.geometry().right() < c.destDrives.geometry().left());
  // Nothing is created by looking.
  QVERIFY(!fs::exists(bench.DrivePath("Alpha") / "Tavorn"));
}

// Choices are written as "s1 d0": source drive 1, then destination drive 0.
// Drive 0 has a TAVORN folder, drives 1 and 2 have none.
void WindowTest::selectionStates_data() {
  // The order of the columns is the order in which each row's << fills them, and the test fetches
  // them by name. A plain literal is stored as a QString, which is why the text columns have that
  // type.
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
  // Drive C has no brand folder, so its root is the source. Changing the source leaves the
  // destination alone, and Convert stays enabled without choosing drive B again.
  QTest::newRow("new source keeps destination") << "s0 d1 s2" << true << "C"
                                                << "B/Tavorn";
  // The same drive may serve both sides. Drive A already has TAVORN, and the destination takes
  // that folder rather than creating a second one spelled Tavorn, so both labels show one path.
  QTest::newRow("new destination keeps source") << "s0 d1 d0" << true << "A/TAVORN"
                                                << "A/TAVORN";
}

void WindowTest::selectionStates() {
  QFETCH(QString, choices);
  QFETCH(bool, convertEnabled);
  QFETCH(QString, source);
  QFETCH(QString, dest);
  Bench bench({"A", "B", "C"});
  const Controls c = bench.Widgets();
  // The folder and its preset are written after the window has opened, so the listing expected at
  // the end can come only from a look at the drive when it is chosen.
  fs::create_directory(bench.DrivePath("A") / "TAVORN");
  WritePreset(bench.DrivePath("A") / "TAVORN" / "AB12.TPG");
  // The test drives are sibling folders, so the parent of one is the base for the expected paths
  // of them all: "B/Tavorn" in a row is a path below it.
  const fs::path drives = bench.DrivePath("A").parent_path();
  // The first letter names the side and the rest is the row: "s2" gives row 2 of the source
  // drives. The choices are real mouse clicks made in the order written, so the order within a row
  // of the table matters.
  for (const QString& choice : choices.split(' ')) {
    const int row = choice.mid(1).toInt();
    choice.startsWith('s') ? bench.ChooseSource(row) : bench.ChooseDest(row);
  }
  QCOMPARE(c.convert.isEnabled(), convertEnabled);
  QCOMPARE(bench.PathShown(c.sourcePath),
           source.isEmpty() ? QStringLiteral("Source Not Selected") : Shown(drives / source.toStdString()));
  QCOMPARE(bench.PathShown(c.destPath),
           dest.isEmpty() ? QStringLiteral("Destination Not Selected") : Shown(drives / dest.toStdString()));
  // A listing starts with the entry "[..]", which is why the file is in row 1. Other tests count
  // on this offset when they pick a row or compare the number of entries.
  if (source == "A/TAVORN") QCOMPARE(Bench::Entries(c.sourceFiles), QStringList({"[..]", "AB12.TPG"}));
}

// The drive holds the folders and files named (a trailing "/" marks a
// folder); the window is to use `used` below the drive ("" for the root)
// and, on the destination side, to have created `created`.
void WindowTest::brandFolder_data() {
  // The rows need a file system that tells upper from lower case. On one that does not, tavorn and
  // TAVORN would be a single folder and the row that expects two folders would fail.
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
  // The two are created with tavorn first, yet TAVORN is expected: a capital T sorts ahead of a
  // small one in byte order. The result thus follows the names and not the order of creation.
  QTest::newRow("source: first of two spellings") << false << "tavorn/ TAVORN/"
                                                  << "TAVORN" << 2;
  QTest::newRow("destination tavorn") << true << "tavorn/"
                                      << "tavorn" << 1;
  QTest::newRow("destination created") << true << ""
                                       << "Tavorn" << 1;
  // A file called tavorn does not count as the folder and does not stand in the way either, as the
  // folder created is spelled Tavorn. A file with exactly that spelling does block it;
  // unwritableDestination has that case.
  QTest::newRow("destination: a file is no folder") << true << "tavorn"
                                                    << "Tavorn" << 1;
  // Two folders are there already and neither is the brand folder, since TAVORN2 is longer than
  // the name looked for. The one created makes three.
  QTest::newRow("destination: other folders stay") << true << "other/ TAVORN2/"
                                                   << "Tavorn" << 3;
}

void WindowTest::brandFolder() {
  QFETCH(bool, destination);
  QFETCH(QString, content);
  QFETCH(QString, used);
  QFETCH(int, folders);
  Bench bench({"E"});
  const Controls c = bench.Widgets();
  const fs::path drive = bench.DrivePath("E");
  for (const QString& item : content.split(' ', Qt::SkipEmptyParts)) {
    if (item.endsWith('/')) {
      fs::create_directory(drive / item.chopped(1).toStdString());
      // Each folder gets a file of its own, so its listing holds an entry besides "[..]". For
      // "tavorn/" the trailing slash is cut off and the file is tavorn/in-tavorn.
      samples::WriteFile(drive / item.chopped(1).toStdString() / ("in-" + item.chopped(1).toStdString()), {});
    } else {
      samples::WriteFile(drive / item.toStdString(), {});
    }
  }
  // Without a folder in the row the drive itself is expected, as for a source that has no brand
  // folder.
  const fs::path folder = used.isEmpty() ? drive : drive / used.toStdString();
  destination ? bench.ChooseDest(0) : bench.ChooseSource(0);

  QVERIFY(fs::is_directory(folder));
  QCOMPARE(bench.PathShown(destination ? c.destPath : c.sourcePath), Shown(folder));
  // The expected listing is taken after the choice, because on the destination side the folder may
  // exist only since then. Just the number of entries is compared, not the names.
  const std::vector<k2n::ListingEntry> expected = k2n::ListFolder(folder);
  QCOMPARE(Bench::Entries(destination ? c.destFiles : c.sourceFiles).size(),
           static_cast<qsizetype>(expected.size()));
  // A source choice creates nothing; a destination choice only its folder.
  int found = 0;
  for (const auto& e : fs::directory_iterator(drive)) found += e.is_directory() ? 1 : 0;
  QCOMPARE(found, folders);
}

// In a list with nothing chosen, the first key moves from the top as a list
// box does; on the destination side only the drive reached gets a folder.
void WindowTest::firstNavigationKey_data() {
  // The three drives fit in the list together, so Page Down goes as far as End and reaches R. Up
  // has nothing above it to go to and starts at the first drive, like Down.
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("reached");
  QTest::newRow("Down") << int(Qt::Key_Down) << "P";
  QTest::newRow("Up") << int(Qt::Key_Up) << "P";
  QTest::newRow("Home") << int(Qt::Key_Home) << "P";
  QTest::newRow("End") << int(Qt::Key_End) << "R";
  QTest::newRow("Page Down") << int(Qt::Key_PageDown) << "R";
}

void WindowTest::firstNavigationKey() {
  QFETCH(int, key);
  QFETCH(QString, reached);
  Bench bench({"P", "Q", "R"});
  const Controls c = bench.Widgets();
  // Setting the focus chooses nothing yet. This is seen further down, where for End and Page Down
  // the drives P and Q must still be without a folder.
  c.destDrives.setFocus();
  QTest::keyClick(&c.destDrives, Qt::Key(key));
  QCOMPARE(bench.PathShown(c.destPath), Shown(bench.DrivePath(reached) / "Tavorn"));
  // A folder on a drive that was not reached would mean the list had passed through it. With End,
  // drive R has Tavorn while P and Q have none.
  for (const char* d : {"P", "Q", "R"}) QCOMPARE(fs::exists(bench.DrivePath(d) / "Tavorn"), reached == d);
  // Further keys go on from there, each drive passed over getting its folder.
  QTest::keyClick(&c.destDrives, reached == "P" ? Qt::Key_Down : Qt::Key_Up);
  QCOMPARE(bench.PathShown(c.destPath), Shown(bench.DrivePath("Q") / "Tavorn"));

  // The destination side has left Tavorn folders on the drives it visited, among them the one
  // reached. The source list reaches the same drive with the same key and finds that folder, so
  // the path expected is the folder and not the drive's root.
  c.sourceDrives.setFocus();
  QTest::keyClick(&c.sourceDrives, Qt::Key(key));
  QCOMPARE(bench.PathShown(c.sourcePath), Shown(bench.DrivePath(reached) / "Tavorn"));
  QVERIFY(c.convert.isEnabled());
}

// Enter presses the push button that has the focus and nothing elsewhere;
// Escape closes the window.
void WindowTest::enterAndEscape_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<QString>("focus");
  QTest::addColumn<QString>("outcome");  // "nothing", "run" or "closed"
  // Return and the Enter key of the number pad are two different keys in Qt, and the second comes
  // with a modifier. Both have to press the focused button.
  const int keypad = Qt::KeypadModifier;
  QTest::newRow("Return on Convert") << int(Qt::Key_Return) << 0 << "convert"
                                     << "run";
  QTest::newRow("keypad Enter on Convert") << int(Qt::Key_Enter) << keypad << "convert"
                                           << "run";
  QTest::newRow("Space on Convert") << int(Qt::Key_Space) << 0 << "convert"
                                    << "run";
  QTest::newRow("Return in source drives") << int(Qt::Key_Return) << 0 << "sourceDrives"
                                           << "nothing";
  QTest::newRow("keypad Enter in destination drives") << int(Qt::Key_Enter) << keypad << "destDrives"
                                                      << "nothing";
  QTest::newRow("Return in source view") << int(Qt::Key_Return) << 0 << "sourceFiles"
                                         << "nothing";
  QTest::newRow("Enter in destination view") << int(Qt::Key_Enter) << keypad << "destFiles"
                                             << "nothing";
  QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << "sourceDrives"
                          << "closed";
}

void WindowTest::enterAndEscape() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(QString, focus);
  QFETCH(QString, outcome);
  Bench bench({"Dest", "Src"});
  const Controls c = bench.Widgets();
  // The preset lies in the root of Src, which has no brand folder, so the root becomes the source
  // and a run creates one file. That single file is what tells "run" from "nothing".
  WritePreset(bench.DrivePath("Src") / "AB12.TPG");
  bench.ChooseSource(1);
  bench.ChooseDest(0);
  // Maps the names used in the table to the controls. at() throws for a name that is not listed,
  // so a mistyped row ends with an error and does not pass unnoticed.
  const std::map<QString, QWidget*> targets{{"convert", &c.convert},
                                            {"sourceDrives", &c.sourceDrives},
                                            {"destDrives", &c.destDrives},
                                            {"sourceFiles", &c.sourceFiles},
                                            {"destFiles", &c.destFiles}};
  QWidget* target = targets.at(focus);
  target->setFocus();
  QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  // keyClick returns once the key has been handled, and a run it starts has ended by then, so the
  // outcome can be checked at once.
  QCOMPARE(bench.window->isVisible(), outcome != "closed");
  if (outcome == "closed") {
    QCOMPARE(bench.window->result(), int(QDialog::Rejected));
    return;
  }
  const bool ran = outcome == "run";
  QCOMPARE(c.doneText.isVisible(), ran);
  // A finished run takes back both choices, which disables Convert. If the key did nothing the
  // choices are still there and the button stays enabled.
  QCOMPARE(c.convert.isEnabled(), !ran);
  // The folder Tavorn exists in each row that gets here, since choosing the destination created
  // it. Counting its files therefore works even when nothing ran.
  QCOMPARE(CountFiles(bench.DrivePath("Dest") / "Tavorn"), ran ? 1 : 0);
}

// After a run started from the keyboard the focus is back on the source
// drive list, never on the destination list, where Down would choose.
void WindowTest::focusAfterKeyboardRun() {
  Bench bench({"A", "B"});
  const Controls c = bench.Widgets();
  // Drive A is the source and B the destination, so A has no Tavorn folder. That makes the last
  // check meaningful: such a folder could appear only if Down chose A as destination.
  bench.ChooseSource(0);
  bench.ChooseDest(1);
  c.convert.setFocus();
  QTest::keyClick(&c.convert, Qt::Key_Space);
  QVERIFY(c.doneText.isVisible());
  QCOMPARE(QApplication::focusWidget(), &c.sourceDrives);
  fs::remove_all(bench.DrivePath("A") / "Tavorn");
  // The key goes to whatever has the focus, not to a list named here. If the focus had ended up on
  // the destination list, Down would choose drive A there and create a folder on it.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  QCOMPARE(bench.PathShown(c.sourcePath), Shown(bench.DrivePath("A")));
  QCOMPARE(c.destPath.text(), QStringLiteral("Destination Not Selected"));
  QVERIFY(!fs::exists(bench.DrivePath("A") / "Tavorn"));
}

void WindowTest::contextMenuKeys_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
  QTest::newRow("Menu key") << int(Qt::Key_Menu) << 0;
}

// Opens the menu from the keyboard, reads its entries and takes the first. Two checks are nested:
// one for the menu and, armed from within it, one for the About box.
void WindowTest::contextMenuKeys() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  Bench bench({"A"});
  QStringList entries;
  QString opened;
  WhenPopupOpens([&](QWidget* popup) {
    auto* menu = qobject_cast<QMenu*>(popup);
    if (menu == nullptr) return;
    // The entries are collected in lists of the test, captured by reference. That holds because
    // the event sent below returns only after the menu has closed.
    for (const QAction* action : menu->actions()) entries << action->text();
    // One Enter chooses the entry: the About box opens.
    WhenPopupOpens([&opened](QWidget* about) {
      // If no box opens, the title stays unset and the comparison at the end fails, so there is no
      // need to report it from here.
      if (about != nullptr) opened = about->windowTitle();
    });
    // The check for the box is armed before this key, since the box runs a loop of its own and
    // nothing here could arm it any more once it is open.
    QTest::keyClick(menu, Qt::Key_Return);
  });
  QWidget* focus = QApplication::focusWidget();
  QVERIFY(focus != nullptr);
  if (key == Qt::Key_Menu) {
    // What the platform makes of the Menu key.
    const QPoint at = focus->rect().center();
    // On a real desktop the platform plugin turns the Menu key into a context menu event, and a
    // key sent by the test would bypass that step. The event is therefore built by hand, with the
    // keyboard as its reason and the same point in local and in global coordinates.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at));
    QApplication::sendEvent(focus, &event);
  } else {
    QTest::keyClick(focus, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  }
  QCOMPARE(entries, QStringList({"&About K2N...", "&Verify"}));
  QCOMPARE(opened, QStringLiteral("About K2N"));
}

// A list with the focus looks different from one without, whether or not
// an entry is chosen.
void WindowTest::focusIsVisible() {
  // Compares a picture of each list without the focus with one taken with it, first with nothing
  // chosen and then with choices made. The preset is there so that the source view has a file to
  // put its current row on.
  Bench bench({"A", "B"});
  fs::create_directory(bench.DrivePath("A") / "TAVORN");
  WritePreset(bench.DrivePath("A") / "TAVORN" / "AB12.TPG");
  const Controls c = bench.Widgets();
  for (const bool chosen : {false, true}) {
    if (chosen) {
      bench.ChooseSource(0);
      bench.ChooseDest(1);
      // Row 0 is "[..]", so row 1 is the preset.
      c.sourceFiles.setCurrentRow(1);
    }
    for (QListWidget* list : {&c.sourceDrives, &c.sourceFiles, &c.destDrives, &c.destFiles}) {
      // The focus is moved off the list by giving it to Convert, which works only while Convert is
      // enabled.
      c.convert.setFocus();
      QVERIFY(c.convert.hasFocus() || !c.convert.isEnabled());
      // In the first pass nothing is chosen and Convert cannot take the focus. Clearing the source
      // drives is enough: they hold the focus at the start, and for each later list the focus is
      // still on the list before it.
      if (!c.convert.isEnabled()) c.sourceDrives.clearFocus();
      QTRY_VERIFY(!list->hasFocus());
      // Both pictures are taken after the focus has really changed, which may need events to be
      // processed; the waiting checks around them see to that. Taken too early, the two would be
      // equal and the test would fail for no good reason.
      const QImage without = list->grab().toImage();
      list->setFocus();
      QTRY_VERIFY(list->hasFocus());
      QVERIFY2(list->grab().toImage() != without,
               qPrintable(QStringLiteral("%1 chosen %2").arg(Bench::Entries(*list).join(',')).arg(chosen)));
    }
  }
}

// Each row tries to take the chosen source drive away; the choice stays.
void WindowTest::selectionIsNeverTakenAway_data() {
  QTest::addColumn<QString>("action");
  QTest::newRow("Ctrl+click on the chosen drive") << "ctrl-click";
  QTest::newRow("click below the last drive") << "click-below";
  QTest::newRow("Ctrl+Space on the chosen drive") << "ctrl-space";
}

void WindowTest::selectionIsNeverTakenAway() {
  QFETCH(QString, action);
  Bench bench({"A", "B"});
  const Controls c = bench.Widgets();
  bench.ChooseSource(1);
  bench.ChooseDest(0);
  if (action == "ctrl-click") {
    Bench::Click(c.sourceDrives, 1, Qt::ControlModifier);
  } else if (action == "click-below") {
    const QRect last = c.sourceDrives.visualItemRect(c.sourceDrives.item(1));
    // Makes sure that there is empty room for one more row below the last drive. Otherwise the
    // click could land outside the viewport and the test would prove nothing.
    QVERIFY(last.bottom() + last.height() < c.sourceDrives.viewport()->height());
    // One row height below the centre of the last row lies in the empty part of the list. With a
    // last row from 20 to 39 the centre is 29 and the click goes to 49, where no row is.
    QTest::mouseClick(c.sourceDrives.viewport(), Qt::LeftButton, {},
                      last.center() + QPoint(0, last.height()));
  } else {
    c.sourceDrives.setFocus();
    QTest::keyClick(&c.sourceDrives, Qt::Key_Space, Qt::ControlModifier);
  }
  QCOMPARE(c.sourceDrives.selectedItems().size(), 1);
  // The number of selected rows alone would also be right if the choice had jumped to the other
  // drive, so the row is checked as well.
  QCOMPARE(c.sourceDrives.row(c.sourceDrives.selectedItems().front()), 1);
  QCOMPARE(bench.PathShown(c.sourcePath), Shown(bench.DrivePath("B")));
  QVERIFY(c.convert.isEnabled());
}

// A listing scrolled down and sideways; another drive's listing, and the
// same drive's again, start at "[..]" from the left.
void WindowTest::newListingStartsAtTop() {
  Bench bench({"Big", "Other"});
  const Controls c = bench.Widgets();
  constexpr int kEntries = 3000;
  fs::create_directory(bench.DrivePath("Big") / "TAVORN");
  // The padding gives each name the same length, 7 becoming "0007". With "[..]" the view holds
  // 3001 entries, enough to be scrolled far down.
  for (int i = 0; i < kEntries; ++i) {
    samples::WriteFile(bench.DrivePath("Big") / "TAVORN" /
                           QStringLiteral("a rather long file name number %1.txt")
                               .arg(i, 4, 10, QLatin1Char('0'))
                               .toStdString(),
                       {});
  }
  // The name is long enough that the listing of Other can be scrolled sideways too. If it fitted
  // the view, the bar would drop to 0 by itself and the check of its value would say nothing.
  samples::WriteFile(bench.DrivePath("Other") / std::string(200, 'x'), {});
  // The source side has to come first. Choosing Other as destination creates its Tavorn folder,
  // and a source choice made after that would list the empty folder instead of the root with the
  // long name.
  for (const auto& [choose, view] :
       {std::pair{&Bench::ChooseSource, &c.sourceFiles}, std::pair{&Bench::ChooseDest, &c.destFiles}}) {
    (bench.*choose)(0);
    QCOMPARE(view->count(), kEntries + 1);
    view->scrollToItem(view->item(kEntries / 2));
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    // Confirms that the view has really been scrolled both ways before the next choice; a view
    // that could not scroll would pass the checks below without a reset.
    QVERIFY(view->verticalScrollBar()->value() > 0);
    QVERIFY(view->horizontalScrollBar()->value() > 0);
    // First the other drive, then Big again. The second step is the stronger one for the vertical
    // bar, as only the long listing could keep an old position.
    for (const int next : {1, 0}) {
      (bench.*choose)(next);
      QCOMPARE(view->verticalScrollBar()->value(), 0);
      QCOMPARE(view->horizontalScrollBar()->value(), 0);
      // Asks which row is drawn in the top left corner. The values of the bars alone would not
      // show a view whose contents had not followed them.
      QCOMPARE(view->indexAt(QPoint(1, 1)).row(), 0);
      QCOMPARE(view->item(0)->text(), QStringLiteral("[..]"));
    }
  }
}

// Goes through the ways to read a name that does not fit: the tooltip, the accessible name,
// scrolling sideways with the bar, and the arrow keys. First for the drive lists, then for both
// file views.
void WindowTest::longNamesCanBeRead() {
  const QString stick = QStringLiteral("SanDisk Ultra Fit with a long label");
  Bench bench({stick});
  const Controls c = bench.Widgets();
  const QString name = QStringLiteral("a song whose name is far longer than the view is wide.tmr");
  fs::create_directory(bench.DrivePath(stick) / "TAVORN");
  samples::WriteFile(bench.DrivePath(stick) / "TAVORN" / name.toStdString(), {});
  // Puts in the same drive with a tooltip of its own. The mount point given there differs from the
  // test drive's real folder, so finding it later proves that the tooltip was passed on.
  bench.drives.Change({{stick, bench.DrivePath(stick), Texts::DriveToolTip(stick, "/media/ann/STICK")}});

  // The drive: its name without its middle where it does not fit, whole
  // with its mount point in the tooltip.
  QCOMPARE(c.sourceDrives.textElideMode(), Qt::ElideMiddle);
  QCOMPARE(c.sourceDrives.item(0)->text(), stick);
  QVERIFY(c.sourceDrives.item(0)->toolTip().contains(stick));
  QVERIFY(c.sourceDrives.item(0)->toolTip().contains("/media/ann/STICK"));
  // A keyboard user hears the whole name and where the drive is mounted,
  // and sees the whole name at the drive reached, as a tooltip.
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&c.destDrives);
  QVERIFY(list != nullptr && list->childCount() == 1);
  QCOMPARE(list->child(0)->text(QAccessible::Name), stick);
  QVERIFY(list->child(0)->text(QAccessible::Description).contains("/media/ann/STICK"));
  // The precondition of the tooltip checks: this name is in fact too long for the list.
  QVERIFY(!c.destDrives.ShowsWhole(0));
  c.destDrives.setFocus();
  QTest::keyClick(&c.destDrives, Qt::Key_Down);
  // The tooltip may appear after the key has been handled, so the check waits and lets events
  // pass. It is hidden afterwards so that it does not linger over the following steps.
  QTRY_VERIFY(QToolTip::isVisible());
  QVERIFY2(QToolTip::text().contains(stick), qPrintable(QToolTip::text()));
  QToolTip::hideText();

  bench.ChooseSource(0);
  bench.ChooseDest(0);
  for (QListWidget* view : {&c.sourceFiles, &c.destFiles}) {
    if (view == &c.destFiles) samples::WriteFile(bench.DrivePath(stick) / "TAVORN" / ".keep", {});
    // indexOf gives -1 for a name that is not in the view, and item() needs a valid row, hence the
    // check that follows.
    const int row = static_cast<int>(Bench::Entries(*view).indexOf(name));
    QVERIFY(row >= 0);
    QCOMPARE(view->item(row)->toolTip(), name);
    // Scrolling sideways to the end shows the name's end, in a few steps.
    QScrollBar* bar = view->horizontalScrollBar();
    // The range of the bar has to cover the part of the name that sticks out. With a name 400
    // pixels wide in a viewport of 150, the maximum must be at least 250.
    const int width = view->fontMetrics().horizontalAdvance(name);
    QVERIFY2(bar->maximum() >= width - view->viewport()->width(),
             qPrintable(QString::number(bar->maximum())));
    constexpr int kFewSteps = 40;
    // Forty steps at most from one end to the other. For a maximum of 250 a step of 7 is enough,
    // as 40 times 7 is 280, while a step of 6 reaches only 240.
    QVERIFY(bar->singleStep() * kFewSteps >= bar->maximum());
    // From the keyboard: Right and Left scroll sideways, choosing nothing.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Right);
    // One press moves by exactly one step of the bar, and Left takes it back to 0. The selection
    // must stay empty, as these keys only move the view.
    QCOMPARE(bar->value(), bar->singleStep());
    QTest::keyClick(view, Qt::Key_Left);
    QCOMPARE(bar->value(), 0);
    QVERIFY(view->selectedItems().isEmpty());
    bar->setValue(bar->maximum());
    // The row's rectangle is given in viewport coordinates and moves as the view scrolls. With the
    // bar at its maximum the end of the name must have come inside the right edge.
    QVERIFY(view->visualItemRect(view->item(row)).right() <= view->viewport()->width());
  }
}

// Media plugged in and removed while the window is open: the lists follow,
// a chosen drive stays chosen while present and loses its choice when gone.
void WindowTest::mediaComeAndGo() {
  Bench bench({"Home", "STICK"});
  const Controls c = bench.Widgets();
  // These are copies, as Change replaces the whole list and a reference into it would be left
  // dangling. The drives are handed back later to stand for the same media.
  const Drive home = bench.drives.drives[0];
  const Drive stick = bench.drives.drives[1];
  // Creates the drive's folder but does not show it in the window; it appears with the first
  // Change below.
  const Drive card = bench.MakeDrive("card");
  bench.ChooseSource(1);
  bench.ChooseDest(0);

  // The new drive goes in front, which moves Home from row 0 to 1 and STICK from row 1 to 2. A
  // choice remembered by its row would now point at another drive.
  bench.drives.Change({card, home, stick});
  for (QListWidget* list : {&c.sourceDrives, &c.destDrives}) {
    QCOMPARE(Bench::Entries(*list), QStringList({"card", "Home", "STICK"}));
  }
  QCOMPARE(c.sourceDrives.currentItem()->text(), QStringLiteral("STICK"));
  // The current row and the selected row are two separate things in a Qt list, so both are checked
  // after the list was filled again.
  QVERIFY(c.sourceDrives.currentItem()->isSelected());
  QCOMPARE(c.destDrives.currentItem()->text(), QStringLiteral("Home"));
  QVERIFY(c.convert.isEnabled());
  QCOMPARE(bench.PathShown(c.sourcePath), Shown(stick.root));

  // Convert gets the focus because the next step disables it. The focus then has to move to the
  // source drives instead of being lost.
  c.convert.setFocus();
  bench.drives.Change({card, home});
  QCOMPARE(Bench::Entries(c.sourceDrives), QStringList({"card", "Home"}));
  QVERIFY(c.sourceDrives.selectedItems().isEmpty());
  QCOMPARE(c.sourcePath.text(), QStringLiteral("Source Not Selected"));
  QCOMPARE(c.sourceFiles.count(), 0);
  QVERIFY(!c.convert.isEnabled());
  QCOMPARE(QApplication::focusWidget(), &c.sourceDrives);
  // Removing the source takes back that choice alone; the destination is a different drive and
  // keeps its row and its path.
  QCOMPARE(c.destDrives.selectedItems().front()->text(), QStringLiteral("Home"));
  QCOMPARE(bench.PathShown(c.destPath), Shown(home.root / "Tavorn"));

  // Row 0 is the card now. Choosing it is enough to enable Convert again, which shows that the
  // destination really stayed chosen.
  bench.ChooseSource(0);
  QVERIFY(c.convert.isEnabled());
  bench.Convert();
  QVERIFY(c.doneText.isVisible());
  CheckStartState(bench);
}

// As root: mounting and unmounting a file system wakes the watcher of the
// mount table.
void WindowTest::mountTableChange() {
  k2n::window::MountTableWatcher watcher;
  QVERIFY(watcher.IsWatching());
  // The spy has to be connected before the mount, since a change signalled earlier would be lost
  // to it.
  QSignalSpy changes(&watcher, &k2n::window::MountTableWatcher::Changed);
  QTemporaryDir point;
  const QByteArray target = QFile::encodeName(point.path());
  // Mounting takes rights that an ordinary user lacks, so a refusal skips the test with the
  // system's reason and does not count as a failure.
  if (::mount("k2n-test", target.constData(), "tmpfs", 0, "size=64k") != 0) {
    QSKIP(qPrintable(QStringLiteral("cannot mount here: %1").arg(std::strerror(errno))));
  }
  // A failed check returns from the test at once, and this guard then still unmounts. It is
  // declared after the temporary folder and so destroyed before it; the other way round the folder
  // would be removed while something is mounted on it.
  struct Unmount {
    QByteArray target;
    bool mounted = true;
    ~Unmount() {
      if (mounted) ::umount(target.constData());
    }
  } unmount{target};
  constexpr int kPatience = 10000;  // ms; the kernel wakes the watcher at once
  QVERIFY(changes.wait(kPatience));
  // Forgets the signals of the mount, so that what follows belongs to the unmount.
  changes.clear();
  QCOMPARE(::umount(target.constData()), 0);
  // The file system is gone by now, and the guard must not try to unmount it again.
  unmount.mounted = false;
  QVERIFY(changes.wait(kPatience));
}

// The order of the two choices decides what the source is. With the destination first, its new
// Tavorn folder is found as the source; with the source first, there is no such folder yet and the
// root is taken.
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
  const Controls c = bench.Widgets();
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
  QCOMPARE(bench.PathShown(c.sourcePath), Shown(sourceFolder));
  QCOMPARE(bench.PathShown(c.destPath), Shown(drive / "Tavorn"));
  QVERIFY(c.convert.isEnabled());
  bench.Convert();
  // The preset lies in the root of the drive. Chosen destination first, the source is the empty
  // Tavorn folder and nothing is converted; chosen source first, the root is read and one preset
  // is written to Tavorn.
  QCOMPARE(c.presetCount.text(), destinationFirst ? QStringLiteral("0") : QStringLiteral("1"));
  // The converted file's name has its first letter replaced by N and a new ending, AB12.TPG
  // becoming NB12.NPG.
  QCOMPARE(fs::exists(drive / "Tavorn" / "NB12.NPG"), !destinationFirst);
}

// Follows the lower part of the window through a whole run by its paints, then checks what is left
// on screen. The endings are written in different cases, and each of the five must be converted.
void WindowTest::runDisplayAndReset() {
  Bench bench({"Dest", "Src"});
  const Controls c = bench.Widgets();
  const fs::path folder = bench.DrivePath("Src") / "TAVORN";
  fs::create_directory(folder);
  WritePreset(folder / "AB12.TPG");
  WritePreset(folder / "cd34.tpg", '2');
  WritePreset(folder / "EF56.Tpg");
  WriteSong(folder / "SONG1.TMR");
  WriteSong(folder / "song2.tmr");
  samples::WriteFile(folder / "readme.txt", {'x'});
  // Six files and "[..]" make seven. The text file and "[..]" are not converted, but the bar
  // counts them as entries.
  const int entries = static_cast<int>(k2n::ListFolder(folder).size());  // with "[..]"

  // The second run starts with the result of the first still shown and writes the same names
  // again. It must look the same, and the folder must still hold five files, not ten.
  for (int run = 0; run < 2; ++run) {
    bench.ChooseSource(1);
    bench.ChooseDest(0);
    // Remembered because a run leaves the view of the destination as it was when chosen: after the
    // first run the folder holds five files more than the view shows.
    const QStringList destView = Bench::Entries(c.destFiles);
    QApplication::processEvents();  // paints still due from before the click
    // Held in an optional so that recording can be stopped at a chosen point: resetting it removes
    // the filters before the choices and checks below cause further paints. The record is copied
    // out just before.
    std::optional<PaintRecorder> recorder(*bench.window);
    bench.Convert();
    const std::vector<LowerPart> painted = recorder->painted;
    recorder.reset();

    QVERIFY(!painted.empty());
    // The result of the run before is cleared before anything is converted.
    QCOMPARE(painted.front(),
             (LowerPart{"Converting ...", false, painted.front().progress, false, kThree, kThree}));
    // The bar shows every step, in order, while the status reads "Converting ...".
    std::vector<int> steps;
    // Collects the entry numbers painted while the bar was visible. Progress within an entry has
    // already been divided away by DisplayOf, so equal neighbours are one step.
    for (const LowerPart& d : painted) {
      if (!d.progressVisible) continue;
      QCOMPARE(d.status, QStringLiteral("Converting ..."));
      QCOMPARE(d.songCount, kThree);
      if (steps.empty() || steps.back() != d.progress) steps.push_back(d.progress);
    }
    std::vector<int> expected(static_cast<std::size_t>(entries));
    // For seven entries the steps are 0 to 6. The maximum of the bar lies one entry beyond the
    // last step, since a step is shown when its entry starts.
    std::iota(expected.begin(), expected.end(), 0);
    QCOMPARE(steps, expected);
    QCOMPARE(c.progress.maximum(), entries * MainWindow::kStepsPerEntry);
    // The result is painted before the run returns.
    QCOMPARE(painted.back(), (LowerPart{kEleven, false, painted.back().progress, true, "2", "3"}));

    // After the run: the start state, with the result still shown.
    CheckStartState(bench);
    QCOMPARE(DisplayOf(*bench.window), painted.back());
    QVERIFY(c.songLabel.isVisible());
    QVERIFY(c.presetLabel.isVisible());
    QCOMPARE(Bench::Entries(c.destFiles), destView);
    QCOMPARE(CountFiles(bench.DrivePath("Dest") / "Tavorn"), 5);
    QVERIFY(bench.sink.shown.empty());
  }
}

// While a run goes on, the window repaints what it is asked to and takes
// no input: clicks, keys and closing do nothing until the run has ended.
void WindowTest::paintsDuringRun() {
  // The many files keep the run going long enough for the timer below to fire in the middle of it.
  // A run that ended before the first poke would fail the two checks for more than zero.
  Bench bench({"Dest", "Src"});
  const Controls c = bench.Widgets();
  constexpr int kFiles = 600;
  for (int i = 0; i < kFiles; ++i) {
    WritePreset(bench.DrivePath("Src") /
                QStringLiteral("P%1.TPG").arg(i, 4, 10, QLatin1Char('0')).toStdString());
  }
  bench.ChooseSource(1);
  bench.ChooseDest(0);

  // Counts the paints that answer an update asked for during the run.
  class Paints : public QObject {
   public:
    // A paint counts only if an update was asked for before it and the run is still on. Clearing
    // the flag makes each request count once, so paints that have other causes do not add up.
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint && asked && Running(*window)) {
        ++duringRun;
        asked = false;
      }
      return QObject::eventFilter(watched, event);
    }
    MainWindow* window = nullptr;
    bool asked = false;
    int duringRun = 0;
  } paints;
  paints.window = bench.window.get();
  c.sourcePath.installEventFilter(&paints);
  int inputTried = 0;
  QTimer poke;
  // The timer fires only when the window processes events, so each call during the run is itself a
  // sign that it does. Calls before the run starts or after it ended are ignored.
  QObject::connect(&poke, &QTimer::timeout, [&] {
    if (!Running(*bench.window)) return;
    paints.asked = true;
    c.sourcePath.update();  // as an expose after the window was restored
    // The input is tried on the first call within the run and not again; the counter goes on
    // counting so that the test can tell it was reached.
    if (inputTried++ == 0) {
      // Row 1 is the source drive. If the click were taken, that drive would become the
      // destination and get a Tavorn folder, which is looked for after the run.
      QTest::mouseClick(c.destDrives.viewport(), Qt::LeftButton, {},
                        c.destDrives.visualItemRect(c.destDrives.item(1)).center());
      QTest::keyClick(bench.window.get(), Qt::Key_Escape);
      bench.window->close();
    }
  });
  poke.start(0);
  bench.Convert();
  // Stopped here so that no further call comes during the checks; the function connected to the
  // timer refers to locals of this test.
  poke.stop();

  QVERIFY2(paints.duringRun > 0, "the window did not paint during the run");
  QVERIFY(inputTried > 0);
  QVERIFY(bench.window->isVisible());
  QCOMPARE(c.presetCount.text(), QString::number(kFiles));
  QCOMPARE(CountFiles(bench.DrivePath("Dest") / "Tavorn"), kFiles);
  QVERIFY(!fs::exists(bench.DrivePath("Src") / "Tavorn"));  // the click on the other drive did nothing
  CheckStartState(bench);
}

// Each row leaves one file that cannot be converted among good ones.
void WindowTest::fileMessagesDuringRun_data() {
  // The first word of the fault says what is done and the second to which file: "short" names a
  // source file, "block" and "protect" name the file to be written. The counts are those of the
  // files that remain good, out of one song and two presets.
  QTest::addColumn<QString>("fault");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("file");  // below the drives, with the reason shown after it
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
                                                 << "Dest/Tavorn/NB12.NPG (Is a directory)"
                                                 << "1"
                                                 << "1";
  QTest::newRow("read-only destination file") << "protect NB12.NPG"
                                              << "Could not open Destination Preset File"
                                              << "Dest/Tavorn/NB12.NPG (read-only file)"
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
  const fs::path dest = bench.DrivePath("Dest") / "Tavorn" / what[1].toStdString();
  if (what[0] == "short") {
    // Overwrites one of the good files with a header alone, so it starts like a proper file and
    // then ends too early.
    samples::WriteFile(folder / what[1].toStdString(), samples::MakeHeader('3'));
  } else if (what[0] == "protect") {
    // The destination folder is made ahead of the choice, which then uses the existing one. The
    // file in it may be read by its owner but not written.
    fs::create_directories(dest.parent_path());
    samples::WriteFile(dest, {'x'});
    fs::permissions(dest, fs::perms::owner_read);
  } else {
    // Creates a folder under the name the converted preset should get, which also creates Tavorn
    // above it.
    fs::create_directories(dest);
  }
  bench.ChooseSource(1);
  bench.ChooseDest(0);
  bench.Convert();

  QCOMPARE(bench.sink.shown.size(), std::size_t{1});
  const RecordingSink::Shown& shown = bench.sink.shown.front();
  QCOMPARE(shown.message.icon, Message::Icon::Warning);
  // The caption is the name of the running program without its ending. Here that is the test
  // program, so it is worked out and not written down.
  QCOMPARE(shown.message.caption, QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
  QCOMPARE(shown.message.text, text);
  QCOMPARE(shown.message.informativeText, QString::fromStdString(drives.string() + "/" + file.toStdString()));
  // Shown during the run, which then goes on to its end.
  QCOMPARE(shown.behind.status, QStringLiteral("Converting ..."));
  QVERIFY(shown.behind.progressVisible);
  // The file refused is left out of the counts, but the run still ends as a finished one, with its
  // text and both counts shown.
  QCOMPARE(DisplayOf(*bench.window),
           (LowerPart{kEleven, false, DisplayOf(*bench.window).progress, true, songs, presets}));
}

// Each row ends a run with an error; then a run without the cause counts
// the whole folder from 0.
void WindowTest::errorEndingRun_data() {
  // Other than in fileMessagesDuringRun, these causes end the run. The message is a critical one,
  // and no counts are left on display.
  QTest::addColumn<QString>("cause");
  QTest::addColumn<QString>("failure");
  QTest::addColumn<QString>("file");    // below the drives
  QTest::addColumn<QString>("reason");  // the system's, after the file
  QTest::newRow("source folder gone") << "gone"
                                      << "cannot list folder"
                                      << "Src/TAVORN"
                                      << "(No such file or directory)";
  QTest::newRow("name without destination name") << "abctpg"
                                                 << "no destination name"
                                                 << "Src/TAVORN/abctpg"
                                                 << "";
  QTest::newRow("read error") << "read"
                              << "read error"
                              << "Src/TAVORN/AB12.TPG"
                              << "(Input/output error)";
  // The path stops at the folder because only the start of the message is compared; the name of
  // the file being written at that moment is left open.
  QTest::newRow("medium turned read-only") << "read-only"
                                           << "write error"
                                           << "Dest/Tavorn/"
                                           << "(Read-only file system)";
}

void WindowTest::errorEndingRun() {
  QFETCH(QString, cause);
  QFETCH(QString, failure);
  QFETCH(QString, file);
  QFETCH(QString, reason);
  // Declared before the bench, whose engine keeps a pointer to it, and therefore destroyed after
  // the window.
  k2n::test::FailingFileSystem faults;
  Bench bench({"Dest", "Src"}, {.fileSystem = &faults});
  const Controls c = bench.Widgets();
  const fs::path drives = bench.DrivePath("Src").parent_path();
  const fs::path folder = bench.DrivePath("Src") / "TAVORN";
  fs::create_directory(folder);
  WritePreset(folder / "AB12.TPG");
  WriteSong(folder / "S1.TMR");
  // The name ends in the letters of a preset's ending but has no dot, so no destination name can
  // be made from it.
  if (cause == "abctpg") WritePreset(folder / "abctpg");
  bench.ChooseSource(1);
  bench.ChooseDest(0);
  // The folder goes only after both choices. Removed earlier, the drive's root would be chosen and
  // the run would find nothing wrong.
  if (cause == "gone") fs::remove_all(folder);
  if (cause == "read") faults.Fail(k2n::test::FileOp::Read, "AB12.TPG");
  // The failure is made to carry the error of a read-only file system, whose text the message must
  // show at its end. No real mount is needed, so this row runs without special rights.
  if (cause == "read-only") faults.Fail(k2n::test::FileOp::Write, "AB12.TPG", 1, EROFS);
  bench.Convert();
  // Confirms that the planned failure was really met; an error from some other operation could
  // otherwise look like a pass.
  if (cause == "read") QCOMPARE(faults.FailedOp(), k2n::test::FileOp::Read);

  QCOMPARE(bench.sink.shown.size(), std::size_t{1});
  const RecordingSink::Shown& shown = bench.sink.shown.front();
  QCOMPARE(shown.message.icon, Message::Icon::Critical);
  QCOMPARE(shown.message.caption, QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
  QVERIFY2(shown.message.text.contains(failure), qPrintable(shown.message.text));
  // The failure once, the file once: the box does not say the same thing twice.
  QVERIFY2(shown.message.informativeText.startsWith(
               QString::fromStdString((drives / file.toStdString()).string())),
           qPrintable(shown.message.informativeText));
  QVERIFY2(!shown.message.informativeText.contains(failure), qPrintable(shown.message.informativeText));
  QVERIFY2(shown.message.informativeText.endsWith(reason), qPrintable(shown.message.informativeText));
  QCOMPARE(shown.behind.status, QStringLiteral("Converting ..."));
  // Afterwards the display is cleared and the window in its start state.
  QCOMPARE(DisplayOf(*bench.window),
           (LowerPart{kEleven, false, DisplayOf(*bench.window).progress, false, kThree, kThree}));
  CheckStartState(bench);

  faults.FailNothing();
  // Undoes the cause on the drive as well as in the file system, so that the second run sees one
  // good preset and one good song.
  if (cause == "gone") {
    fs::create_directory(folder);
    WritePreset(folder / "AB12.TPG");
    WriteSong(folder / "S1.TMR");
  }
  if (cause == "abctpg") fs::remove(folder / "abctpg");
  // The error reset the window, so both drives have to be chosen again before Convert can be
  // pressed.
  bench.ChooseSource(1);
  bench.ChooseDest(0);
  bench.Convert();
  // One and one are the counts of this run alone. Had the failed run's files been carried over, a
  // number could be higher.
  QCOMPARE(c.songCount.text(), QStringLiteral("1"));
  QCOMPARE(c.presetCount.text(), QStringLiteral("1"));
}

// Runs three times to show that a return to the start state does not add the menu entries again:
// the window must still have exactly these two actions, the same objects as before.
void WindowTest::singleAboutEntry() {
  Bench bench({"Dest", "Src"});
  const Controls c = bench.Widgets();
  for (int run = 0; run < 3; ++run) {
    bench.ChooseSource(1);
    bench.ChooseDest(0);
    bench.Convert();
    QVERIFY(c.doneText.isVisible());
  }
  QCOMPARE(bench.window->contextMenuPolicy(), Qt::DefaultContextMenu);
  const QList<QAction*> actions = bench.window->actions();
  QCOMPARE(actions, (QList<QAction*>{&c.about, &c.verify}));
  QCOMPARE(c.about.text(), QStringLiteral("&About K2N..."));

  // The entry opens the About box, which shows the program's version.
  QString caption;
  QStringList texts;
  // Armed first, as trigger() below does not return until the box is closed. The texts are copied
  // out because the box may be gone afterwards.
  WhenPopupOpens([&](QWidget* about) {
    if (about == nullptr) return;
    caption = about->windowTitle();
    for (const QLabel* label : about->findChildren<QLabel*>()) texts << label->text();
  });
  c.about.trigger();
  QCOMPARE(caption, QStringLiteral("About K2N"));
  QVERIFY2(texts.contains(QStringLiteral("K2N Conversion Version " K2N_VERSION)),
           qPrintable(texts.join('|')));
}

// Verify, from the keyboard: the destination is checked against the source
// as the medium holds it, with progress in the run's display and the
// result in one message.
void WindowTest::verifyAction() {
  Bench bench({"Dest", "Src"});
  const Controls c = bench.Widgets();
  const fs::path source = bench.DrivePath("Src");
  // The three sources become N1.NPG, N2.NPG and N3.NMR. The first is altered below and the last
  // deleted, so the check must find one file of each kind: identical, different and missing.
  WritePreset(source / "A1.TPG");
  WritePreset(source / "A2.TPG", '2');
  WriteSong(source / "C3.TMR");
  const fs::path dest = bench.DrivePath("Dest") / "Tavorn";
  bench.ChooseSource(1);
  bench.ChooseDest(0);
  bench.Convert();
  QVERIFY(c.doneText.isVisible());
  // Chosen again, as after a run the window starts afresh.
  bench.ChooseSource(1);
  bench.ChooseDest(0);
  samples::ByteVector changed = samples::ReadFile(dest / "N1.NPG");
  constexpr std::size_t kAt = 100;
  // Flips a single bit, which changes the byte whatever it holds. The length stays the same, so
  // only a comparison of the contents can find it, and the message must name byte 100.
  changed[kAt] ^= 1;
  samples::WriteFile(dest / "N1.NPG", changed);
  fs::remove(dest / "N3.NMR");
  QStringList during;  // the status and the bar's steps while it checks
  // The connection is kept so that it can be cut after the first check; otherwise the bar's steps
  // in the later runs would be added to the list.
  const QMetaObject::Connection steps =
      QObject::connect(&c.progress, &QProgressBar::valueChanged, [&](int value) {
        during << c.status.text() + " " + QString::number(value) + "/" +
                      QString::number(c.progress.maximum());
      });

  QStringList entries;
  WhenPopupOpens([&](QWidget* popup) {
    auto* menu = qobject_cast<QMenu*>(popup);
    if (menu == nullptr) return;
    for (const QAction* action : menu->actions()) entries << action->text();
    // The first entry is active when the menu opens from the keyboard, so one Down reaches Verify
    // and Return takes it.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  c.sourceDrives.setFocus();
  QTest::keyClick(&c.sourceDrives, Qt::Key_F10, Qt::ShiftModifier);
  QObject::disconnect(steps);

  QCOMPARE(entries, QStringList({"&About K2N...", "&Verify"}));
  QCOMPARE(bench.sink.shown.size(), std::size_t{1});
  const Message& result = bench.sink.shown.front().message;
  QCOMPARE(result.icon, Message::Icon::Warning);
  QCOMPARE(result.text, QStringLiteral("Files identical: 1\nFiles different: 1\nFiles missing: 1"));
  QCOMPARE(result.informativeText,
           QString::fromStdString((dest / "N1.NPG").string() + " differs from byte 100\n" +
                                  (dest / "N3.NMR").string() + " is missing"));
  // Three files give a bar of 300, and a step is noted as each file starts: 0, 100 and 200. The
  // end value is not among them.
  QCOMPARE(during, QStringList({"Verifying ... 0/300", "Verifying ... 100/300", "Verifying ... 200/300"}));
  QVERIFY(!c.progress.isVisible());

  // Converted again, it is all identical.
  bench.Convert();
  // The conversion just before worked without a new choice, as checking leaves both drives chosen.
  // A conversion does not, so they are chosen again here.
  bench.ChooseSource(1);
  bench.ChooseDest(0);
  c.verify.trigger();
  QCOMPARE(bench.sink.shown.size(), std::size_t{2});
  QCOMPARE(bench.sink.shown.back().message.icon, Message::Icon::Information);
  QCOMPARE(bench.sink.shown.back().message.text,
           QStringLiteral("Files identical: 3\nFiles different: 0\nFiles missing: 0"));

  // With nothing chosen there is nothing to verify.
  bench.Convert();
  // Starts as true so that the test fails if the menu never opens and the value is never read.
  bool enabled = true;
  // The entry's state is read while the menu is open, which is when a user would see it. Opening
  // the menu blocks until the helper has closed it again.
  WhenPopupOpens([&](QWidget* /*popup*/) { enabled = c.verify.isEnabled(); });
  bench.window->OpenContextMenu();
  QVERIFY(!enabled);
}

// Calls the window's progress functions directly, without a run, as a folder of 200000 files would
// take long to make. The steps include 65535 and 65536, the two sides of the 16-bit limit, and the
// last entry.
void WindowTest::progressBeyondSixteenBits() {
  Bench bench({"A"});
  QProgressBar& bar = bench.Widgets().progress;
  constexpr int kEntries = 200000;
  bench.window->OnRunStarted(kEntries);
  QVERIFY(bar.isVisible());
  for (const int step : {0, 65535, 65536, 100000, kEntries - 1}) {
    bench.window->OnEntryStarting(step);
    QCOMPARE(bar.value(), step * MainWindow::kStepsPerEntry);
  }
  QCOMPARE(bar.maximum(), kEntries * MainWindow::kStepsPerEntry);
  // An empty folder shows an empty bar, not a busy one.
  bench.window->OnRunStarted(0);
  // Qt draws a bar whose minimum and maximum are equal as a moving, busy one. The maximum must
  // therefore be above the minimum even with no entries.
  QCOMPARE(bar.value(), 0);
  QVERIFY(bar.maximum() > bar.minimum());
}

void WindowTest::progressWithinALongFile() {
  // The long song's conversion waits, half read, until the bar has shown a
  // step within it: the window's own timer must have moved it. Every file
  // is converted on the run's thread, which alone waits: a thread ahead
  // would wait for the file system that the waiting read holds.
  k2n::test::FailingFileSystem files;
  Bench bench({"Dest", "Src"}, {.fileSystem = &files, .oneByOne = true});
  QProgressBar& bar = bench.Widgets().progress;
  const fs::path folder = bench.DrivePath("Src") / "TAVORN";
  fs::create_directory(folder);
  WritePreset(folder / "AB12.TPG");
  samples::SongSpec spec;
  spec.version = '2';  // streamed in pieces and upgraded
  // Twice the length from which the window treats a file as long, so there is enough left to read
  // after the waiting piece.
  spec.events = samples::MakeEventStream(2 * MainWindow::kLongFile);
  samples::WriteFile(folder / "BIG.TMR", samples::MakeSong(spec));
  WritePreset(folder / "CD34.TPG");
  bench.ChooseSource(1);
  bench.ChooseDest(0);

  // Set on the window's thread, where the bar changes, and read on the run's thread, which waits
  // for it; hence atomic.
  std::atomic<bool> shownWithin = false;
  QObject::connect(&bar, &QProgressBar::valueChanged, [&](int value) {
    // A whole number of entries is a multiple of kStepsPerEntry. Any other value can only stand
    // for a point within an entry.
    if (value % MainWindow::kStepsPerEntry != 0) shownWithin = true;
  });
  int reads = 0;
  constexpr int kHalfTheSong = 16;  // pieces of 256 KiB
  // Called before each file operation. Reads are counted whichever file they belong to, and the
  // sixteenth one waits; the others go through at once.
  files.beforeEach = [&](k2n::test::FileOp op) {
    if (op != k2n::test::FileOp::Read || ++reads != kHalfTheSong) return;
    // The wait has a limit. If the bar never moves, the read goes on after 30 seconds and the test
    // fails at its check, where it would otherwise hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!shownWithin && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  bench.Convert();
  files.beforeEach = nullptr;
  QVERIFY(shownWithin);
  QCOMPARE(bench.Widgets().songCount.text(), QStringLiteral("1"));
  QCOMPARE(bench.Widgets().presetCount.text(), QStringLiteral("2"));
  QVERIFY(bench.sink.shown.empty());
}

// Volumes as "type device root readable removable [label]", separated by
// ";"; the expected list as "label=root" pairs separated by ";".
void WindowTest::driveList_data() {
  QTest::addColumn<QString>("volumes");
  QTest::addColumn<QString>("expected");
  // Two lines at the end are close calls: a tmpfs mounted below /media is no medium because of its
  // type, and a disk mounted on /media itself is none because a medium has to lie below that
  // folder.
  QTest::newRow("system disks and pseudo file systems left out")
      << "ext4 /dev/sda1 / 1 0;vfat /dev/sda2 /boot/efi 1 0;ext4 /dev/sda3 /home 1 0;"
         "tmpfs tmpfs /run 1 0;proc proc /proc 1 0;sysfs sysfs /sys 1 0;"
         "cgroup2 cgroup2 /sys/fs/cgroup 1 0;overlay overlay /var/lib/docker/x 1 0;"
         "squashfs /dev/loop3 /snap/core/1 1 0;tmpfs tmpfs /media/ann/ram 1 0;ext4 /dev/sdb1 /media 1 0"
      << "Home=/home/ann";
  // The order ignores case and has Home among the media: card, Home, image, STICK. By plain byte
  // order the names in capitals would come first.
  QTest::newRow("media where desktops mount them, in listing order")
      << "vfat /dev/sdb1 /media/ann/STICK 1 0;exfat /dev/sdc1 /run/media/ann/card 1 0;"
         "ext4 /dev/loop7 /mnt/image 1 0;ext4 /dev/sda1 / 1 0"
      << "card=/run/media/ann/card;Home=/home/ann;image=/mnt/image;STICK=/media/ann/STICK";
  // The path is not one where desktops mount media, so the removable flag alone lets it in.
  // Without a label the last part of the path becomes the name.
  QTest::newRow("removable device mounted elsewhere") << "vfat /dev/sdd1 /srv/stick 1 1"
                                                      << "Home=/home/ann;stick=/srv/stick";
  QTest::newRow("label shown whole") << "vfat /dev/sdb1 /media/ann/4A21-0C3F 1 1 SanDisk Ultra Fit"
                                     << "Home=/home/ann;SanDisk Ultra Fit=/media/ann/4A21-0C3F";
  QTest::newRow("unreadable medium left out") << "ext4 /dev/sdb2 /media/ann/vault 0 1"
                                              << "Home=/home/ann";
  QTest::newRow("network share is no medium") << "nfs server:/x /mnt/x 1 0"
                                              << "Home=/home/ann";
  // Both would be called DATA, so each shows its whole path. The slash sorts ahead of letters,
  // which puts the two before Home.
  QTest::newRow("repeated name shows the path")
      << "vfat /dev/sdb1 /media/ann/DATA 1 1;ext4 /dev/sdc1 /mnt/DATA 1 0"
      << "/media/ann/DATA=/media/ann/DATA;/mnt/DATA=/mnt/DATA;Home=/home/ann";
  // The volume below /media has the same device as the root, and that leaves it out, although its
  // place and type would do.
  QTest::newRow("the system disk bound below /media is no medium")
      << "ext4 /dev/sda1 / 1 0;ext4 /dev/sda1 /media/ann/root 1 0;vfat /dev/sdb1 /media/ann/STICK 1 1"
      << "Home=/home/ann;STICK=/media/ann/STICK";
  // The same volume is listed twice and is also the home folder. All of that comes down to one
  // entry, named Home.
  QTest::newRow("home on a medium once")
      << "ext4 /dev/sdb3 /media/home/ann 1 1;ext4 /dev/sdb3 /media/home/ann 1 1"
      << "Home=/media/home/ann";
}

void WindowTest::driveList() {
  QFETCH(QString, volumes);
  QFETCH(QString, expected);
  std::vector<k2n::window::Volume> list;
  for (const QString& v : volumes.split(';')) {
    const QStringList f = v.split(' ');
    // The fields are in another order in the text than in a Volume, which takes root, type,
    // device, readable, removable and label. The label comes last in the text since it may hold
    // spaces: "SanDisk Ultra Fit" arrives as three pieces and is joined again.
    list.push_back({f[2].toStdString(), f[0].toStdString(), f[1].toStdString(), f[3] == "1", f[4] == "1",
                    f.mid(5).join(' ')});
  }
  // One row has its home folder on a medium, recognised by the list it expects; the others use
  // /home/ann.
  const fs::path home = expected.contains("/media/home/ann") ? "/media/home/ann" : "/home/ann";
  QStringList got;
  for (const Drive& d : k2n::window::MakeDriveList(list, home)) {
    got << d.label + "=" + QString::fromStdString(d.root.string());
    QVERIFY2(d.toolTip.contains(d.root.c_str()), qPrintable(d.toolTip));
  }
  QCOMPARE(got.join(';'), expected);
}

// The free part of a 1280 x 800 screen at the scale factors a desktop
// offers, and a larger one where nothing needs to shrink.
void WindowTest::fitsTheScreen_data() {
  // The sizes are 1280 x 770, the screen less a strip of 30, divided by the scale and rounded
  // down: at 1.5 that is 853 x 513, at 2 it is 640 x 385 and at 3 it is 426 x 256.
  QTest::addColumn<QSize>("available");
  QTest::addColumn<bool>("shrinks");
  QTest::newRow("scale 1") << QSize(1280, 770) << false;
  QTest::newRow("scale 1.5") << QSize(853, 513) << true;
  QTest::newRow("scale 2") << QSize(640, 385) << true;
  QTest::newRow("scale 3") << QSize(426, 256) << true;
}

// The window is laid out in units derived from its font, so a smaller font gives a smaller window.
// The test works out the size from font metrics alone and opens no window.
void WindowTest::fitsTheScreen() {
  QFETCH(QSize, available);
  QFETCH(bool, shrinks);
  // A font as large as a desktop at scale 2 uses, in device-independent pixels.
  QFont font = QApplication::font();
  constexpr double kDesktopPoints = 11.0;
  font.setPointSizeF(kDesktopPoints);
  const QFont fitted = k2n::window::FontToFit(font, k2n::window::layout::kMainWindow, available);
  const QSize window = k2n::window::DialogUnits(QFontMetrics(fitted)).Size(k2n::window::layout::kMainWindow);
  // Strictly smaller in both directions, not equal. The second check then makes sure that the font
  // shrinks where it must and keeps its size where the window fits anyway.
  QVERIFY2(window.width() < available.width() && window.height() < available.height(),
           qPrintable(QStringLiteral("%1x%2").arg(window.width()).arg(window.height())));
  QCOMPARE(fitted.pointSizeF() < font.pointSizeF(), shrinks);
}

// The engine's messages, as the window shows them in English, are the
// engine's own texts.
void WindowTest::englishTextsMatchTheEngine() {
  using k2n::FileProblem;
  using k2n::FileRule;
  // The values are listed by hand, each tried with both kinds of file. A problem added to the
  // engine has to be added here as well, or its text goes unchecked.
  for (const FileProblem problem : {FileProblem::SourceNotOpened, FileProblem::SourceIncomplete,
                                    FileProblem::DestinationNotOpened, FileProblem::NameRefused}) {
    for (const k2n::FileKind kind : {k2n::FileKind::Preset, k2n::FileKind::Song}) {
      // A string_view need not end in a null character, so its size is passed along to the
      // conversion.
      const std::string_view english = k2n::ProblemText(problem, kind);
      QCOMPARE(Texts::Problem(problem, kind), QString::fromUtf8(english.data(), qsizetype(english.size())));
    }
  }
  for (const FileRule rule : {FileRule::None, FileRule::NotRegularFile, FileRule::ReadOnlyFile,
                              FileRule::IsTheSource, FileRule::NamedLikeSource, FileRule::ChangedWhileRead}) {
    // The message carries a rule and no system error, so that the reason compared is the text of
    // the rule.
    const k2n::FileMessage refused{FileProblem::DestinationNotOpened, k2n::FileKind::Preset, "/x", {}, rule};
    const std::string english = refused.Reason();
    QCOMPARE(Texts::Reason(refused), QString::fromUtf8(english.data(), qsizetype(english.size())));
  }
  // Walks the error kinds by number and counts on CreateFolder being the last of them. A kind
  // added after it would be passed over without a failure.
  for (int kind = 0; kind <= static_cast<int>(k2n::FileErrorKind::CreateFolder); ++kind) {
    const std::string_view english = k2n::Describe(static_cast<k2n::FileErrorKind>(kind));
    QCOMPARE(Texts::FileFailure(static_cast<k2n::FileErrorKind>(kind)),
             QString::fromUtf8(english.data(), qsizetype(english.size())));
  }
}

namespace {

// Every text shown by `labels` fits its label, wrapped where the label wraps.
void CheckTextsFit(const QList<QLabel*>& labels) {
  // Measures each text with the label's own font and compares it with the space inside the label.
  // A failed check leaves this helper only, so the caller goes on, but the test is marked as
  // failed.
  for (const QLabel* label : labels) {
    // A label with markup cannot be measured this way, as its text holds the tags too. Empty
    // labels have nothing to fit.
    if (label->text().isEmpty() || label->textFormat() != Qt::PlainText) continue;
    // A glyph may reach a pixel beyond its advance on either side.
    constexpr int kBearing = 1;
    const QRect room = label->contentsRect().adjusted(-kBearing, 0, kBearing, 0);
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    // The text is laid out within the label's width and wrapped if the label wraps. The result may
    // be larger than the rectangle given, and that is how a text that is too long shows.
    QRect needed = label->fontMetrics().boundingRect(label->contentsRect(), flags, label->text());
    // The leading below the last line draws nothing.
    needed.setHeight(needed.height() - std::max(0, label->fontMetrics().leading()));
    QVERIFY2(room.contains(needed), qPrintable(QStringLiteral("\"%1\" needs %2x%3, has %4x%5")
                                                   .arg(label->text())
                                                   .arg(needed.width())
                                                   .arg(needed.height())
                                                   .arg(room.width())
                                                   .arg(room.height())));
  }
}

}  // namespace

// Each language the program ships translates the texts it shows, and they
// fit the window; English first, as it is without a translation.
void WindowTest::translations_data() {
  // The text of the Convert button is what is expected word for word in each language. The other
  // texts are only checked to differ from the English.
  QTest::addColumn<QString>("language");
  QTest::addColumn<QString>("convert");
  QTest::newRow("English") << "en"
                           << "Convert";
  QTest::newRow("German") << "de"
                          << "Konvertieren";
  QTest::newRow("French") << "fr"
                          << "Convertir";
  QTest::newRow("Italian") << "it"
                           << "Converti";
  QTest::newRow("Spanish") << "es"
                           << "Convertir";
  QTest::newRow("Dutch") << "nl"
                         << "Converteren";
}

void WindowTest::translations() {
  QFETCH(QString, language);
  QFETCH(QString, convert);
  QTranslator translator;
  const bool english = language == "en";
  // There is no translation file for English, the language of the texts in the code, so loading is
  // expected to fail for it and to work for the others.
  QCOMPARE(translator.load(QLocale(language), "k2n", "_", ":/i18n"), !english);
  if (!english) QVERIFY(QCoreApplication::installTranslator(&translator));
  const k2n::FileMessage refused{
      k2n::FileProblem::DestinationNotOpened, k2n::FileKind::Preset, "/x", {}, k2n::FileRule::ReadOnlyFile};
  // This list and the next go together by position: entry i here is the English of entry i there.
  // An entry added to one needs its partner in the same place in the other.
  const QStringList inEnglish = {
      "Tavorn K to N  File Converter",
      "Source Not Selected",
      "Converting ...",
      "Verifying ...",
      "Files identical: 1\nFiles different: 2\nFiles missing: 3",
      "About K2N",
      "Could not open Source Preset File",
      "read-only file",
      "Cannot be written: Read-only file system",
      "Converts the preset and song files of K-series organs, format version 2 or 3,\n"
      "into files of format version 4 for N-series organs."};
  // These are filled while the translation is installed and keep their texts, so they can still be
  // compared after it has been removed.
  const QStringList shown = {Texts::Caption(),
                             Texts::SourceNotSelected(),
                             Texts::Converting(),
                             Texts::Verifying(),
                             Texts::VerifyResult(1, 2, 3),
                             Texts::AboutCaption(),
                             Texts::Problem(k2n::FileProblem::SourceNotOpened, k2n::FileKind::Preset),
                             Texts::Reason(refused),
                             Texts::DestinationNotWritable("Read-only file system"),
                             Texts::CommandLineDescription()};
  {
    // The window lives in a block of its own, so that it is closed before the translation is
    // removed. The labels are measured at three moments: before the run, during it and after it.
    Bench bench({"A", "B"});
    const Controls c = bench.Widgets();
    QCOMPARE(c.convert.text(), convert);
    QCOMPARE(c.sourcePath.text(), Texts::SourceNotSelected());
    CheckTextsFit(bench.window->findChildren<QLabel*>());
    // Called when the message of the empty preset comes up, which is the one moment when the test
    // can look at the lower part in the middle of a run.
    bench.sink.onShow = [](MainWindow& window) { CheckTextsFit(window.findChildren<QLabel*>()); };
    samples::WriteFile(bench.DrivePath("A") / "AB12.TPG", {});  // its message shows the run
    bench.ChooseSource(0);
    bench.ChooseDest(1);
    bench.Convert();
    QCOMPARE(bench.sink.shown.size(), std::size_t{1});
    CheckTextsFit(bench.window->findChildren<QLabel*>());
    // The button is no label, so the helper does not cover it and its text is measured here.
    QCOMPARE(c.convert.fontMetrics().horizontalAdvance(c.convert.text()) < c.convert.width(), true);
    k2n::window::AboutDialog about(bench.window.get());
    CheckTextsFit(about.findChildren<QLabel*>());
  }
  QCoreApplication::removeTranslator(&translator);
  // For English each pair has to be equal, for another language each has to differ. A text without
  // a translation falls back to English and is caught here.
  for (qsizetype i = 0; i < inEnglish.size(); ++i) QCOMPARE(shown[i] != inEnglish[i], !english);
  // With the translation gone the text is English again, whichever language the row had, so it is
  // looked up at each call and not kept from before.
  QCOMPARE(Texts::Convert(), QStringLiteral("Convert"));
}

namespace {

// Installs the program's translation into `language` while it lives; none
// for English.
class Language {
 public:
  // For English nothing is even tried, and a file that fails to load installs nothing; the texts
  // then stay English.
  explicit Language(const QString& language) {
    if (language != "en" && translator_.load(QLocale(language), "k2n", "_", ":/i18n")) {
      QCoreApplication::installTranslator(&translator_);
    }
  }
  // Removing a translator that was never installed does nothing, so English needs no case of its
  // own here.
  ~Language() { QCoreApplication::removeTranslator(&translator_); }
  Language(const Language&) = delete;
  Language& operator=(const Language&) = delete;

 private:
  QTranslator translator_;
};

}  // namespace

// More media than a drive list shows at once, so that it has its scroll
// bar, named as FAT labels may be: every name of up to eleven characters
// shows whole, in each language. The run of these tests with
// QT_SCALE_FACTOR=2 on a 1366 x 768 screen checks them at 2x.
void WindowTest::driveNamesWhole_data() {
  QTest::addColumn<QString>("language");
  for (const char* language : {"en", "de", "fr", "it", "es", "nl"}) QTest::newRow(language) << language;
}

void WindowTest::driveNamesWhole() {
  QFETCH(QString, language);
  // Has to be made before the names, as the home drive's name is translated, and before the
  // window. Being declared first, it is also destroyed last, after the window.
  const Language translation(language);
  const QStringList names = {Texts::HomeDrive(),
                             "SANDISK32GB",
                             "BIGMUSICBST",
                             "MEMORY_CARD",
                             "KINGSTON_MW",
                             "NEWSTICK",
                             "ORGAN_SONGS",
                             "PRESETS2024",
                             "BACKUP_DISK",
                             "WORKSHOP_01",
                             "a name much too long to show whole"};
  Bench bench(std::vector<QString>(names.begin(), names.end()));
  // Widgets() returns a temporary, but its members are references to the window's own lists, so
  // the pointers stay valid as long as the window does.
  for (ListBox* list : {&bench.Widgets().sourceDrives, &bench.Widgets().destDrives}) {
    // The tight case is the one with the scroll bar, which takes width from the names. If it were
    // not there, the test would be too easy.
    QVERIFY(list->verticalScrollBar()->isVisible());
    for (int row = 0; row + 1 < list->count(); ++row) {
      QVERIFY2(list->ShowsWhole(row), qPrintable(list->item(row)->text()));
    }
    // The last name is too long on purpose. It shows that ShowsWhole can also say no, without
    // which the checks above would mean little.
    QVERIFY(!list->ShowsWhole(list->count() - 1));
  }
}

// Moving through a drive list that scrolls leaves nothing of the focus
// frame drawn in the rows: what the window shows equals a fresh painting.
// The frame lies around the rows, never over them.
void WindowTest::focusFrameLeavesNoTraces() {
  // Makes "adrive" to "zdrive", more than the list shows at once, so that the keys below make it
  // scroll. The first letters differ, so typing "m" goes to one particular drive.
  std::vector<QString> names;
  for (char letter = 'a'; letter <= 'z'; ++letter) names.push_back(QStringLiteral("%1drive").arg(letter));
  Bench bench(names);
  ListBox& list = bench.Widgets().destDrives;
  // A picture of the viewport holds the rows alone. If it is the same with the focus as without,
  // the frame is drawn outside the rows.
  const QImage rowsWithout = list.viewport()->grab().toImage();
  list.setFocus();
  QTRY_VERIFY(list.hasFocus());
  QCOMPARE(list.viewport()->grab().toImage(), rowsWithout);
  QScreen& screen = *bench.window->screen();
  const auto shown = [&] {
    // Pending paints are carried out first, and then the window is taken from the screen as it
    // stands. grab() would not do, as it paints the list afresh and so would hide any traces.
    QApplication::processEvents();
    const QRect area(list.mapTo(bench.window.get(), QPoint(0, 0)), list.size());
    return screen.grabWindow(bench.window->winId(), area.x(), area.y(), area.width(), area.height())
        .toImage();
  };
  for (const QString& keys : {QStringLiteral("End"), QStringLiteral("PageUp"), QStringLiteral("m"),
                              QStringLiteral("Down"), QStringLiteral("Home")}) {
    // A single letter is typed as text, which makes the list search for it; the longer words stand
    // for named keys.
    if (keys.size() == 1) {
      QTest::keyClicks(&list, keys);
    } else {
      QTest::keyClick(&list, keys == "End"      ? Qt::Key_End
                             : keys == "PageUp" ? Qt::Key_PageUp
                             : keys == "Down"   ? Qt::Key_Down
                                                : Qt::Key_Home);
    }
    // The first picture is the result of the partial painting that scrolling does. The list and
    // its rows are then painted completely, and the second picture has to be the same.
    const QImage afterKey = shown();
    list.viewport()->repaint();
    list.repaint();
    QVERIFY2(shown() == afterKey, qPrintable(keys));
  }
}

// Names holding a newline, an escape sequence, a byte that is not UTF-8 or
// markup show on one row each, quoted as k2n-convert prints them.
void WindowTest::namesShownAsTheyAre() {
  const QString drive = QStringLiteral("new\nline");
  Bench bench({"Dest", "Src"});
  const Controls c = bench.Widgets();
  const fs::path folder = bench.DrivePath("Src") / "TAVORN";
  // A name that is not UTF-8 is beyond the temporary folder's own clean-up.
  struct RemoveAll {
    fs::path folder;
    ~RemoveAll() { fs::remove_all(folder); }
  } const removeAll{bench.DrivePath("Src")};
  fs::create_directory(folder);
  // Each file has a different difficulty: a newline, an escape character, a byte that is not valid
  // UTF-8, and markup. With "[..]" the view must have exactly five rows, so no name may take two.
  samples::WriteFile(folder / "two\nrows.tpg", {});
  samples::WriteFile(folder / "red\x1b[31mtext.tmr", {});
  samples::WriteFile(folder / "latin\xe9.tpg", {});
  samples::WriteFile(folder / "<i>bold.tpg", {});
  bench.ChooseSource(1);
  const QStringList entries = Bench::Entries(c.sourceFiles);
  QCOMPARE(entries.size(), qsizetype(5));
  // Bytes that cannot be shown appear as octal numbers: 0x1b is \033 and 0xe9 is \351. The name
  // with markup stays as it is, since nothing in it is unprintable.
  for (const QString& expected :
       {QStringLiteral("'two'$'\\n''rows.tpg'"), QStringLiteral("'red'$'\\033''[31mtext.tmr'"),
        QStringLiteral("'latin'$'\\351''.tpg'"), QStringLiteral("<i>bold.tpg")}) {
    QVERIFY2(entries.contains(expected), qPrintable(entries.join(" | ")));
  }
  // The path of a folder whose name holds a newline, on one line.
  const fs::path odd = bench.DrivePath("Src") / "odd\nfolder";
  fs::create_directory(odd);
  // Keeps the first drive and replaces the second by one with a newline in both its label and its
  // path, so that row 1 is the odd one.
  bench.drives.Change({bench.drives.drives[0], {drive, odd, drive}});
  bench.ChooseSource(1);
  QCOMPARE(bench.PathShown(c.sourcePath),
           QStringLiteral("'%1odd'$'\\n''folder/'").arg(Shown(bench.DrivePath("Src"))));
  QVERIFY(!c.sourcePath.text().contains('\n'));
}

// A message box shows its texts as they are, also a file named like markup.
void WindowTest::plainTextMessageBox() {
  const Message message{Message::Icon::Warning, "k2n", "Could not open Source Preset File",
                        "/media/STICK/<font size=7 color=red>BIG.tpg (Permission denied)"};
  QStringList shown;
  WhenPopupOpens([&shown](QWidget* box) {
    if (box == nullptr) return;
    for (const QLabel* label : box->findChildren<QLabel*>()) {
      // A box also has labels without text, such as the one that holds its icon; their format does
      // not matter.
      if (label->text().isEmpty()) continue;
      shown << label->text();
      QCOMPARE(label->textFormat(), Qt::PlainText);
    }
  });
  QWidget parent;
  k2n::window::MessageBoxes().Show(&parent, message);
  // The markup must be found in the label character for character. A failed check inside the box
  // returns from the function above only, and the helper still closes the box.
  QVERIFY2(shown.contains(message.informativeText), qPrintable(shown.join(" | ")));
  QVERIFY(shown.contains(message.text));
}

// A destination that cannot be written is told when it is chosen;
// "Convert" stays, as the run, should it be started, tells the same.
void WindowTest::unwritableDestination_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("reason");  // empty: nothing to tell
  QTest::newRow("writable") << "writable"
                            << "";
  QTest::newRow("read-only medium") << "read-only"
                                    << "Read-only file system";
  QTest::newRow("the folder's name taken by a file") << "file"
                                                     << "Not a directory";
  QTest::newRow("no permission") << "no permission"
                                 << "Permission denied";
}

void WindowTest::unwritableDestination() {
  QFETCH(QString, kind);
  QFETCH(QString, reason);
  Bench bench({"Card", "Home"});
  const Controls c = bench.Widgets();
  const fs::path card = bench.DrivePath("Card");
  // Does nothing until a target is set, which happens only after the mount has worked. It is
  // declared after the bench, so the medium is unmounted before the bench removes its temporary
  // folder.
  struct Unmount {
    QByteArray target;
    ~Unmount() {
      if (!target.isEmpty()) ::umount(target.constData());
    }
  } unmount;
  if (kind == "read-only") {
    if (::mount("k2n-test", card.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) {
      QSKIP(qPrintable(QStringLiteral("cannot mount here: %1").arg(std::strerror(errno))));
    }
    unmount.target = QByteArray::fromStdString(card.native());
  } else if (kind == "file") {
    // The file has exactly the spelling of the folder that would be created, so the folder cannot
    // be made. In brandFolder the file is spelled differently and does no harm.
    samples::WriteFile(card / "Tavorn", {'x'});
  } else if (kind == "no permission") {
    // The permission bits do not hold root back, so the row could not show its case there.
    if (::geteuid() == 0) QSKIP("root may write anywhere");
    // The drive can still be listed and entered, but nothing can be created in it.
    fs::permissions(card, fs::perms::owner_read | fs::perms::owner_exec);
  }
  bench.ChooseSource(1);
  bench.ChooseDest(0);
  // The warning has to show for the rows with a reason and must stay hidden for the writable
  // drive.
  QCOMPARE(c.destWarning.isVisible(), !reason.isEmpty());
  if (!reason.isEmpty()) {
    QCOMPARE(c.destWarning.text(), Texts::DestinationNotWritable(reason));
    CheckTextsFit({&c.destWarning});
  }
  QVERIFY(c.convert.isEnabled());
  // Another destination takes the warning with it.
  bench.ChooseDest(1);
  QVERIFY(!c.destWarning.isVisible());
  // Gives the owner all rights again, so that the temporary folder can be removed at the end.
  if (kind == "no permission") fs::permissions(card, fs::perms::owner_all);
}

// The whole window, frame included, lies on the screen's free area.
void WindowTest::windowPlacedOnScreen() {
  Bench bench({"A"});
  const QRect free = bench.window->screen()->availableGeometry();
  // The check waits, as the place of the window and the size of its frame may be settled only some
  // time after it is shown.
  QTRY_VERIFY2(free.contains(bench.window->frameGeometry()),
               qPrintable(QStringLiteral("%1,%2 %3x%4")
                              .arg(bench.window->frameGeometry().x())
                              .arg(bench.window->frameGeometry().y())
                              .arg(bench.window->frameGeometry().width())
                              .arg(bench.window->frameGeometry().height())));
  // Centred where it fits.
  QVERIFY(std::abs(bench.window->frameGeometry().center().x() - free.center().x()) <= 1);
}

// The window's program without any display: it answers or refuses its
// command line as --help does, and never aborts.
void WindowTest::commandLineWithoutDisplay_data() {
  // A second word in the arguments is not passed to the program: it is the locale to run it in, as
  // in the last row. The others run in the C locale.
  QTest::addColumn<QString>("arguments");
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("output");  // what standard output starts with
  QTest::newRow("--help") << "--help" << 0 << "Usage: ";
  QTest::newRow("-h") << "-h" << 0 << "Usage: ";
  // With both options in one word the help is shown, not the version.
  QTest::newRow("-hV") << "-hV" << 0 << "Usage: ";
  QTest::newRow("-V") << "-V" << 0 << "k2n " K2N_VERSION "\n";
  QTest::newRow("--version") << "--version" << 0 << "k2n " K2N_VERSION "\n";
  // The option takes no value, so giving it one is refused. For a status of 1 the output column
  // stays blank, as the message must go to standard error.
  QTest::newRow("--help=x") << "--help=x" << 1 << "";
  QTest::newRow("-v, as k2n-convert refuses it") << "-v" << 1 << "";
  QTest::newRow("unknown option") << "--bogus" << 1 << "";
  // In German, Qt's own option texts too, from Qt's translations.
  QTest::newRow("German help") << "--help de_DE.UTF-8" << 0 << "Aufruf: ";
}

void WindowTest::signalStopsTheRun() {
  // The signal comes as the third file is committed: the run stops after
  // it, the window shows the three and closes.
  k2n::SignalStop stop;
  // The signal and the file system are declared ahead of the bench, because the window is handed
  // pointers to both and has to be destroyed first.
  k2n::test::FailingFileSystem files;
  Bench bench({"Dest", "Src"}, {.fileSystem = &files, .oneByOne = true}, &stop);
  const Controls c = bench.Widgets();
  const fs::path folder = bench.DrivePath("Src") / "TAVORN";
  fs::create_directory(folder);
  for (int i = 0; i < 8; ++i) WritePreset(folder / ("P" + std::to_string(10 + i) + ".TPG"));
  bench.ChooseSource(1);
  bench.ChooseDest(0);
  // Atomic, as the file system's hook may be called on a thread other than the test's.
  std::atomic<int> commits{0};
  files.beforeEach = [&](k2n::test::FileOp op) {
    // A finished file gets its final name by a link or by a rename, and either counts as one
    // commit. The hook is called before the operation, so the third file is not yet in place when
    // the signal comes, and it still has to be completed.
    const bool commit = op == k2n::test::FileOp::Link || op == k2n::test::FileOp::Rename;
    if (commit && ++commits == 3) stop.Take(SIGTERM);
  };
  bench.Convert();
  files.beforeEach = nullptr;
  // Three of the eight: the file being committed is finished and counted, and none is started
  // after it.
  QCOMPARE(c.presetCount.text(), QStringLiteral("3"));
  // isVisible() would be false for each control in a closed window. isHidden() tells whether the
  // control itself was hidden, which the text of a finished run must not be.
  QVERIFY(!c.doneText.isHidden());  // shown, in a window now closed
  QCOMPARE(CountFiles(bench.DrivePath("Dest") / "Tavorn"), 3);
  QVERIFY(bench.sink.shown.empty());
  QVERIFY(!bench.window->isVisible());
  QCOMPARE(stop.Signal(), SIGTERM);
}

void WindowTest::signalClosesTheWindow() {
  // With no run going, the window closes, and so do the boxes over it.
  k2n::SignalStop stop;
  Bench bench({"Dest", "Src"}, {}, &stop);
  bool aboutShown = false;
  // Runs inside the loop of the About box. The modal widget is then not the main window, which
  // shows that a box was open when the signal came.
  QTimer::singleShot(0, [&] {
    aboutShown = QApplication::activeModalWidget() != bench.window.get();
    // The signal is handed in from a second thread, so closing must work when asked for from
    // outside the window's own thread. The join makes sure that the thread has ended before this
    // function returns.
    std::thread([&] { stop.Take(SIGINT); }).join();
  });
  // Blocks until the box is closed, and nothing in this test closes it but the signal. If the box
  // did not react, the test would not get past this line.
  bench.window->ShowAbout();
  QVERIFY(aboutShown);
  QTRY_VERIFY(!bench.window->isVisible());
  QCOMPARE(stop.Signal(), SIGINT);
}

void WindowTest::signalEndsTheProgram() {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(environment);
  program.start(K2N_WINDOW_PROGRAM, QStringList{});
  // The process number is valid only once the program has started.
  QVERIFY(program.waitForStarted());
  const auto pid = static_cast<pid_t>(program.processId());
  // Sent once the program takes signals itself: it ends with 128 + the signal.
  const auto blocked = [pid] {
    // Reads the set of blocked signals of the process from the kernel. It is a hexadecimal number
    // after a label of seven characters, in which signal n has bit n - 1: SIGTERM is 15, so bit 14
    // or 0x4000 is tested.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("SigBlk:"))
        return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1U;
    }
    // No such line, for instance because the process is gone, counts as not blocked, and the
    // waiting check goes on until its time is up.
    return 0ULL;
  };
  // Before the program blocks the signal, SIGTERM would end it in the default way. That would be
  // reported as a crash and not as an exit with a status, so the test waits for the block.
  QTRY_VERIFY(blocked() != 0);
  ::kill(pid, SIGTERM);
  QVERIFY(program.waitForFinished());
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  // With SIGTERM being 15 this is 143, the status a shell reports for a command ended by that
  // signal.
  QCOMPARE(program.exitCode(), 128 + SIGTERM);
}

// Starts the real program as a separate process and checks its status and both of its outputs.
// Nothing in its environment may lead it to a display, as the answers must not depend on one.
void WindowTest::commandLineWithoutDisplay() {
  QFETCH(QString, arguments);
  QFETCH(int, status);
  QFETCH(QString, output);
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The language variables go as well, since LANGUAGE and LC_ALL take precedence over LANG, which
  // is set just below.
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANGUAGE", "LC_ALL"}) {
    environment.remove(variable);
  }
  QStringList words = arguments.split(' ');
  // takeLast removes the locale from the words, so "--help de_DE.UTF-8" starts the program with
  // --help alone.
  environment.insert("LANG", words.size() > 1 ? words.takeLast() : QStringLiteral("C.UTF-8"));
  // Part of the German help comes from Qt's own translation file. Where that is not installed the
  // text would be half English, and the row is skipped.
  if (environment.value("LANG").startsWith("de") &&
      !QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm")) {
    QSKIP("Qt's translations are not installed");
  }
  program.setProcessEnvironment(environment);
  program.start(K2N_WINDOW_PROGRAM, words);
  QVERIFY(program.waitForFinished());
  const QString out = QString::fromUtf8(program.readAllStandardOutput());
  const QString err = QString::fromUtf8(program.readAllStandardError());
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QVERIFY2(program.exitCode() == status, qPrintable(err));
  QVERIFY2(output.isEmpty() || out.startsWith(output), qPrintable(out));
  // A refusal has to give its reason on standard error and leave standard output empty, so that a
  // caller reading the output gets nothing from it.
  if (status != 0) QVERIFY2(!err.isEmpty() && out.isEmpty(), qPrintable(out));
  if (output.startsWith("Aufruf")) {
    // "Displays" is English wording from Qt's text for the help option. Finding it would mean that
    // Qt's part of the help was left untranslated.
    QVERIFY2(out.contains("K-Serie") && !out.contains("Displays"), qPrintable(out));
  }
  if (output.startsWith("Usage")) {
    QVERIFY(out.contains("K-series") && out.contains("N-series"));
    QVERIFY(out.contains("-V, --version"));
    constexpr int kColumns = 80;
    // Each line must fit a terminal of 80 columns, so a longer option text has to be wrapped.
    for (const QString& line : out.split('\n')) QVERIFY2(line.size() <= kColumns, qPrintable(line));
  }
}

// Provides main(), which creates the application object and runs the slots of the class. The
// include after it is needed because the class with Q_OBJECT is defined in a source file and not
// in a header; without it the program would not link.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
