#include "types/scenario.hpp"

#include "common/record-json.hpp"
#include "types/authentication.hpp"
#include "types/environment.hpp"
#include "types/folder.hpp"

namespace corvantis::types {

void WriteJson(common::JsonWriter& writer, const HTTPRequestHeader& header) { common::WriteRecord(writer, header); }

void WriteJson(common::JsonWriter& writer, const HTTPQueryParam& param) { common::WriteRecord(writer, param); }

void WriteJson(common::JsonWriter& writer, const HTTPRequestFormField& field) { common::WriteRecord(writer, field); }

void WriteJson(common::JsonWriter& writer, const HTTPRequestBinaryBody& body) { common::WriteRecord(writer, body); }

void WriteJson(common::JsonWriter& writer, const HTTPRequestBody& body) { common::WriteRecord(writer, body); }

void WriteJson(common::JsonWriter& writer, const StepResponseHeaderValidation& header) {
  common::WriteRecord(writer, header);
}

void WriteJson(common::JsonWriter& writer, const StepValidation& validation) {
  common::WriteRecord(writer, validation);
}

void WriteJson(common::JsonWriter& writer, const Step& step) { common::WriteRecord(writer, step); }

void WriteJson(common::JsonWriter& writer, const Scenario& scenario) { common::WriteRecord(writer, scenario); }

}  // namespace corvantis::types
