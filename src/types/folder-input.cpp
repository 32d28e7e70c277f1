// The validation rules of the folder inputs: the name, required on creation, at most 1000 long.

#include "types/folder-input.hpp"

#include "common/record-fields.hpp"

namespace corvantis::types {

void DescribeRecord(common::RecordFields& fields, const FolderInput& input) {
  fields.Record("FolderInput").Field("Name", "name", "required,max=1000", input.Name);
}

void DescribeRecord(common::RecordFields& fields, const UpdateFolderInput& input) {
  fields.Record("UpdateFolderInput").Field("Name", "name", "min=1,max=1000", input.Name);
}

}  // namespace corvantis::types
