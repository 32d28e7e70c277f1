// `FolderNames`, a folder path of shared links, and the validation rules of the scenario inputs.

#include "types/scenario-input.hpp"

#include "common/record-fields.hpp"

namespace corvantis::types {

// Implements folder paths as immutable chains of links running from the deepest folder up to the
// top, and states the validation rules for scenario and step inputs. Building a path from a list
// adds one child per name, so the last name ends up as the head; an empty list leaves the path
// empty.
FolderNames::FolderNames(const std::vector<std::string>& names) {
  for (const std::string& name : names) *this = Child(name);
}

FolderNames FolderNames::Child(std::string name) const {
  return FolderNames(std::make_shared<const Link>(Link{last_, std::move(name), size() + 1}));
}

// The null test covers the empty path, whose parent is again empty.
FolderNames FolderNames::Parent() const { return last_ == nullptr ? FolderNames() : FolderNames(last_->up); }

std::vector<std::string> FolderNames::Names() const {
  std::vector<std::string> names(size());
  std::size_t at = names.size();
  // Links run upwards, so the array is filled from its end: for a/b/c, `at` goes from 3 to 2 and
  // stores c, then b at 1 and a at 0.
  for (const Link* link = last_.get(); link != nullptr; link = link->up.get()) names[--at] = link->name;
  return names;
}

bool operator==(const FolderNames& a, const FolderNames& b) {
  // Equal lengths make both walks reach null together, so the loop below never follows a null
  // link.
  if (a.size() != b.size()) return false;
  // Two paths that meet at a shared link agree above it.
  for (const FolderNames::Link *x = a.last_.get(), *y = b.last_.get(); x != y; x = x->up.get(), y = y->up.get()) {
    if (x->name != y->name) return false;
  }
  return true;
}

void DescribeRecord(common::RecordFields& fields, const HTTPRequestInput& input) {
  // Without `required`, an empty step title passes, leaving room for a default name.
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
