// make_manual PAGE OUTPUT: a man page with the table of encodings put in place of its
// placeholders: @ENCODING_OPTIONS@, one --encoding item for each row, and @ENCODING_CAPTIONS@,
// the captions of the list's menu.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "text/encodings.h"

namespace {

// Hyphens as roff wants them in names and options.
std::string Roff(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '-') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string EncodingOptions() {
  std::string items;
  for (const vellumtrim::TEncoding& encoding : vellumtrim::Encodings()) {
    items += ".TP\n.B \\-\\-encoding " + Roff(encoding.name) + "\n" +
             Roff(std::string(encoding.summary)) + ".\n";
    if (!encoding.aliases.empty()) {
      items += "Also named: " + Roff(std::string(encoding.aliases)) + ".\n";
    }
  }
  return items;
}

std::string EncodingCaptions() {
  std::string captions;
  const auto rows = vellumtrim::Encodings();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    captions += ".B " + Roff(rows[i].caption) + (i + 1 < rows.size() ? "\n.RB ,\n" : "\n");
  }
  return captions;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_manual PAGE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream text;
  text << in.rdbuf();
  std::string page = text.str();
  if (!in) {
    std::cerr << "make_manual: cannot read " << argv[1] << "\n";
    return 1;
  }
  for (const auto& [placeholder, value] :
       {std::pair<std::string, std::string>{"@ENCODING_OPTIONS@\n", EncodingOptions()},
        std::pair<std::string, std::string>{"@ENCODING_CAPTIONS@\n", EncodingCaptions()}}) {
    for (std::size_t at = page.find(placeholder); at != std::string::npos;
         at = page.find(placeholder, at + value.size())) {
      page.replace(at, placeholder.size(), value);
    }
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << page;
  out.close();
  if (!out) {
    std::cerr << "make_manual: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
