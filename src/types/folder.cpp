#include "types/folder.hpp"

#include "common/record-json.hpp"
#include "types/authentication.hpp"
#include "types/proxy.hpp"

namespace corvantis::types {

void WriteJson(common::JsonWriter& writer, const Grant& grant) { common::WriteRecord(writer, grant); }

void WriteJson(common::JsonWriter& writer, const Header& header) { common::WriteRecord(writer, header); }

void WriteJson(common::JsonWriter& writer, const QueryParam& param) { common::WriteRecord(writer, param); }

void WriteJson(common::JsonWriter& writer, const Variable& variable) { common::WriteRecord(writer, variable); }

void WriteJson(common::JsonWriter& writer, const Folder& folder) { common::WriteRecord(writer, folder); }

}  // namespace corvantis::types
