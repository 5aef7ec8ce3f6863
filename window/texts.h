// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Every text the window shows, in one place, through the translation of
// the user's language. The messages about files come from the engine in
// English and are translated here as well.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <string_view>

#include "run/messages.h"
#include "storage/file.h"

namespace k2n::window {

class Texts {
  Q_DECLARE_TR_FUNCTIONS(Texts)

 public:
  // Main window.
  static QString Caption();
  static QString SelectSource();
  static QString SourceFileView();
  static QString SourceLocation();
  static QString Convert();
  static QString DestinationLocation();
  static QString ConversionComplete();
  static QString MusicFilesConverted();
  static QString PresetFilesConverted();
  static QString SelectDestination();
  static QString DestinationFileView();
  static QString SourceNotSelected();
  static QString DestinationNotSelected();
  static QString Converting();
  static QString AboutEntry();
  // Checking the destination against the source, read from the medium.
  static QString VerifyEntry();
  static QString Verifying();
  static QString VerifyResult(int identical, int different, int missing);
  static QString DiffersAtByte(const QString& file, quint64 byte);
  static QString IsMissing(const QString& file);
  static QString HomeDrive();
  // The tooltip of a drive: its whole name and where it is mounted.
  static QString DriveToolTip(const QString& label, const QString& root);

  // The box of an error that ended a run: what failed, then the file.
  static QString RunStopped(const QString& failure);
  static QString NoDestinationName();
  static QString UnexpectedError();
  static QString WithSystemError(const QString& file, const QString& systemError);
  static QString FileFailure(FileErrorKind kind);
  // A problem with a file of `kind`, in the user's language; in English the
  // engine's fixed text ("Could not open Source Preset File").
  static QString Problem(FileProblem problem, FileKind kind);
  // Why the file of a message could not be converted: the system's words
  // for its error, or the rule that refused the file in the user's
  // language; empty when the message says it all.
  static QString Reason(const FileMessage& message);
  // Shown when the destination chosen cannot be written, with the reason.
  static QString DestinationNotWritable(const QString& reason);

  // About box.
  static QString AboutCaption();
  static QString AboutVersion();
  static QString Description();
  // The program's description in --help, wrapped for a terminal.
  static QString CommandLineDescription();
  static QString Ok();

  // Texts of the run's display that are blanks in every language.
  static QString StatusAfterRun();
  static QString CountDuringRun();
};

}  // namespace k2n::window
