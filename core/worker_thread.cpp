/*
 * Runs a function on a POSIX thread whose stack size is set explicitly, which std::thread offers
 * no way to do. The body travels to the new thread as a heap-allocated std::function, and
 * m_joinable records whether a join is still owed: it must be paid, or handed on by a move, before
 * the object goes.
 */
#include "core/worker_thread.h"

#include <exception>
#include <memory>
#include <system_error>
#include <utility>

namespace vellumtrim {
namespace {

// Being noexcept, it turns an exception that escapes the body into std::terminate.
void* RunBody(void* body) noexcept {
  const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(body));
  (*owned)();
  return nullptr;
}

// Attributes of a thread with the given stack; destroyed with the object.
class TStackAttributes final {
 public:
  explicit TStackAttributes(std::size_t stackBytes) {
    if (const int error = pthread_attr_init(&m_attributes); error != 0) Throw(error);
    if (const int error = pthread_attr_setstacksize(&m_attributes, stackBytes); error != 0) {
      // A constructor that throws gets no destructor call, so the attributes are released here.
      pthread_attr_destroy(&m_attributes);
      Throw(error);
    }
  }
  TStackAttributes(const TStackAttributes&) = delete;
  TStackAttributes& operator=(const TStackAttributes&) = delete;
  ~TStackAttributes() { pthread_attr_destroy(&m_attributes); }

  const pthread_attr_t* Get() const noexcept { return &m_attributes; }

  [[noreturn]] static void Throw(int error) {
    throw std::system_error(error, std::generic_category(), "pthread_create");
  }

 private:
  pthread_attr_t m_attributes{};
};

}  // namespace

TWorkerThread::TWorkerThread(std::function<void()> body) {
  const TStackAttributes attributes(kStackBytes);
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  if (const int error = pthread_create(&m_thread, attributes.Get(), RunBody, owned.get());
      error != 0) {
    TStackAttributes::Throw(error);
  }
  // Given up only once the thread exists: after a failed create, `owned` still frees the body. The
  // thread may already have deleted it by now, so it must not be touched here.
  owned.release();  // the thread's now
  m_joinable = true;
}

TWorkerThread::TWorkerThread(TWorkerThread&& other) noexcept
    : m_thread(other.m_thread), m_joinable(std::exchange(other.m_joinable, false)) {}

TWorkerThread& TWorkerThread::operator=(TWorkerThread&& other) noexcept {
  // Overwriting m_thread would lose the handle of a thread never joined.
  if (m_joinable) std::terminate();
  m_thread = other.m_thread;
  m_joinable = std::exchange(other.m_joinable, false);
  return *this;
}

TWorkerThread::~TWorkerThread() {
  if (m_joinable) std::terminate();
}

void TWorkerThread::join() {
  if (!m_joinable) throw std::system_error(std::make_error_code(std::errc::invalid_argument));
  if (const int error = pthread_join(m_thread, nullptr); error != 0) {
    throw std::system_error(error, std::generic_category(), "pthread_join");
  }
  m_joinable = false;
}

}  // namespace vellumtrim
