#pragma once

class QLineEdit;

namespace vellumtrim {

// Keeps a one-line field on one line: a line break (CR or LF) that reaches it, typed, pasted,
// dropped or set, is dropped and the rest of the text kept, the cursor staying after what it
// followed. Such a break would otherwise reach every line an operation writes, or a setting
// that the settings file cannot hold.
//
// With maxCharacters above 0, the field also keeps at most that many characters, counted as
// code points (the field's own limit counts UTF-16 units, two for a character beyond U+FFFF):
// of a text typed or pasted that would pass it, only what fits is taken, as the field's own
// limit takes it, and a character beyond U+FFFF is never cut in half.
void KeepOnOneLine(QLineEdit& field, int maxCharacters = 0);

}  // namespace vellumtrim
