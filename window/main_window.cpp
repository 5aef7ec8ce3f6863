// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "main_window.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QScreen>
#include <QSignalBlocker>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>

#include "about_dialog.h"
#include "dialog_units.h"
#include "icon.h"
#include "layout.h"
#include "run/listing.h"
#include "run/media.h"
#include "run/naming.h"
#include "run/verification.h"
#include "shown_name.h"
#include "storage/file.h"
#include "storage/native_file_system.h"
#include "texts.h"

namespace k2n::window {
namespace fs = std::filesystem;
namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The entries of `folder` in listing order; none when it cannot be read
// (no medium, no permission), which the window does not report.
std::vector<ListingEntry> ListOrNothing(const fs::path& folder) {
  try {
    return ListFolder(folder);
  } catch (const FileError&) {
    return {};
  }
}

QStringList ListingOf(const fs::path& folder) {
  QStringList entries;
  for (const ListingEntry& entry : ListOrNothing(folder)) entries << ShownEntry(entry);
  return entries;
}

void SetUpLabel(QLabel& label, const DialogUnits& units, const layout::DluRect& rect, const QString& text,
                Qt::Alignment alignment = Qt::AlignLeft, bool wordWrap = false) {
  Place(label, units, rect);
  label.setTextFormat(Qt::PlainText);
  label.setText(text);
  label.setAlignment(alignment | Qt::AlignTop);
  label.setWordWrap(wordWrap);
  label.setTextInteractionFlags(Qt::NoTextInteraction);
}

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

// The instruments' folder of the medium at `root`; none when it has none or
// cannot be read (no medium, no permission), which the window does not report.
std::optional<fs::path> InstrumentFolderOrNothing(const fs::path& root) {
  try {
    return FindInstrumentFolder(root);
  } catch (const FileError&) {
    return std::nullopt;
  }
}

// Sees every event of the application while it lives.
class ApplicationEventFilter {
 public:
  explicit ApplicationEventFilter(QObject& filter) : filter_(filter) {
    QCoreApplication::instance()->installEventFilter(&filter_);
  }
  ~ApplicationEventFilter() { QCoreApplication::instance()->removeEventFilter(&filter_); }
  ApplicationEventFilter(const ApplicationEventFilter&) = delete;
  ApplicationEventFilter& operator=(const ApplicationEventFilter&) = delete;

 private:
  QObject& filter_;
};

// Calls `call` on the thread of `receiver`: at once when already there,
// otherwise through its event queue, which keeps the order of the calls.
template <typename Call>
void OnThreadOf(QObject& receiver, Call&& call, Qt::ConnectionType connection) {
  if (QThread::currentThread() == receiver.thread()) {
    call();
  } else {
    QMetaObject::invokeMethod(&receiver, std::forward<Call>(call), connection);
  }
}

// Why files cannot be written into `folder` on the medium mounted at
// `root`, as far as can be told without writing: EROFS for a read-only
// medium, ENOTDIR where `folder` is no folder, the error of access() where
// the user may not create files in it; 0 where nothing stands against it.
int WhyNotWritable(const fs::path& root, const fs::path& folder) {
  struct statvfs medium {};
  if (::statvfs(root.c_str(), &medium) == 0 && (medium.f_flag & ST_RDONLY) != 0) return EROFS;
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (!fs::exists(status)) return error ? error.value() : ENOENT;
  if (!fs::is_directory(status)) return ENOTDIR;
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return errno;
  return 0;
}

}  // namespace

