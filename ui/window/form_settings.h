#pragma once

#include <string>

#include "files/text_settings.h"

class QLineEdit;
class QWidget;

namespace vellumtrim {

class TFileDialog;

// The window's outer rectangle under "Left", "Top", "Width" and "Height" of the section named
// after the window (its objectName and "_poz"), through one settings-file object. A maximised
// window stores its maximised rectangle, a minimised one the rectangle it has when restored.
// Throws EIniFileException at the first refused write; the later keys are not written.
void SaveFormPosition(const QWidget& form);

// Puts the window into its normal state with the stored outer rectangle; a missing or
// unreadable value takes its default (0, 0, 400, 300). Never throws.
void LoadFormPosition(QWidget& form);

// What the settings file fills at start and keeps at close. File names are bytes as the file
// system takes them; the three path fields show them in the locale's encoding.
struct TFormSettings {
  QWidget& form;
  TFileDialog& openDialog;
  TFileDialog& saveDialog;
  QLineEdit& edit6;  // the mail file, "SpamOrig"
  QLineEdit& edit7;  // the prepared file, "SpamSource"
  QLineEdit& edit8;  // the converter's output, "SpamOutput"
  // The list menu's choice of encoding and line breaks, section "Text", once it has been
  // made; nullptr before, when the close leaves the section as it is.
  const TTextSettings* text = nullptr;
};

// The settings steps of the window's creation, in order: the position, the open and the save
// dialog's file names, then the three path fields, whose first two fall back to the dialogs'
// file names just read. Never throws.
void LoadFormSettings(const TFormSettings& settings);

// The whole close step, in order: the position, the two file names, the three path fields,
// the text settings when chosen.
// A file name that the file cannot hold (a line break or a 0 byte in it) is not written, and
// its key keeps its value. Throws EIniFileException at the first refused write, skipping the
// writes after it; a later call starts again from the position.
void SaveFormSettings(const TFormSettings& settings);

}  // namespace vellumtrim
