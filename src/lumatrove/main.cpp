#include <cstdio>

#include "cfg/cfg.hpp"
#include "msg/emails/emails.hpp"
#include "types/id.hpp"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  // Start-up: settings first (a bad value stops here), the e-mail templates (switched off in this
  // build, so no file box is opened), then the identifier scrambler.
  corvantis::cfg::LoadAtStart();
  corvantis::msg::emails::LoadAtStart();
  const corvantis::cfg::Config& config = corvantis::cfg::Current();
  corvantis::types::Configure(config.OptimusPrime, config.OptimusMod, config.OptimusRandom);
  std::fputs("corvantis: conversion is not built yet.\n", stderr);
  return 2;
}
