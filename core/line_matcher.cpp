#include "core/line_matcher.h"

#include <optional>
#include <utility>
#include <vector>

#include "core/marker_search.h"

namespace vellumtrim {
namespace {

// How much of a text its rare bytes are learnt from: enough to tell, little to count.
constexpr std::size_t kSampleBytes = 64 * 1024;

class TMarkerMatcher final : public TLineMatcher {
 public:
  explicit TMarkerMatcher(std::string marker)
      : m_marker(std::move(marker)), m_probe(RarestBytesOf(m_marker, {})) {}

  bool Matches(std::string_view line) const override {
    return FindMarkerBy(line, m_marker, m_probe) != std::string_view::npos;
  }
  TBlocks SearchesBlocks() const noexcept override { return TBlocks::AnyBytesBetween; }
  THit Find(std::string_view block) const override {
    return {FindMarkerBy(block, m_marker, m_probe), m_marker.size()};
  }
  void RankBytesBy(std::string_view sample) const override {
    m_probe = RarestBytesOf(m_marker, sample.substr(0, kSampleBytes));
  }
  std::unique_ptr<TLineMatcher> Twin() const override {
    return std::make_unique<TMarkerMatcher>(*this);
  }

 private:
  const std::string m_marker;
  mutable TMarkerProbe m_probe;
};

class TFoldedMarkerMatcher final : public TLineMatcher {
 public:
  TFoldedMarkerMatcher(std::string marker, const TByteFold& fold) : m_fold(fold) {
    for (char& c : marker) c = static_cast<char>(m_fold[static_cast<unsigned char>(c)]);
    m_folded = std::move(marker);
    // The bytes of each place of the marker: those that fold as it does.
    m_forms.resize(m_folded.size());
    for (std::size_t b = 0; b < 256; ++b) {
      for (std::size_t k = 0; k < m_folded.size(); ++k) {
        if (m_fold[b] == static_cast<unsigned char>(m_folded[k])) {
          m_forms[k].push_back(static_cast<unsigned char>(b));
        }
      }
    }
    Choose({});
  }

  bool Matches(std::string_view line) const override { return Find(line).at != kNone; }
  TBlocks SearchesBlocks() const noexcept override { return TBlocks::AnyBytesBetween; }
  THit Find(std::string_view block) const override {
    if (m_filtered) return {FindFoldedMarker(block, m_folded, m_fold.data(), m_probe), Size()};
    // Every place has more than two forms: a rare sight, looked for byte by byte.
    for (std::size_t at = 0; at + Size() <= block.size(); ++at) {
      std::size_t k = 0;
      while (k < Size() && m_fold[static_cast<unsigned char>(block[at + k])] ==
                               static_cast<unsigned char>(m_folded[k])) {
        ++k;
      }
      if (k == Size()) return {at, Size()};
    }
    return {};
  }
  void RankBytesBy(std::string_view sample) const override {
    Choose(sample.substr(0, kSampleBytes));
  }
  std::unique_ptr<TLineMatcher> Twin() const override {
    return std::make_unique<TFoldedMarkerMatcher>(*this);
  }

 private:
  static constexpr std::size_t kNone = std::string_view::npos;
  std::size_t Size() const noexcept { return m_folded.size(); }

  void Choose(std::string_view sample) const {
    const std::optional<TFoldedProbe> probe = RarestFormsProbe(m_forms, sample);
    m_filtered = probe.has_value();
    if (probe) m_probe = *probe;
  }

  const TByteFold m_fold;
  std::string m_folded;
  std::vector<std::vector<unsigned char>> m_forms;
  mutable bool m_filtered = false;
  mutable TFoldedProbe m_probe;
};

}  // namespace

std::unique_ptr<TLineMatcher> MarkerMatcher(std::string marker) {
  return std::make_unique<TMarkerMatcher>(std::move(marker));
}

std::unique_ptr<TLineMatcher> FoldedMarkerMatcher(std::string marker, const TByteFold& fold) {
  return std::make_unique<TFoldedMarkerMatcher>(std::move(marker), fold);
}

}  // namespace vellumtrim
