#pragma once

#include <bitset>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace vellumtrim {

// 0-based offset of the leftmost occurrence of marker in text, or npos when it is absent or
// marker is empty. The same answer as text.find(marker) for a non-empty marker, but fast on
// markers whose first byte is common (" шт" starts with a blank): it filters candidates by
// the first and the last byte of the marker, 16 or 32 positions at a time.
std::size_t FindMarker(std::string_view text, std::string_view marker) noexcept;

// Two places of a marker whose bytes candidates are filtered by: best its rarest bytes.
struct TMarkerProbe {
  std::size_t first = 0;
  std::size_t second = 0;  // after first; equal to it only for a marker of one byte
};

// The places of the two bytes of marker that a text has least of, counted in sample; the first
// and the last byte when sample is empty.
TMarkerProbe RarestBytesOf(std::string_view marker, std::string_view sample) noexcept;

// FindMarker with candidates filtered by the probe's two bytes.
std::size_t FindMarkerBy(std::string_view text, std::string_view marker,
                         TMarkerProbe probe) noexcept;

// The leftmost place in text where one of the markers stands, with which of them (the first of
// those that start there), or npos. The markers (at most kMaxAnyMarkers, none empty) are filtered
// each by its probe's two bytes in one pass over the text where the processor has AVX2.
inline constexpr std::size_t kMaxAnyMarkers = 4;
struct TAnyMarkerHit {
  std::size_t at = std::string_view::npos;
  std::size_t marker = 0;
};
TAnyMarkerHit FindAnyMarker(std::string_view text, const std::string_view* markers,
                            const TMarkerProbe* probes, std::size_t count) noexcept;

// The leftmost place in text where marker stands in any case: where each byte folds as the
// marker's does (folded is the marker folded, fold maps a byte to its folded form). The probe's
// bytes are filtered by their two forms (variants[0] and [1] of each, alike for a caseless one).
struct TFoldedProbe {
  TMarkerProbe places;
  unsigned char variants[2][2] = {};
};
// The probe of a marker whose byte k may be any of forms[k]: the two places of at most two
// forms each whose forms occur least in sample (with an empty sample, or no more than two such
// places, the first and the last of them); nothing when no place has so few forms.
std::optional<TFoldedProbe> RarestFormsProbe(const std::vector<std::vector<unsigned char>>& forms,
                                             std::string_view sample);
std::size_t FindFoldedMarker(std::string_view text, std::string_view folded,
                             const unsigned char* fold, const TFoldedProbe& probe) noexcept;

// The leftmost place in text where each byte k of a marker `length` bytes long is one of the
// bytes forms[k] holds: the marker in any of its forms of one length, as UTF-8 text in any case
// is. The probe's bytes are filtered by their two forms, as for FindFoldedMarker.
std::size_t FindMarkerOfForms(std::string_view text, const std::bitset<256>* forms,
                              std::size_t length, const TFoldedProbe& probe) noexcept;

}  // namespace vellumtrim
