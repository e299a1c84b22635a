/*
 * Passes pieces from the caller to one worker through a single slot: m_pending holds the piece and
 * m_busy marks the slot as taken, both guarded by m_mutex. The caller fills the slot once m_busy
 * is false, the worker clears it after the target's write, and m_changed wakes both sides. Without
 * a thread, the caller writes to the target itself and records the outcome in the same m_failed
 * and m_error.
 */
#include "files/write_behind.h"

#include <system_error>

#include "core/available_cores.h"

namespace vellumtrim {

TWriteBehind::TWriteBehind(TByteWriter& out) : m_out(out) {}

TWriteBehind::~TWriteBehind() {
  if (!m_thread.joinable()) return;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_busy; });
    m_stop = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

void TWriteBehind::Write(std::string_view bytes) {
  // m_pieces is 1 here only at the second piece, so a thread that fails to start then is not tried
  // again.
  if (!m_thread.joinable() && m_pieces++ == 1 && AvailableCores() > 1) {
    try {
      m_thread = TWorkerThread([this] { WriteAll(); });
    } catch (const std::system_error&) {
      // No thread to be had: write at once.
    }
  }
  if (!m_thread.joinable()) {
    RethrowError();
    try {
      m_failed = m_failed || !m_out.Write(bytes);
    } catch (...) {
      m_error = std::current_exception();
      throw;
    }
    return;
  }
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_busy; });
    RethrowError();
    if (m_failed) return;
    m_pending = bytes;
    m_busy = true;
  }
  m_changed.notify_all();
}

bool TWriteBehind::Wait() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait(lock, [this] { return !m_busy; });
  RethrowError();
  return !m_failed;
}

bool TWriteBehind::Failed() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  RethrowError();
  return m_failed;
}

void TWriteBehind::RethrowError() const {
  if (m_error) std::rethrow_exception(m_error);
}

void TWriteBehind::WriteAll() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [this] { return m_stop || m_busy; });
    if (!m_busy) return;
    const std::string_view bytes = m_pending;
    // Unlocked during the write so that Failed can answer meanwhile; m_busy stays true, which
    // keeps Write from replacing m_pending.
    lock.unlock();
    bool written = false;
    std::exception_ptr error;
    try {
      written = m_out.Write(bytes);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    // A write that threw leaves written false, so it sets m_failed as well as m_error.
    if (!written) m_failed = true;
    if (error) m_error = error;
    m_busy = false;
    m_changed.notify_all();
  }
}

}  // namespace vellumtrim
