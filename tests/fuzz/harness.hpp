// What the reader targets share: the converter's component graph, built once with a fixed clock,
// an object store that keeps nothing and loggers that discard everything, and the checks on an
// import result.
#pragma once

#include <memory>

#include "common/result.hpp"
#include "lumatrove/wire-gen.hpp"
#include "fuzz/targets.hpp"
#include "types/import.hpp"

namespace corvantis::fuzz {

// The wired components. The first call configures the identifier scrambler and builds the graph;
// a graph that cannot be built aborts (the harness cannot run without it).
const lumatrove::Components& Graph();

// Call before each input: reseeds the identifier generator and forgets the identifiers drawn, so
// millions of inputs in one process never use up the ranges meant for one run.
void StartInput();

// Checks an entry's outcome: a failure has a text; a result is present, and so is each of its
// records, and an ERRORED record carries a non-empty error.
Verdict CheckImport(const common::Result<std::shared_ptr<types::ImportResult>>& outcome);

}  // namespace corvantis::fuzz
