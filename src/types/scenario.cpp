// JSON writers of `Scenario`, `Step` and a step's parts; a blank body's text is put again.

#include "types/scenario.hpp"

#include <optional>

#include "common/record-json.hpp"
#include "types/authentication.hpp"
#include "types/environment.hpp"
#include "types/folder.hpp"

namespace corvantis::types {

void WriteJson(common::JsonWriter& writer, const HTTPRequestHeader& header) { common::WriteRecord(writer, header); }

void WriteJson(common::JsonWriter& writer, const HTTPQueryParam& param) { common::WriteRecord(writer, param); }

void WriteJson(common::JsonWriter& writer, const HTTPRequestFormField& field) { common::WriteRecord(writer, field); }

void WriteJson(common::JsonWriter& writer, const HTTPRequestBinaryBody& body) { common::WriteRecord(writer, body); }

namespace {

// The shape of a body with no text, no form field and no file, which most steps carry: whether its
// form list is there (empty) and whether its file block is (with empty texts). Two such bodies of
// the same shape write the same text.
struct BlankBodyShape {
  bool form_listed = false;
  bool binary_given = false;
  bool operator==(const BlankBodyShape&) const = default;
};

std::optional<BlankBodyShape> BlankShapeOf(const HTTPRequestBody& body) {
  if (body.JSON || body.XML || body.HTML || body.Yaml || body.Javascript || body.Text || body.Raw ||
      body.GraphqlQuery || body.GraphqlVariables || (body.Form && !body.Form->empty()) ||
      (body.Binary && (!body.Binary->Filename.empty() || !body.Binary->DownloadURL.empty()))) {
    return std::nullopt;
  }
  return BlankBodyShape{body.Form.has_value(), body.Binary != nullptr};
}

}  // namespace

void WriteJson(common::JsonWriter& writer, const HTTPRequestBody& body) {
  const std::optional<BlankBodyShape> shape = BlankShapeOf(body);
  if (!shape) return common::WriteRecord(writer, body);
  // Written for every step of a long import: the text of the last blank one is put again while
  // the shape stays the same.
  writer.Repeated<BlankBodyShape>([&shape](const BlankBodyShape& kept) { return kept == *shape; },
                                  [&] { common::WriteRecord(writer, body); }, [&shape] { return *shape; });
}

void WriteJson(common::JsonWriter& writer, const StepResponseHeaderValidation& header) {
  common::WriteRecord(writer, header);
}

void WriteJson(common::JsonWriter& writer, const StepValidation& validation) {
  common::WriteRecord(writer, validation);
}

void WriteJson(common::JsonWriter& writer, const Step& step) { common::WriteRecord(writer, step); }

void WriteJson(common::JsonWriter& writer, const Scenario& scenario) { common::WriteRecord(writer, scenario); }

}  // namespace corvantis::types
