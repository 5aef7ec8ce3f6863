// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "texts.h"

#include <utility>

#include "k2n_version.h"
#include "run/conversion_engine.h"

namespace k2n::window {
namespace {

// The length is passed along because a string_view need not end in a null byte; without it Qt
// would read on until it met one.
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Each call looks its text up again under the context "Texts", so the answer follows the
// translators installed at that moment; before one is installed, or where it has no entry, the
// English literal comes back. The literal is also the lookup key: changing even one of the two
// blanks before "File" loses its translation.
QString Texts::Caption() {
  return tr("Tavorn K to N  File Converter");
}
QString Texts::SelectSource() {
  // The trailing blank belongs to the text and to its translation key.
  return tr("Select Source ");
}
QString Texts::SourceFileView() {
  return tr("Source File View");
}
QString Texts::SourceLocation() {
  return tr("Source Location:");
}
QString Texts::Convert() {
  return tr("Convert");
}
QString Texts::DestinationLocation() {
  return tr("Destination Location:");
}
QString Texts::ConversionComplete() {
  return tr("--- Conversion Complete ---");
}
QString Texts::MusicFilesConverted() {
  return tr("Music Files Converted");
}
QString Texts::PresetFilesConverted() {
  return tr("Preset Files Converted");
}
QString Texts::SelectDestination() {
  return tr(" Select Destination");
}
QString Texts::DestinationFileView() {
  return tr("Destination File View");
}
QString Texts::SourceNotSelected() {
  return tr("Source Not Selected");
}
QString Texts::DestinationNotSelected() {
  return tr("Destination Not Selected");
}
QString Texts::Converting() {
  return tr("Converting ...");
}
QString Texts::AboutEntry() {
  // The ampersand marks the next letter as the entry's keyboard mnemonic and is not shown itself.
  return tr("&About K2N...");
}
QString Texts::VerifyEntry() {
  return tr("&Verify");
}
QString Texts::Verifying() {
  return tr("Verifying ...");
}
QString Texts::VerifyResult(int identical, int different, int missing) {
  // Each arg() fills the lowest-numbered marker still left, so the order of the calls decides
  // which count goes where: 12, 1 and 0 give 12 identical, 1 different, 0 missing. Chaining works
  // here because digits never bring in a new marker.
  return tr("Files identical: %1\nFiles different: %2\nFiles missing: %3")
      .arg(identical)
      .arg(different)
      .arg(missing);
}
QString Texts::DiffersAtByte(const QString& file, quint64 byte) {
  return tr("%1 differs from byte %2").arg(file).arg(byte);
}
QString Texts::IsMissing(const QString& file) {
  return tr("%1 is missing").arg(file);
}
QString Texts::HomeDrive() {
  return tr("Home");
}
QString Texts::DriveToolTip(const QString& label, const QString& root) {
  // Both strings go into one arg() call, which replaces the markers in a single pass: a label that
  // itself contains "%2" stays as it is.
  return tr("%1\nmounted at %2").arg(label, root);
}

QString Texts::RunStopped(const QString& failure) {
  return tr("The conversion stopped: %1.").arg(failure);
}
QString Texts::NoDestinationName() {
  return tr("no destination name can be made from a file name");
}
QString Texts::UnexpectedError() {
  return tr("unexpected error");
}
QString Texts::WithSystemError(const QString& file, const QString& systemError) {
  return tr("%1 (%2)").arg(file, systemError);
}

QString Texts::FileFailure(FileErrorKind kind) {
  // Without a default case, a compiler that checks enum switches can point out a kind added later
  // but not listed here.
  switch (kind) {
    case FileErrorKind::Open:
      return tr("cannot open");
    case FileErrorKind::Read:
      return tr("read error");
    case FileErrorKind::Write:
      return tr("write error");
    case FileErrorKind::DiskFull:
      return tr("disk full");
    case FileErrorKind::Close:
      return tr("close error");
    case FileErrorKind::Remove:
      return tr("cannot remove");
    case FileErrorKind::List:
      return tr("cannot list folder");
    case FileErrorKind::CreateFolder:
      return tr("cannot create folder");
    case FileErrorKind::Sync:
      return tr("cannot write to the medium");
    case FileErrorKind::Link:
      return tr("cannot name");
  }
  // Reached only by a value that no case lists; it gets the engine's own wording, untranslated.
  return FromUtf8(Describe(kind));
}

QString Texts::Problem(FileProblem problem, FileKind kind) {
  const bool preset = kind == FileKind::Preset;
  switch (problem) {
    case FileProblem::SourceNotOpened:
      return preset ? tr("Could not open Source Preset File") : tr("Could not open Source Music File");
    case FileProblem::SourceIncomplete:
      return preset ? tr("Source Preset File is incomplete") : tr("Source Music File is incomplete");
    // A refused name shares the text for a destination that did not open: with a preset file both
    // give "Could not open Destination Preset File".
    case FileProblem::DestinationNotOpened:
    case FileProblem::NameRefused:
      break;
  }
  return preset ? tr("Could not open Destination Preset File") : tr("Could not open Destination Music File");
}

QString Texts::Reason(const FileMessage& message) {
  // A system error wins over a rule: when both are set, the rule is not reported.
  if (message.error) {
    // As the system words it, in the system's language.
    const std::string words = message.error.message();
    // System messages come in the locale's encoding, which need not be UTF-8, hence not FromUtf8.
    return QString::fromLocal8Bit(words.data(), static_cast<qsizetype>(words.size()));
  }
  switch (message.rule) {
    case FileRule::None:
      break;
    case FileRule::NotRegularFile:
      return tr("not a regular file");
    case FileRule::ReadOnlyFile:
      return tr("read-only file");
    case FileRule::IsTheSource:
      return tr("it is the source file");
    case FileRule::NamedLikeSource:
      return tr("named like a source file; never replaced");
    case FileRule::ChangedWhileRead:
      return tr("changed while it was read");
  }
  return {};
}

QString Texts::DestinationNotWritable(const QString& reason) {
  return tr("Cannot be written: %1").arg(reason);
}

QString Texts::AboutCaption() {
  return tr("About K2N");
}
QString Texts::AboutVersion() {
  // The version is filled in after the lookup, so a new version number leaves the translation key
  // unchanged. QStringLiteral needs K2N_VERSION to be a string literal.
  return tr("K2N Conversion Version %1").arg(QStringLiteral(K2N_VERSION));
}
QString Texts::Description() {
  return tr(
      "Tavorn Conversion Utility for converting Kseries V2 and V3 Preset and song files to Nseries V4 "
      "files");
}
QString Texts::CommandLineDescription() {
  // Unlike in Description(), the line break here is part of the text, so a translation has to
  // place its own.
  return tr(
      "Converts the preset and song files of K-series organs, format version 2 or 3,\n"
      "into files of format version 4 for N-series organs.");
}
QString Texts::Ok() {
  return tr("OK");
}

QString Texts::StatusAfterRun() {
  return QStringLiteral("           ");  // eleven blanks
}
QString Texts::CountDuringRun() {
  return QStringLiteral("   ");  // three blanks
}

}  // namespace k2n::window
