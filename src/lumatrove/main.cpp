#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::fputs("corvantis: conversion is not built yet.\n", stderr);
  return 2;
}
