#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialogs/dialogs.h"

// Answers the dialogs from a script and records what was shown, in order. A dialog that
// the script did not expect fails the test and is cancelled.
class TFakeDialogs final : public vellumtrim::TDialogs {
 public:
  std::deque<std::optional<std::string>> fileAnswers;  // for open and save dialogs
  std::deque<bool> confirmAnswers;
  std::deque<QString> inputAnswers;
  std::deque<bool> waitAnswers;               // true: wait for the end; false: the user cancels
  std::function<void(QProcess&)> beforeWait;  // runs as the wait dialog opens
  std::deque<std::optional<vellumtrim::TLineFilterChoice>> filterAnswers;
  std::vector<vellumtrim::TLineFilterChoice> filterStarts;  // what each filter dialog showed
  // Runs while a filter dialog is open, with what tells the dialog what a choice would do.
  std::function<void(const vellumtrim::TChoicePreview<vellumtrim::TLineFilterChoice>&)>
      whileFilterOpen;

  std::deque<std::optional<vellumtrim::TReplaceChoice>> replaceAnswers;
  std::vector<vellumtrim::TReplaceChoice> replaceStarts;
  std::function<void(const vellumtrim::TChoicePreview<vellumtrim::TReplaceChoice>&)>
      whileReplaceOpen;
  std::deque<std::optional<vellumtrim::TExtractChoice>> extractAnswers;
  std::vector<vellumtrim::TExtractChoice> extractStarts;
  std::function<void(const vellumtrim::TChoicePreview<vellumtrim::TExtractChoice>&)>
      whileExtractOpen;
  std::deque<std::optional<vellumtrim::TSortChoice>> sortAnswers;
  std::vector<vellumtrim::TSortChoice> sortStarts;

  std::vector<std::string> fileStarts;               // the names the file dialogs started on
  std::vector<QString> shown;                        // "kind: text" of each box, in order
  std::vector<vellumtrim::TInputCount> inputCounts;  // how each input dialog was to count its limit

  std::optional<std::string> AskOpenFileName(const std::string& start) override {
    return AnswerFile("open", start);
  }
  std::optional<std::string> AskSaveFileName(const std::string& start) override {
    return AnswerFile("save", start);
  }
  bool Confirm(const QString& text) override {
    shown.push_back("confirm: " + text);
    return Next(confirmAnswers, false, "confirm");
  }
  void ShowMessage(const QString& text) override { shown.push_back("message: " + text); }
  void ShowError(const QString& text) override { shown.push_back("error: " + text); }
  QString InputLine(const QString& caption, const QString& prompt,
                    vellumtrim::TInputCount count) override {
    shown.push_back("input: " + caption + " / " + prompt);
    inputCounts.push_back(count);
    return Next(inputAnswers, QString(), "input");
  }
  bool WaitForProcess(QProcess& process, const QString& text) override {
    shown.push_back("wait: " + text);
    if (beforeWait) beforeWait(process);
    if (!Next(waitAnswers, false, "wait")) return false;
    process.waitForFinished(-1);
    return true;
  }

  std::optional<vellumtrim::TLineFilterChoice> AskLineFilter(
      const vellumtrim::TLineFilterChoice& start,
      const vellumtrim::TChoicePreview<vellumtrim::TLineFilterChoice>& preview) override {
    shown.push_back("filter dialog");
    filterStarts.push_back(start);
    if (whileFilterOpen) whileFilterOpen(preview);
    return NextChoice(filterAnswers, "filter");
  }

  std::optional<vellumtrim::TReplaceChoice> AskReplace(
      const vellumtrim::TReplaceChoice& start,
      const vellumtrim::TChoicePreview<vellumtrim::TReplaceChoice>& preview) override {
    shown.push_back("replace dialog");
    replaceStarts.push_back(start);
    if (whileReplaceOpen) whileReplaceOpen(preview);
    return NextChoice(replaceAnswers, "replace");
  }
  std::optional<vellumtrim::TExtractChoice> AskExtract(
      const vellumtrim::TExtractChoice& start,
      const vellumtrim::TChoicePreview<vellumtrim::TExtractChoice>& preview) override {
    shown.push_back("extract dialog");
    extractStarts.push_back(start);
    if (whileExtractOpen) whileExtractOpen(preview);
    return NextChoice(extractAnswers, "extract");
  }
  std::optional<vellumtrim::TSortChoice> AskSort(const vellumtrim::TSortChoice& start) override {
    shown.push_back("sort dialog");
    sortStarts.push_back(start);
    return NextChoice(sortAnswers, "sort");
  }

  // The errors shown, without their prefix.
  std::vector<QString> Errors() const {
    std::vector<QString> errors;
    for (const QString& entry : shown) {
      if (entry.startsWith("error: ")) errors.push_back(entry.mid(7));
    }
    return errors;
  }

 private:
  std::optional<std::string> AnswerFile(const char* kind, const std::string& start) {
    fileStarts.push_back(start);
    shown.push_back(QString::fromLatin1(kind) + " dialog");
    return Next(fileAnswers, std::optional<std::string>(), kind);
  }
  // Swapped out rather than copied: g++ takes a copy of an optional of texts for one that may
  // be read uninitialised.
  template <typename T>
  std::optional<T> NextChoice(std::deque<std::optional<T>>& answers, const char* kind) {
    std::optional<T> answer;
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected " << kind << " dialog";
    } else {
      answer.swap(answers.front());
      answers.pop_front();
    }
    return answer;
  }
  template <typename T>
  T Next(std::deque<T>& answers, T cancelled, const char* kind) {
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected " << kind << " dialog";
      return cancelled;
    }
    T answer = answers.front();
    answers.pop_front();
    return answer;
  }
};
