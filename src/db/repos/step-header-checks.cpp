// `ReadHeaderChecks`: a stored step's response-header checks, read with the JSON path reader.

#include "db/repos/step-header-checks.hpp"

#include <string>
#include <utility>

#include "common/json-path.hpp"

namespace corvantis::db::repos {

// Parses the text once and sends each value it finds through `add`, which appends to `checks`.
// {"A":1,"B":null} gives A with "1" and B with "", while ["x"] gives one entry with an empty name
// and "x".
std::vector<std::shared_ptr<types::StepResponseHeaderValidation>> ReadHeaderChecks(std::string_view text) {
  std::vector<std::shared_ptr<types::StepResponseHeaderValidation>> checks;
  const common::JsonValue doc = common::ParseJsonView(text);
  // The caller can't tell this empty list from the one {} gives, so toStepValidation judges
  // presence by the text instead.
  if (!doc.Exists()) return checks;
  const auto add = [&checks](std::string name, const common::JsonValue& value) {
    checks.push_back(std::make_shared<types::StepResponseHeaderValidation>(
        types::StepResponseHeaderValidation{std::move(name), value.NormalisedText()}));
  };
  if (doc.IsObject()) {
    doc.ForEachMember([&add](std::string_view name, const common::JsonValue& value) {
      // The name comes as a view and the entry needs a string of its own.
      add(std::string(name), value);
      return true;
    });
  } else if (doc.IsArray()) {
    doc.ForEachElement([&add](const common::JsonValue& value) {
      add(std::string(), value);
      return true;
    });
  } else {
    add(std::string(), doc);
  }
  return checks;
}

}  // namespace corvantis::db::repos
