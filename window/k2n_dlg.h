// The main window, IDD_K2N_DIALOG: two drive lists with their folder views,
// "Convert", the path labels and the display of a run. It chooses the
// folders and shows the run; the engine it owns does the converting.
#pragma once

#include <QDialog>
#include <QIcon>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion_engine.h"
#include "drive_provider.h"
#include "message_sink.h"

class QAction;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace k2n::window {

class CK2NXDlg : public QDialog, public ConversionProgress, public UserMessages {
  Q_OBJECT

 public:
  CK2NXDlg(const DriveProvider& drives, MessageSink& messages, QWidget* parent = nullptr,
           EngineOptions options = {});

  // ConversionProgress: the run's display.
  void OnRunStarted(int nEntries) override;
  void OnEntryStarting(int nIndex) override;
  void OnRunFinished(std::string_view songCountText, std::string_view presetCountText) override;

  // UserMessages: a file that could not be converted, shown while the run
  // goes on.
  void ShowFileMessage(std::string_view text, const std::filesystem::path& file) override;

 private:
  bool OnInitDialog();
  void OnSysCommand(int nID);
  void OnSelchangeSourceDrives();
  void OnSelchangeDestDrives();
  void OnConvert();

  // The start state: nothing chosen, counters 0, "Convert" disabled, both
  // drive lists refilled, both path labels "not selected".
  void EnterStartState();
  void FillDriveLists();
  void ShowPath(QLabel* label, const std::filesystem::path& folder);
  void ReportRunError(const QString& failure, const QString& file);
  void ClearRunDisplay();
  // Paints the window at once: a run gives the event loop no turn.
  void PaintNow();
  QString ProgramTitle() const;

  const DriveProvider& drives_;
  MessageSink& messages_;
  ConversionEngine m_engine;

  bool m_bSourceSelected = false;
  bool m_bDestSelected = false;
  bool m_bSourceFolderFound = false;
  int m_nSourceDriveSel = -1;
  int m_nDestDriveSel = -1;
  std::vector<Drive> m_driveList;  // what both drive lists show
  QIcon m_hIcon;

  QListWidget* m_sourceDrives = nullptr;
  QListWidget* m_sourceFiles = nullptr;
  QListWidget* m_destDrives = nullptr;
  QListWidget* m_destFiles = nullptr;
  QPushButton* m_convert = nullptr;
  QLabel* m_sourcePath = nullptr;
  QLabel* m_destPath = nullptr;
  QLabel* m_status = nullptr;
  QProgressBar* m_progress = nullptr;
  QLabel* m_doneText = nullptr;
  QLabel* m_songLabel = nullptr;
  QLabel* m_presetLabel = nullptr;
  QLabel* m_songCount = nullptr;
  QLabel* m_presetCount = nullptr;
  QAction* m_aboutAction = nullptr;
};

// The name of the instruments' folder at the root of `root`, found without
// regard to case; none when the root has no such folder or cannot be read.
std::optional<std::string> FindBrandFolder(const std::filesystem::path& root);

}  // namespace k2n::window
