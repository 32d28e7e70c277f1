// The road of one command-line input: read the file, or every entry of a ".zip" archive, hand each
// to the import facade, and write the result as "<path>_converted.json" beside the input.
#pragma once

#include <string>

#include "common/failure.hpp"
#include "db/repos/import.hpp"

namespace corvantis::lumatrove {

// Converts the file at `path` (as typed) and writes "<path>_converted.json", removing an older file
// of that name first. Returns the failure whose text the entry point stops with; archive entries
// the facade rejects are skipped silently.
common::Failure ConvertFile(db::repos::XImportRepo& facade, const std::string& path);

}  // namespace corvantis::lumatrove
