/*
 * Cuts each part to its field width, joins the parts with dots or takes the volume alone, and
 * limits the length of the result.
 */
#include "KRVO10KeyText.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr size_t kLongestText = 31;

std::string_view Field(std::string_view text, size_t width) {
  text = text.substr(0, std::min(width, text.size()));
  // Without a NUL, find returns npos and substr keeps the whole field. Cutting to the width first
  // means that bytes behind the field never count.
  return text.substr(0, text.find('\0'));
}

}  // namespace

std::string KRVO10KeyText(std::string_view customer, std::string_view media,
                          std::string_view volume) {
  customer = Field(customer, 4);
  media = Field(media, 4);
  volume = Field(volume, 10);
  std::string text;
  // Only the presence of the variable counts, so an empty value also selects the bare volume. When
  // just one of customer and media is empty its dot stays: "", "M1", "V1" gives ".M1.V1".
  if (std::getenv("KRVOUNQUALIFIEDVOLUME") != nullptr || (customer.empty() && media.empty())) {
    text = volume;
  } else {
    text.reserve(customer.size() + media.size() + volume.size() + 2);
    text.append(customer).append(1, '.').append(media).append(1, '.').append(volume);
  }
  if (text.size() > kLongestText) text.resize(kLongestText);
  return text;
}
