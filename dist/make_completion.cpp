// make_completion TEMPLATE OUTPUT: the bash completion of vellumtrim-batch, with the batch
// options of the operation catalogue and the number of arguments each takes put in place of
// the line @OPERATION_ARGUMENTS@ of TEMPLATE, and the names of the table of encodings in place
// of @ENCODING_NAMES@ (their aliases are taken, not offered), the single-byte ones' in place of
// @FALLBACK_NAMES@, and the options whose argument is a file in place of @FILE_OPTIONS@, as
// further patterns of the case of -o.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>

#include "core/operation_catalogue.h"
#include "text/encodings.h"

namespace {

bool Fill(std::string& text, const std::string& placeholder, const std::string& value) {
  const std::size_t at = text.find(placeholder);
  if (at == std::string::npos) return false;
  text.replace(at, placeholder.size(), value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_completion TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream text;
  text << in.rdbuf();
  std::string completion = text.str();

  std::string table;
  for (const vellumtrim::TOperation& operation : vellumtrim::Operations()) {
    table += "    [" + std::string(operation.option) +
             "]=" + std::to_string(operation.argumentCount) + "\n";
  }
  std::string fileOptions;
  for (const vellumtrim::TOperation& operation : vellumtrim::Operations()) {
    for (std::size_t k = 0; k < operation.argumentCount; ++k) {
      if (operation.arguments[k].kind == vellumtrim::TArgumentKind::File) {
        fileOptions += "| " + std::string(operation.option) + " ";
      }
    }
  }
  if (!fileOptions.empty()) fileOptions.pop_back();
  std::string names;
  std::string fallbacks;
  for (const vellumtrim::TEncoding& encoding : vellumtrim::Encodings()) {
    if (!names.empty()) names.push_back(' ');
    names.append(encoding.name);
    if (!IsOneBytePerCharacter(encoding)) continue;
    if (!fallbacks.empty()) fallbacks.push_back(' ');
    fallbacks.append(encoding.name);
  }
  const std::pair<std::string, const std::string*> fills[] = {{"@OPERATION_ARGUMENTS@\n", &table},
                                                              {"@ENCODING_NAMES@", &names},
                                                              {"@FALLBACK_NAMES@", &fallbacks},
                                                              {"@FILE_OPTIONS@", &fileOptions}};
  for (const auto& [placeholder, value] : fills) {
    if (!in || !Fill(completion, placeholder, *value)) {
      std::cerr << "make_completion: no " << placeholder << " in " << argv[1] << "\n";
      return 1;
    }
  }

  std::ofstream out(argv[2], std::ios::binary);
  out << completion;
  out.close();
  if (!out) {
    std::cerr << "make_completion: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
