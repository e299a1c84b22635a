#pragma once

#include "core/errors.h"

namespace vellumtrim {

class TForm1;

// The user stopped the converter while the conversion waited for it; the message is
// messages::ConversionCancelledText().
class EConversionCancelled final : public Exception {
 public:
  EConversionCancelled();
};

// Turns the mail file named in Edit6 into a list of sender addresses, driving the window as
// a user would; each path is the text of its field at the moment its step runs. First it
// refuses, with a message and nothing done, when Edit7's file (in the current folder, or in
// the mail file's folder that step 7 moves to) or Edit8's file is the mail file itself, or
// when the converter is one that someone else could have put there (CheckConverter). Then:
//  1. load Edit6's file (SpeedButton1Click with Edit6);
//  2. Edit5 := "From:", SpeedButton11Click: only the lines containing it stay;
//  3. Edit3 := "9", SpeedButton8Click: each line loses its first nine characters;
//  4. remove Edit7's file;  5. save the list to it (SpeedButton2Click with Edit7);
//  6. remove Edit8's file;  7. make the folder part of Edit6 the current folder, for good;
//  8. start "MBXSIEVE.EXE" of that folder, no shell, no arguments, once it is checked again
//     (a distrusted one ends the run with the message; a missing one is not started);
//  9. wait, modally, until it has ended (the user may cancel);
// 10. load Edit8's file (SpeedButton1Click with Edit8);
// 11. Edit3 := "1", SpeedButton8Click;  12. save the list to Edit7's file.
// Removals and the change of folder never fail; a converter that cannot be started shows
// only through the load error of step 10. Any error ends the run at its step and undoes
// nothing; a cancelled wait ends the converter and throws EConversionCancelled.
void RunAddressConversion(TForm1& form);

}  // namespace vellumtrim
