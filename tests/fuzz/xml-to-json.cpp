// The XML-to-JSON converter: the text it gives, when it gives one, is JSON.
#include <nlohmann/json.hpp>

#include "fuzz/targets.hpp"
#include "parsers/xml-to-json.hpp"

namespace corvantis::fuzz {

Verdict FuzzXMLToJSON(std::string_view bytes) {
  const auto converted = parsers::ConvertXMLToJSON(bytes);
  if (!converted) {
    if (converted.error().Text().empty()) return "the converter failed with an empty text";
    return {};
  }
  if (nlohmann::json::parse(*converted, nullptr, false).is_discarded()) {
    return "the converted text is not JSON: " + converted->substr(0, 200);
  }
  return {};
}

}  // namespace corvantis::fuzz