QString ProgramTitle() {
  return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void RunRelay::OnRunStarted(int entries) {
  OnThreadOf(
      window_, [this, entries] { window_.OnRunStarted(entries); }, Qt::QueuedConnection);
}

void RunRelay::OnEntryStarting(int index) {
  OnThreadOf(
      window_, [this, index] { window_.OnEntryStarting(index); }, Qt::QueuedConnection);
}

void RunRelay::OnRunFinished(std::string_view songCountText, std::string_view presetCountText) {
  OnThreadOf(
      window_, [&] { window_.OnRunFinished(songCountText, presetCountText); }, Qt::BlockingQueuedConnection);
}

void RunRelay::ShowFileMessage(const FileMessage& message) {
  OnThreadOf(
      window_, [&] { window_.ShowFileMessage(message); }, Qt::BlockingQueuedConnection);
}

MainWindow::MainWindow(const DriveProvider& drives, MessageSink& messages, QWidget* parent,
                       EngineOptions options, SignalStop* stop)
    : QDialog(parent), drives_(drives), messages_(messages), engine_(relay_, options), stop_(stop) {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowTitle(Texts::Caption());
  setWindowIcon(ApplicationIcon());
  // Named, so that accessibility tools and scripts can tell the controls apart.
  for (auto [object, name] :
       std::initializer_list<std::pair<QObject*, const char*>>{{&sourceDrives_, "sourceDrives"},
                                                               {&sourceFiles_, "sourceFiles"},
                                                               {&destDrives_, "destDrives"},
                                                               {&destFiles_, "destFiles"},
                                                               {&convert_, "convert"},
                                                               {&sourcePath_, "sourcePath"},
                                                               {&destPath_, "destPath"},
                                                               {&destWarning_, "destWarning"},
                                                               {&status_, "status"},
                                                               {&progress_, "progress"},
                                                               {&doneText_, "doneText"},
                                                               {&songLabel_, "songLabel"},
                                                               {&presetLabel_, "presetLabel"},
                                                               {&songCount_, "songCount"},
                                                               {&presetCount_, "presetCount"},
                                                               {&about_, "about"},
                                                               {&verify_, "verify"}}) {
    object->setObjectName(QString::fromLatin1(name));
  }
  LayOut();

  // The window menu of the desktop cannot take entries of ours: the About
  // entry is the window's context menu (right click, the Menu key or
  // Shift+F10).
  about_.setText(Texts::AboutEntry());
  addAction(&about_);
  connect(&about_, &QAction::triggered, this, &MainWindow::ShowAbout);
  // Beside it, checking the destination against the source.
  verify_.setText(Texts::VerifyEntry());
  addAction(&verify_);
  connect(&verify_, &QAction::triggered, this, &MainWindow::Verify);
  connect(&contextMenuKey_, &QShortcut::activated, this, &MainWindow::OpenContextMenu);

  connect(&sourceDrives_, &QListWidget::itemSelectionChanged, this, &MainWindow::ChooseSource);
  connect(&destDrives_, &QListWidget::itemSelectionChanged, this, &MainWindow::ChooseDestination);
  connect(&convert_, &QPushButton::clicked, this, &MainWindow::Convert);
  constexpr int kWithinEntryInterval = 100;  // ms
  withinEntry_.setInterval(kWithinEntryInterval);
  connect(&withinEntry_, &QTimer::timeout, this, &MainWindow::ShowProgressWithinEntry);
  connect(&drives_, &DriveProvider::DrivesChanged, this, &MainWindow::RefreshDrives);
  convert_.installEventFilter(this);

  EnterStartState();
  sourceDrives_.setFocus();
  if (stop_ != nullptr) {
    quitting_.emplace(*stop_, [this](int /*signal*/) {
      QMetaObject::invokeMethod(
          this, [this] { StopForSignal(); }, Qt::QueuedConnection);
    });
  }
}

MainWindow::~MainWindow() = default;

void MainWindow::StopForSignal() {
  for (QWidget* shown : QApplication::topLevelWidgets()) {
    if (shown == this || !shown->isVisible()) continue;
    if (auto* dialog = qobject_cast<QDialog*>(shown)) {
      dialog->reject();
    } else {
      shown->close();
    }
  }
  // A run going ends by its stop, after which the window closes.
  if (!running_) close();
}

void MainWindow::LayOut() {
  // On a small screen or at a large scale the window takes a smaller font,
  // and with it smaller dialog units, so that it fits.
  if (const QScreen* screen = this->screen()) {
    setFont(FontToFit(font(), layout::kMainWindow, screen->availableGeometry().size()));
  }
  const DialogUnits units(fontMetrics());
  setFixedSize(units.Size(layout::kMainWindow));

  Place(sourceDrives_, units, layout::kSourceDrives);
  Place(sourceFiles_, units, layout::kSourceFiles);
  Place(destDrives_, units, layout::kDestDrives);
  Place(destFiles_, units, layout::kDestFiles);
  for (ListBox* drives : {&sourceDrives_, &destDrives_}) {
    // A drive's name is shown whole where it fits, else without its middle.
    drives->setTextElideMode(Qt::ElideMiddle);
    drives->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  for (ListBox* files : {&sourceFiles_, &destFiles_}) {
    files->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    files->setTextElideMode(Qt::ElideNone);
  }

  const Qt::Alignment centred = Qt::AlignHCenter;
  SetUpLabel(sourceViewHeading_, units, layout::kSourceViewHeading, Texts::SourceFileView(), centred, true);
  SetUpLabel(sourceDriveHeading_, units, layout::kSourceDriveHeading, Texts::SelectSource(), centred, true);
  SetUpLabel(sourceLabel_, units, layout::kSourceLabel, Texts::SourceLocation());
  SetUpLabel(destLabel_, units, layout::kDestLabel, Texts::DestinationLocation());
  SetUpLabel(sourcePath_, units, layout::kSourcePath, {});
  SetUpLabel(destPath_, units, layout::kDestPath, {});
  SetUpLabel(destWarning_, units, layout::kDestWarning, {}, Qt::AlignLeft, true);
  SetUpLabel(doneText_, units, layout::kDoneText, Texts::ConversionComplete());
  SetUpLabel(songLabel_, units, layout::kSongLabel, Texts::MusicFilesConverted());
  SetUpLabel(presetLabel_, units, layout::kPresetLabel, Texts::PresetFilesConverted());
  SetUpLabel(songCount_, units, layout::kSongCount, {}, Qt::AlignRight);
  SetUpLabel(presetCount_, units, layout::kPresetCount, {}, Qt::AlignRight);
  SetUpLabel(status_, units, layout::kStatus, {});
  SetUpLabel(destDriveHeading_, units, layout::kDestDriveHeading, Texts::SelectDestination(), centred, true);
  SetUpLabel(destViewHeading_, units, layout::kDestViewHeading, Texts::DestinationFileView(), centred, true);
  for (QLabel* hidden : {&doneText_, &songLabel_, &presetLabel_}) hidden->hide();

  Place(convert_, units, layout::kConvert);
  convert_.setText(Texts::Convert());
  // Enter presses "Convert" only where it has the focus (see eventFilter).
  convert_.setAutoDefault(false);
  convert_.setDefault(false);

  Place(progress_, units, layout::kProgress);
  progress_.setTextVisible(false);
  progress_.hide();

  setTabOrder(&sourceDrives_, &sourceFiles_);
  setTabOrder(&sourceFiles_, &convert_);
  setTabOrder(&convert_, &destDrives_);
  setTabOrder(&destDrives_, &destFiles_);
}

void MainWindow::ShowAbout() {
  if (running_) return;
  AboutDialog about(this);
  about.exec();
}

void MainWindow::OpenContextMenu() {
  if (running_) return;
  // As the Menu key does: a context menu event at the focus, which goes up
  // to the window, whose menu holds the About entry.
  QWidget* target = focusWidget() != nullptr ? focusWidget() : this;
  const QPoint at = target->rect().center();
  QContextMenuEvent event(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at));
  QCoreApplication::sendEvent(target, &event);
}

void MainWindow::RefreshDrives() {
  // The end of a run refills the lists anyway.
  if (!running_) FillDriveLists();
}

void MainWindow::EnterStartState() {
  sourceRoot_.reset();
  destRoot_.reset();
  engine_.ResetCounters();
  DisableConvert();
  FillDriveLists();
  sourcePath_.setText(Texts::SourceNotSelected());
  sourcePath_.setToolTip({});
  destPath_.setText(Texts::DestinationNotSelected());
  destPath_.setToolTip({});
  ShowDestinationWarning(0);
  // Enter starts nothing: no button of this window is a default button.
}

void MainWindow::FillDriveLists() {
  driveList_ = drives_.Drives();
  QStringList labels;
  QStringList toolTips;
  for (const Drive& drive : driveList_) {
    labels << drive.label;
    toolTips << drive.toolTip;
  }
  const auto rowOf = [this](const std::optional<fs::path>& root) {
    if (!root) return -1;
    const auto found = std::find_if(driveList_.begin(), driveList_.end(),
                                    [&root](const Drive& drive) { return drive.root == *root; });
    return found == driveList_.end() ? -1 : static_cast<int>(found - driveList_.begin());
  };
  const int sourceRow = rowOf(sourceRoot_);
  const int destRow = rowOf(destRoot_);
  for (auto [list, row] : {std::pair{&sourceDrives_, sourceRow}, std::pair{&destDrives_, destRow}}) {
    // Refilling is no choice of the user's; a drive chosen stays chosen.
    const QSignalBlocker quiet(list);
    list->Fill(labels, toolTips);
    if (row >= 0) list->setCurrentRow(row);
  }
  // A chosen medium that went away takes its choice with it.
  if (sourceRoot_ && sourceRow < 0) ForgetSource();
  if (destRoot_ && destRow < 0) ForgetDestination();
}

void MainWindow::DisableConvert() {
  // Left alone, the focus would move on to the destination list, where
  // the next key would choose a drive.
  if (convert_.hasFocus()) sourceDrives_.setFocus();
  convert_.setEnabled(false);
}

void MainWindow::ForgetSource() {
  sourceRoot_.reset();
  sourceFiles_.clear();
  sourcePath_.setText(Texts::SourceNotSelected());
  sourcePath_.setToolTip({});
  DisableConvert();
}

void MainWindow::ForgetDestination() {
  destRoot_.reset();
  destFiles_.clear();
  destPath_.setText(Texts::DestinationNotSelected());
  destPath_.setToolTip({});
  ShowDestinationWarning(0);
  DisableConvert();
}

void MainWindow::ChooseSource() {
  const int row = sourceDrives_.SelectedRow();
  if (row < 0 || static_cast<std::size_t>(row) >= driveList_.size()) return;
  const fs::path root = driveList_[static_cast<std::size_t>(row)].root;
  const fs::path folder = InstrumentFolderOrNothing(root).value_or(root);
  sourceFiles_.Fill(ListingOf(folder));
  engine_.SetSourcePath(folder);
  ShowPath(sourcePath_, folder);
  sourceRoot_ = root;
  if (destRoot_) convert_.setEnabled(true);
}

void MainWindow::ChooseDestination() {
  const int row = destDrives_.SelectedRow();
  if (row < 0 || static_cast<std::size_t>(row) >= driveList_.size()) return;
  const fs::path root = driveList_[static_cast<std::size_t>(row)].root;
  std::optional<fs::path> found = InstrumentFolderOrNothing(root);
  int refused = 0;
  if (!found) {
    // A folder another run created a moment ago is used.
    found = root / kNewInstrumentFolder;
    try {
      CreateFolderOnce(root, std::string(kNewInstrumentFolder));
    } catch (const FileError& error) {
      refused = error.SystemError() ? error.SystemError().value() : EIO;
    }
  }
  const fs::path folder = *found;
  // Told now where it can be known; the run, should it be started all the
  // same, ends at the first file it cannot write, with the reason.
  const int known = WhyNotWritable(root, folder);
  ShowDestinationWarning(known != 0 ? known : refused);
  ShowPath(destPath_, folder);
  destFiles_.Fill(ListingOf(folder));
  engine_.SetDestPath(folder);
  destRoot_ = root;
  if (sourceRoot_) convert_.setEnabled(true);
}

void MainWindow::Convert() {
  if (running_) return;
  ShowRunStarting(Texts::Converting());

  if (const std::exception_ptr failure = RunInBackground()) {
    try {
      std::rethrow_exception(failure);
    } catch (const RunStopped&) {
      // A signal stopped it: what it committed is shown as after a run,
      // and the window closes.
      OnRunFinished(std::to_string(engine_.SongsConverted()), std::to_string(engine_.PresetsConverted()));
      close();
      return;
    } catch (...) {
      ReportFailure(failure);
    }
    // A run that an error ended shows no result: its counts would be
    // those of a part of the folder.
    ClearRunDisplay();
  }
  // A signal that came as the run was ending closes the window after it.
  if (stop_ != nullptr && stop_->Signal() != 0) {
    close();
    return;
  }
  EnterStartState();
  sourceDrives_.setFocus();
}

void MainWindow::ReportFailure(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const FileError& error) {
    QString file = ShownName(error.Path());
    if (error.SystemError()) {
      file = Texts::WithSystemError(file, QString::fromLocal8Bit(error.SystemError().message().c_str()));
    }
    ReportRunError(Texts::FileFailure(error.Kind()), file);
  } catch (const DestinationNameError& error) {
    ReportRunError(Texts::NoDestinationName(), ShownName(error.Path()));
  } catch (const std::exception& error) {
    ReportRunError(Texts::UnexpectedError(), QString::fromLocal8Bit(error.what()));
  }
}

