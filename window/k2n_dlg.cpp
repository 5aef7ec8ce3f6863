#include "k2n_dlg.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "about_dlg.h"
#include "dialog_template.h"
#include "file_layer.h"
#include "k2n_resources.h"
#include "listing.h"

namespace k2n::window {
namespace fs = std::filesystem;
namespace {

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString Decode(const fs::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

QString DecodeName(std::string_view name) {
  return QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

// The entries of `folder` in listing order; none when it cannot be read
// (no medium, no permission), which the window does not report.
std::vector<std::string> ListOrNothing(const fs::path& folder) {
  try {
    return ListFolder(folder);
  } catch (const FileError&) {
    return {};
  }
}

void ListInto(QListWidget* view, const fs::path& folder) {
  view->clear();
  for (const std::string& entry : ListOrNothing(folder)) view->addItem(DecodeName(entry));
}

int SelectedRow(const QListWidget* list) {
  const QList<QListWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->row(selected.front());
}

template <typename T>
T* Control(const QDialog& dialog, std::string_view name) {
  return dialog.findChild<T*>(Text(name), Qt::FindDirectChildrenOnly);
}

}  // namespace

std::optional<std::string> FindBrandFolder(const fs::path& root) {
  const std::string shown = "[" + std::string(res::kBrandFolder) + "]";
  for (const std::string& entry : ListOrNothing(root)) {
    if (entry.size() != shown.size() || !StartsWithNoCase(entry, shown)) continue;
    std::string name = entry.substr(1, entry.size() - 2);
    // A file may carry brackets in its name on this system; only a folder counts.
    std::error_code error;
    if (fs::is_directory(root / name, error)) return name;
  }
  return std::nullopt;
}

CK2NXDlg::CK2NXDlg(const DriveProvider& drives, MessageSink& messages, QWidget* parent, EngineOptions options)
    : QDialog(parent),
      drives_(drives),
      messages_(messages),
      m_engine(*this, options),
      m_hIcon(ApplicationIcon()) {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  BuildDialog(*this, res::kMainDialog, res::kMainControls);
  m_sourceDrives = Control<QListWidget>(*this, "IDC_SOURCE_DRIVES");
  m_sourceFiles = Control<QListWidget>(*this, "IDC_SOURCE_FILES");
  m_destDrives = Control<QListWidget>(*this, "IDC_DEST_DRIVES");
  m_destFiles = Control<QListWidget>(*this, "IDC_DEST_FILES");
  m_convert = Control<QPushButton>(*this, "IDC_CONVERT");
  m_sourcePath = Control<QLabel>(*this, "IDC_SOURCE_PATH");
  m_destPath = Control<QLabel>(*this, "IDC_DEST_PATH");
  m_status = Control<QLabel>(*this, "IDC_STATUS");
  m_progress = Control<QProgressBar>(*this, "IDC_PROGRESS");
  m_doneText = Control<QLabel>(*this, "IDC_DONE_TEXT");
  m_songLabel = Control<QLabel>(*this, "IDC_SONG_LABEL");
  m_presetLabel = Control<QLabel>(*this, "IDC_PRESET_LABEL");
  m_songCount = Control<QLabel>(*this, "IDC_SONG_COUNT");
  m_presetCount = Control<QLabel>(*this, "IDC_PRESET_COUNT");

  connect(m_sourceDrives, &QListWidget::itemSelectionChanged, this, &CK2NXDlg::OnSelchangeSourceDrives);
  connect(m_destDrives, &QListWidget::itemSelectionChanged, this, &CK2NXDlg::OnSelchangeDestDrives);
  connect(m_convert, &QPushButton::clicked, this, &CK2NXDlg::OnConvert);
  OnInitDialog();
}

bool CK2NXDlg::OnInitDialog() {
  EnterStartState();

  // The window menu of the desktop cannot take entries of ours: the About
  // entry is the window's context menu (right click or the Menu key).
  const QString entry = Text(res::kAboutMenuEntry);
  if (!entry.isEmpty()) {
    m_aboutAction = new QAction(entry, this);
    connect(m_aboutAction, &QAction::triggered, this, [this] { OnSysCommand(res::IDM_ABOUTBOX); });
    addAction(m_aboutAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
  }

  setWindowIcon(m_hIcon);
  m_sourceDrives->setFocus();
  return true;
}

void CK2NXDlg::OnSysCommand(int nID) {
  if ((nID & res::kSysCommandMask) == res::IDM_ABOUTBOX) {
    CAboutDlg about(this);
    about.exec();
  }
}

void CK2NXDlg::EnterStartState() {
  m_bSourceSelected = false;
  m_bDestSelected = false;
  m_bSourceFolderFound = false;
  m_engine.ResetCounters();
  m_convert->setEnabled(false);
  FillDriveLists();
  m_sourcePath->setText(Text(res::text::kSourceNotSelected));
  m_sourcePath->setToolTip({});
  m_destPath->setText(Text(res::text::kDestNotSelected));
  m_destPath->setToolTip({});
  // Enter starts nothing: no button of this window is a default button.
}

void CK2NXDlg::FillDriveLists() {
  m_driveList = drives_.Drives();
  for (QListWidget* list : {m_sourceDrives, m_destDrives}) {
    // Refilling is no choice of the user's.
    const QSignalBlocker quiet(list);
    list->clear();
    for (const Drive& drive : m_driveList) {
      auto* item = new QListWidgetItem(drive.label, list);
      item->setToolTip(Decode(drive.root));
    }
    // No current entry either, and the view told so, or taking the focus
    // would make the first entry current and the first arrow key skip it.
    list->setCurrentIndex(QModelIndex());
  }
}

void CK2NXDlg::OnSelchangeSourceDrives() {
  const int row = SelectedRow(m_sourceDrives);
  if (row < 0 || static_cast<std::size_t>(row) >= m_driveList.size()) return;
  m_bSourceFolderFound = false;
  m_nSourceDriveSel = row;
  const fs::path root = m_driveList[static_cast<std::size_t>(row)].root;
  m_sourceFiles->clear();

  fs::path folder = root;
  if (const std::optional<std::string> name = FindBrandFolder(root)) {
    folder = root / *name;
    m_bSourceFolderFound = true;
  }
  ListInto(m_sourceFiles, folder);
  m_engine.SetSourcePath(folder);
  ShowPath(m_sourcePath, folder);

  m_bSourceSelected = true;
  if (m_bDestSelected) m_convert->setEnabled(true);
}

void CK2NXDlg::OnSelchangeDestDrives() {
  const int row = SelectedRow(m_destDrives);
  if (row < 0 || static_cast<std::size_t>(row) >= m_driveList.size()) return;
  m_nDestDriveSel = row;
  const fs::path root = m_driveList[static_cast<std::size_t>(row)].root;
  m_destFiles->clear();

  std::optional<std::string> name = FindBrandFolder(root);
  if (!name) {
    // Not reported here when it fails: the run then reports every file it
    // cannot write. A folder another run created a moment ago is used.
    name = std::string(res::kBrandFolderCreated);
    try {
      CreateFolderOnce(root, *name);
    } catch (const FileError&) {
    }
  }
  const fs::path folder = root / *name;
  ShowPath(m_destPath, folder);
  ListInto(m_destFiles, folder);
  m_engine.SetDestPath(folder);

  m_bDestSelected = true;
  if (m_bSourceSelected) m_convert->setEnabled(true);
}

void CK2NXDlg::OnConvert() {
  m_doneText->hide();
  m_songLabel->hide();
  m_presetLabel->hide();
  m_songCount->setText(Text(res::text::kCountDuringRun));
  m_presetCount->setText(Text(res::text::kCountDuringRun));
  m_status->setText(Text(res::text::kConverting));
  PaintNow();

  bool finished = false;
  try {
    m_engine.RunConversion(*this);
    finished = true;
  } catch (const FileError& error) {
    QString file = Decode(error.Path());
    if (error.SystemError() != 0) {
      file =
          Text(res::text::kSystemError).arg(file, QString::fromLocal8Bit(std::strerror(error.SystemError())));
    }
    ReportRunError(Text(Describe(error.Kind())), file);
  } catch (const std::invalid_argument& error) {
    ReportRunError(Text(res::text::kNoDestinationName), QString::fromLocal8Bit(error.what()));
  } catch (const std::exception& error) {
    ReportRunError(Text(res::text::kUnexpectedError), QString::fromLocal8Bit(error.what()));
  }
  // A run that an error ended shows no result: its counts would be those of
  // a part of the folder.
  if (!finished) ClearRunDisplay();
  EnterStartState();
}

void CK2NXDlg::OnRunStarted(int nEntries) {
  // An empty range would make the bar a busy indicator.
  m_progress->setRange(0, std::max(nEntries, 1));
  m_progress->setValue(0);
  m_progress->show();
  PaintNow();
}

void CK2NXDlg::OnEntryStarting(int nIndex) {
  // The bar paints itself at once whenever the step shows.
  m_progress->setValue(nIndex);
}

void CK2NXDlg::OnRunFinished(std::string_view songCountText, std::string_view presetCountText) {
  m_status->setText(Text(res::text::kStatusAfterRun));
  m_progress->hide();
  m_doneText->show();
  m_songLabel->show();
  m_presetLabel->show();
  m_songCount->setText(Text(songCountText));
  m_presetCount->setText(Text(presetCountText));
  PaintNow();
}

void CK2NXDlg::ShowFileMessage(std::string_view text, const fs::path& file) {
  messages_.Show(this, {Message::Icon::Warning, ProgramTitle(), Text(text), Decode(file)});
  PaintNow();
}

void CK2NXDlg::ReportRunError(const QString& failure, const QString& file) {
  messages_.Show(this,
                 {Message::Icon::Critical, ProgramTitle(), Text(res::text::kRunStopped).arg(failure), file});
}

void CK2NXDlg::ClearRunDisplay() {
  m_status->setText(Text(res::text::kStatusAfterRun));
  m_progress->hide();
  m_songCount->setText(Text(res::text::kCountDuringRun));
  m_presetCount->setText(Text(res::text::kCountDuringRun));
  PaintNow();
}

void CK2NXDlg::ShowPath(QLabel* label, const fs::path& folder) {
  // With its separator, as a folder is written: /media/stick/TAVORN/
  const QString path = Decode(folder / "");
  label->setToolTip(path);
  label->setText(label->fontMetrics().elidedText(path, Qt::ElideMiddle, label->width()));
}

void CK2NXDlg::PaintNow() {
  repaint();
}

QString CK2NXDlg::ProgramTitle() const {
  return QCoreApplication::applicationName();
}

}  // namespace k2n::window
