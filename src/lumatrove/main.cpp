// The command-line converter: converts the file named by the first argument (or every entry of a
// ".zip" archive) and writes "<path>_converted.json" beside it. Prints nothing on success; every
// failure it cannot absorb stops the program with "panic: <message>" and exit status 2.
#include <exception>
#include <new>

#include "cfg/cfg.hpp"
#include "common/bound.hpp"
#include "common/stop.hpp"
#include "lumatrove/convert.hpp"
#include "lumatrove/heap-tuning.hpp"
#include "lumatrove/interrupt.hpp"
#include "lumatrove/wire-gen.hpp"
#include "msg/emails/emails.hpp"
#include "types/id.hpp"

namespace {

int Run(int argc, char** argv) {
  using namespace corvantis;
  lumatrove::TuneHeapForOneRun();
  // Start-up: settings first (a bad value stops here), the e-mail templates (switched off in this
  // build, so no file box is opened), then the identifier scrambler, whose three values default
  // to the fixed ones.
  // A signal that ends the run removes the output file being written, whenever it comes; so does
  // a stop, memory that runs out where no caller can be told included.
  lumatrove::EndCleanlyOnSignals();
  lumatrove::EndCleanlyOnStop();
  cfg::LoadAtStart();
  msg::emails::LoadAtStart();
  const cfg::Config& config = cfg::Current();
  types::Configure(config.OptimusPrime, config.OptimusMod, config.OptimusRandom);

  // The graph is built before the argument is looked at, so the table listing happens anyway.
  auto facade = lumatrove::InitDependencies("");
  if (!facade) common::Stop(facade.error().Text());

  if (argc < 2) common::Stop("no file was provided.");
  const lumatrove::ArchiveLimits limits{config.ZipMaxEntryBytes, config.ZipMaxArchiveBytes, config.InputMaxBytes};
  if (common::Failure failure = lumatrove::ConvertFile(**facade, argv[1], limits)) {
    // A bound that stopped the file is named on the line after the failure's own text.
    common::Stop(failure.Text(), common::BoundOf(failure));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    corvantis::common::Stop("runtime: out of memory");
  } catch (const std::exception& error) {
    corvantis::common::Stop(error.what());
  } catch (...) {
    corvantis::common::Stop("unexpected failure");
  }
}
