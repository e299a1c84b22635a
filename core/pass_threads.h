#pragma once

// The parts of a pass over many lines that several threads search at once, and the threads
// themselves: shared by the filter that keeps lines on threads and the count before it.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/line_matcher.h"

namespace vellumtrim {

// Threads of a pass, waited for however it ends: declared after all they use. Those told by
// a stop flag are stopped first when the pass leaves them without Join.
struct TPassThreads {
  std::atomic<bool>* stop = nullptr;
  std::vector<std::thread> threads;
  // Starts work on a thread of its own; false when no thread can be had.
  bool Start(std::function<void()> work) {
    try {
      threads.emplace_back(std::move(work));
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }
  void Join() {
    for (std::thread& thread : threads) {
      if (thread.joinable()) thread.join();
    }
    threads.clear();
  }
  ~TPassThreads() {
    if (stop != nullptr && !threads.empty()) *stop = true;
    Join();
  }
};

// `count` lines cut into as many parts as `parts` and the matcher's twins allow: the first part
// searched with the matcher itself, each later one with a twin of its own (a matcher serves one
// thread at a time); part k runs from Bounds()[k] up to Bounds()[k + 1].
class TMatcherParts final {
 public:
  TMatcherParts(const TLineMatcher& matcher, std::size_t parts, std::size_t count)
      : m_matcher(matcher) {
    for (std::size_t k = 1; k < parts; ++k) {
      std::unique_ptr<TLineMatcher> twin = matcher.Twin();
      if (!twin) break;
      m_twins.push_back(std::move(twin));
    }
    for (std::size_t k = 0; k <= Count(); ++k) m_bounds.push_back(count / Count() * k);
    m_bounds.back() = count;
  }
  std::size_t Count() const noexcept { return m_twins.size() + 1; }
  const TLineMatcher& MatcherOf(std::size_t k) const noexcept {
    return k == 0 ? m_matcher : *m_twins[k - 1];
  }
  const std::vector<std::size_t>& Bounds() const noexcept { return m_bounds; }

 private:
  const TLineMatcher& m_matcher;
  std::vector<std::unique_ptr<TLineMatcher>> m_twins;
  std::vector<std::size_t> m_bounds;
};

}  // namespace vellumtrim
