#include <cstdio>

#include "cfg/cfg.hpp"
#include "types/id.hpp"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  // Start-up: settings first (a bad value stops here), then the identifier scrambler.
  corvantis::cfg::LoadAtStart();
  const corvantis::cfg::Config& config = corvantis::cfg::Current();
  corvantis::types::Configure(config.OptimusPrime, config.OptimusMod, config.OptimusRandom);
  std::fputs("corvantis: conversion is not built yet.\n", stderr);
  return 2;
}