void MainWindow::Verify() {
  if (running_ || !sourceRoot_ || !destRoot_) return;
  ShowRunStarting(Texts::Verifying());

  // On the verifying thread; the display follows on this one.
  const fs::path source = engine_.SourcePath();
  const fs::path dest = engine_.DestPath();
  int identical = 0;
  int different = 0;
  int missing = 0;
  QStringList files;  // those not identical, the first few
  constexpr qsizetype kFilesNamed = 8;
  const auto note = [&](QString text) {
    if (files.size() < kFilesNamed) {
      files << std::move(text);
    } else if (files.size() == kFilesNamed) {
      files << QStringLiteral("...");
    }
  };
  const std::exception_ptr failure = RunInBackground([&] {
    NativeFileSystem native;
    Verifier verifier(native, dest);
    std::vector<std::string> names;
    for (const ListingEntry& entry : ListFolder(source)) {
      if (KindOfEntry(entry) != EntryKind::Other) names.push_back(entry.name);
    }
    const auto show = [this](auto step) { QMetaObject::invokeMethod(this, step, Qt::QueuedConnection); };
    show([this, count = static_cast<int>(names.size())] { OnRunStarted(count); });
    for (std::size_t i = 0; i < names.size(); ++i) {
      show([this, i] { OnEntryStarting(static_cast<int>(i)); });
      const FileCheck check = verifier.Check(source, names[i]);
      const QString shown = ShownName(dest / MakeDestinationName(names[i]));
      switch (check.agreement) {
        case Agreement::Identical:
          ++identical;
          break;
        case Agreement::Different:
          ++different;
          note(Texts::DiffersAtByte(shown, check.differsAt.value_or(0)));
          break;
        case Agreement::Missing:
          ++missing;
          note(Texts::IsMissing(shown));
          break;
        case Agreement::Unreadable:
          ++different;
          note(Texts::WithSystemError(shown, QString::fromStdString(check.error.message())));
          break;
        case Agreement::NotConverted:
          // Its source cannot be converted: nothing of it belongs there.
          ++missing;
          note(Texts::WithSystemError(ShownName(source / names[i]),
                                      Texts::Problem(check.message->problem, check.message->kind)));
          break;
      }
    }
  });
  ClearRunDisplay();
  if (failure) {
    ReportFailure(failure);
  } else {
    const bool allIdentical = different == 0 && missing == 0;
    messages_.Show(this, {allIdentical ? Message::Icon::Information : Message::Icon::Warning, ProgramTitle(),
                          Texts::VerifyResult(identical, different, missing), files.join('\n')});
  }
  if (stop_ != nullptr && stop_->Signal() != 0) close();
}

