#include "core/work_progress.h"

namespace vellumtrim {
namespace {

thread_local TWorkProgress* t_progress = nullptr;

}  // namespace

void TWorkProgress::Report(std::size_t done, std::size_t total) {
  if (total > 0) m_perMille.store(done >= total ? 1000 : static_cast<int>(done * 1000 / total));
  if (m_reportHook) m_reportHook();
  if (m_cancelAsked.load() && !m_pastPointOfNoReturn.load()) throw TWorkCancelled();
}

void TWorkProgress::PassPointOfNoReturn() {
  // From now on Cancel refuses; a cancel that came before, even just before, is still taken,
  // as nothing has changed yet.
  m_pastPointOfNoReturn.store(true);
  if (m_reportHook) m_reportHook();
  if (m_cancelAsked.load()) throw TWorkCancelled();
}

void TWorkProgress::Cancel() noexcept {
  if (!m_pastPointOfNoReturn.load()) m_cancelAsked.store(true);
}

TWorkProgressScope::TWorkProgressScope(TWorkProgress& progress) : m_previous(t_progress) {
  t_progress = &progress;
}

TWorkProgressScope::~TWorkProgressScope() { t_progress = m_previous; }

void ReportWorkProgress(std::size_t done, std::size_t total) {
  if (t_progress != nullptr) t_progress->Report(done, total);
}

void PassPointOfNoReturn() {
  if (t_progress != nullptr) t_progress->PassPointOfNoReturn();
}

}  // namespace vellumtrim
