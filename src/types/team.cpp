#include "types/team.hpp"

#include "common/json-writer.hpp"

namespace corvantis::types {
namespace {

// Writes every entry of a team's list, stored or not, as one JSON member.
class TeamJsonWriter {
 public:
  explicit TeamJsonWriter(common::JsonWriter& writer) : writer_(writer) {}

  template <class T, class... More>
  TeamJsonWriter& Field(std::string_view key, const T& value, const More&...) {
    common::WriteField(writer_, key, value);
    return *this;
  }
  template <class T>
  TeamJsonWriter& NotStored(std::string_view key, const T& value) {
    return Field(key, value);
  }

 private:
  common::JsonWriter& writer_;
};

}  // namespace

void WriteJson(common::JsonWriter& writer, const Team& team) {
  writer.BeginObject();
  TeamJsonWriter fields(writer);
  VisitStore(team, fields);
  writer.EndObject();
}

StoreItem ToStoreItem(const Team& team) { return StoreItemOf(team); }

void DescribeRecord(common::RecordFields& fields, const Team& team) {
  fields.Record("Team");
  common::RuleFields rules(fields);
  VisitStore(team, rules);
}

}  // namespace corvantis::types