std::exception_ptr MainWindow::RunInBackground() {
  return RunInBackground([this] { engine_.RunConversion(relay_); });
}

std::exception_ptr MainWindow::RunInBackground(const std::function<void()>& work) {
  running_ = true;
  std::exception_ptr failure;
  {
    // The window keeps painting and takes no input until the run ends.
    const ApplicationEventFilter blockInput(*this);
    bool ended = false;  // set on this thread, by the run's last message
    withinEntry_.start();
    // A signal from here on stops the run.
    std::optional<SignalStop::DuringRun> stopping;
    if (stop_ != nullptr) stopping.emplace(*stop_, engine_);
    std::jthread run([this, &work, &failure, &ended] {
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
      QMetaObject::invokeMethod(
          this, [&ended] { ended = true; }, Qt::QueuedConnection);
    });
    // Events are handled until the run has ended, also should the
    // application be asked to quit meanwhile: the run may be waiting for a
    // message to be shown.
    while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    withinEntry_.stop();
  }
  running_ = false;
  return failure;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (running_ && IsUserInput(event->type()) && watched->isWidgetType()) {
    const auto* widget = static_cast<QWidget*>(watched);
    if (widget == this || isAncestorOf(widget)) return true;
  }
  if (watched == &convert_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      convert_.click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (running_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
  if (running_) return;
  QMenu menu(this);
  menu.addAction(&about_);
  verify_.setEnabled(sourceRoot_.has_value() && destRoot_.has_value());
  menu.addAction(&verify_);
  if (event->reason() == QContextMenuEvent::Keyboard) menu.setActiveAction(&about_);
  menu.exec(event->globalPos());
}

void MainWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (placed_ || event->spontaneous()) return;
  placed_ = true;
  placing_ = true;
  PlaceOnScreen();
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  if (placing_) PlaceOnScreen();
}

void MainWindow::PlaceOnScreen() {
  const QScreen* screen = this->screen();
  if (screen == nullptr) return;
  const QWindow* handle = windowHandle();
  QMargins frame = handle != nullptr ? handle->frameMargins() : QMargins();
  // While the window manager is still building the frame, the margins read
  // from the window tree can come out negative (a frame not yet sized to the
  // window): those are not the frame, and the window is placed again once
  // they are known.
  const bool framed =
      !frame.isNull() && frame.left() >= 0 && frame.top() >= 0 && frame.right() >= 0 && frame.bottom() >= 0;
  if (framed) {
    placing_ = false;
  } else {
    frame = QMargins();
  }
  const QRect free = screen->availableGeometry();
  const QSize whole = size().grownBy(frame);
  const QPoint topLeft(free.left() + std::max(0, (free.width() - whole.width()) / 2),
                       free.top() + std::max(0, (free.height() - whole.height()) / 2));
  // A window's position is that of its frame.
  if (pos() != topLeft) move(topLeft);
}

void MainWindow::OnRunStarted(int entries) {
  // An empty range would make the bar a busy indicator.
  entries = std::max(entries, 1);
  steps_ = entries <= std::numeric_limits<int>::max() / kStepsPerEntry ? kStepsPerEntry : 1;
  entry_ = 0;
  progress_.setRange(0, entries * steps_);
  progress_.setValue(0);
  progress_.show();
  PaintNow();
}

void MainWindow::OnEntryStarting(int index) {
  // The bar paints itself at once whenever the step shows.
  entry_ = index;
  progress_.setValue(index * steps_);
}

void MainWindow::ShowProgressWithinEntry() {
  const std::optional<FileProgress> underWay = engine_.ProgressOfFileUnderWay();
  if (!underWay || underWay->size < kLongFile) return;
  // Short of the next entry's step, which the next entry shows.
  const auto steps = static_cast<std::uint64_t>(steps_);
  const auto within = static_cast<int>(std::min(underWay->done * steps / underWay->size, steps - 1));
  const int value = entry_ * steps_ + within;
  if (value > progress_.value()) progress_.setValue(value);
}

void MainWindow::OnRunFinished(std::string_view songCountText, std::string_view presetCountText) {
  status_.setText(Texts::StatusAfterRun());
  progress_.hide();
  doneText_.show();
  songLabel_.show();
  presetLabel_.show();
  songCount_.setText(FromUtf8(songCountText));
  presetCount_.setText(FromUtf8(presetCountText));
  PaintNow();
}

void MainWindow::ShowFileMessage(const FileMessage& message) {
  QString file = ShownName(message.file);
  if (const QString reason = Texts::Reason(message); !reason.isEmpty()) {
    file = Texts::WithSystemError(file, reason);
  }
  messages_.Show(
      this, {Message::Icon::Warning, ProgramTitle(), Texts::Problem(message.problem, message.kind), file});
  PaintNow();
}

void MainWindow::ReportRunError(const QString& failure, const QString& file) {
  messages_.Show(this, {Message::Icon::Critical, ProgramTitle(), Texts::RunStopped(failure), file});
}

void MainWindow::ShowDestinationWarning(int systemError) {
  if (systemError == 0) {
    destWarning_.clear();
    destWarning_.hide();
    return;
  }
  destWarning_.setText(Texts::DestinationNotWritable(QString::fromLocal8Bit(std::strerror(systemError))));
  destWarning_.show();
}

void MainWindow::ShowRunStarting(const QString& status) {
  destWarning_.hide();  // the run tells what stops it
  doneText_.hide();
  songLabel_.hide();
  presetLabel_.hide();
  songCount_.setText(Texts::CountDuringRun());
  presetCount_.setText(Texts::CountDuringRun());
  status_.setText(status);
  PaintNow();
}

void MainWindow::ClearRunDisplay() {
  status_.setText(Texts::StatusAfterRun());
  progress_.hide();
  songCount_.setText(Texts::CountDuringRun());
  presetCount_.setText(Texts::CountDuringRun());
  PaintNow();
}

void MainWindow::ShowPath(QLabel& label, const fs::path& folder) {
  // With its separator, as a folder is written: /media/stick/TAVORN/
  const QString path = ShownName(folder / "");
  label.setToolTip(path);
  label.setText(label.fontMetrics().elidedText(path, Qt::ElideMiddle, label.width()));
}

void MainWindow::PaintNow() {
  repaint();
}

}  // namespace k2n::window
