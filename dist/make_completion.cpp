// make_completion TEMPLATE OUTPUT: the bash completion of vellumtrim-batch, with the batch
// options of the operation catalogue and the number of arguments each takes put in place of
// the line @OPERATION_ARGUMENTS@ of TEMPLATE.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "core/operation_catalogue.h"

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
  const std::string placeholder = "@OPERATION_ARGUMENTS@\n";
  const std::size_t at = completion.find(placeholder);
  if (!in || at == std::string::npos) {
    std::cerr << "make_completion: no " << placeholder << "in " << argv[1] << "\n";
    return 1;
  }
  completion.replace(at, placeholder.size(), table);

  std::ofstream out(argv[2], std::ios::binary);
  out << completion;
  out.close();
  if (!out) {
    std::cerr << "make_completion: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
