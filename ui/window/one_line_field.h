#pragma once

class QLineEdit;

namespace vellumtrim {

// Keeps a one-line field on one line: a line break (CR or LF) that reaches it, typed, pasted,
// dropped or set, is dropped and the rest of the text kept, the cursor staying after what it
// followed. Such a break would otherwise reach every line an operation writes, or a setting
// that the settings file cannot hold.
void KeepOnOneLine(QLineEdit& field);

}  // namespace vellumtrim
