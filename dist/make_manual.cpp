// make_manual PAGE OUTPUT: a man page with the tables put in place of its placeholders: of the
// encodings, @ENCODING_OPTIONS@, one --encoding item for each row, @ENCODING_CAPTIONS@, the
// captions of the list's menu, @ENCODING_NAMES@, the names the settings file takes, and
// @FALLBACK_NAMES@, the single-byte ones, which [Text] Fallback and --fallback take; of the
// window's commands, @WINDOW_KEYS@, one item for each row, and @KEYS:NAME@, the keys of the row
// named NAME.
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "text/encodings.h"
#include "ui/window/window_commands.h"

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

// "windows-1251 (the default), utf-8, ... or auto": the first row is the default, of the rows
// and of the single-byte ones alike (the fallback's).
std::string EncodingNames(bool singleByteOnly) {
  std::vector<std::string> rows;
  for (const vellumtrim::TEncoding& encoding : vellumtrim::Encodings()) {
    if (!singleByteOnly || IsOneBytePerCharacter(encoding)) rows.push_back(Roff(encoding.name));
  }
  std::string names;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i == 0) {
      names += ".B " + rows[i] + "\n(the default)" + (rows.size() > 1 ? ",\n" : "\n");
    } else if (i + 1 < rows.size()) {
      names += ".BR " + rows[i] + " ,\n";
    } else {
      names += "or\n.B " + rows[i] + "\n";
    }
  }
  return names;
}

// The keys of a row in bold, "Ctrl+Shift+Z, Ctrl+Y" as one item's tag; what is typed as it is.
std::string KeysTag(const vellumtrim::TWindowCommand& command) {
  if (command.keys.empty()) return Roff(command.typed) + "\n";
  if (command.keys.size() == 1) return ".B " + Roff(command.keys.front()) + "\n";
  std::string tag = ".BR";
  for (std::size_t i = 0; i < command.keys.size(); ++i) {
    tag += (i > 0 ? " \", \" " : " ") + Roff(command.keys[i]);
  }
  return tag + "\n";
}

std::string WindowKeys() {
  std::string items;
  for (const vellumtrim::TWindowCommand& command : vellumtrim::WindowCommands()) {
    const std::string what =
        command.manual.empty() ? Roff(command.help) : std::string(command.manual);
    items += ".TP\n" + KeysTag(command) + vellumtrim::PlacedText(command, what) + "\n";
  }
  return items;
}

// The keys of the row named `name` in running text: "Ctrl+Shift+Z or Ctrl+Y".
std::string KeysOf(std::string_view name) {
  for (const vellumtrim::TWindowCommand& command : vellumtrim::WindowCommands()) {
    if (command.name != name) continue;
    std::string keys;
    for (const std::string_view key : command.keys)
      keys += (keys.empty() ? "" : " or ") + Roff(key);
    return keys;
  }
  throw std::invalid_argument("no window command " + std::string(name));
}

void PutKeysOfRows(std::string& page) {
  const std::string mark = "@KEYS:";
  for (std::size_t at = page.find(mark); at != std::string::npos; at = page.find(mark, at)) {
    const std::size_t end = page.find('@', at + mark.size());
    if (end == std::string::npos) throw std::invalid_argument("an unended " + mark);
    const std::string keys =
        KeysOf(std::string_view(page).substr(at + mark.size(), end - at - mark.size()));
    page.replace(at, end + 1 - at, keys);
    at += keys.size();
  }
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
        std::pair<std::string, std::string>{"@ENCODING_CAPTIONS@\n", EncodingCaptions()},
        std::pair<std::string, std::string>{"@ENCODING_NAMES@\n", EncodingNames(false)},
        std::pair<std::string, std::string>{"@FALLBACK_NAMES@\n", EncodingNames(true)},
        std::pair<std::string, std::string>{"@WINDOW_KEYS@\n", WindowKeys()}}) {
    for (std::size_t at = page.find(placeholder); at != std::string::npos;
         at = page.find(placeholder, at + value.size())) {
      page.replace(at, placeholder.size(), value);
    }
  }
  try {
    PutKeysOfRows(page);
  } catch (const std::invalid_argument& error) {
    std::cerr << "make_manual: " << argv[1] << ": " << error.what() << "\n";
    return 1;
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
