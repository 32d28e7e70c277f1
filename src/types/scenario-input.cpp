#include "types/scenario-input.hpp"

#include "common/record-fields.hpp"

namespace corvantis::types {

void DescribeRecord(common::RecordFields& fields, const HTTPRequestInput& input) {
  fields.Record("HTTPRequestInput").Field("Title", "title", "max=1000", input.Title);
}

void DescribeRecord(common::RecordFields& fields, const ScenarioInput& input) {
  fields.Record("ScenarioInput")
      .Field("Title", "title", "required,max=1000", input.Title)
      .Field("Steps", "steps", "dive", input.Steps);
}

void DescribeRecord(common::RecordFields& fields, const UpdateScenarioInput& input) {
  fields.Record("UpdateScenarioInput")
      .Field("Title", "title", "max=100", input.Title)
      .Field("Steps", "steps", "dive", input.Steps);
}

}  // namespace corvantis::types
