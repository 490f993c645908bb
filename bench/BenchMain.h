#pragma once

// What every benchmark program's main() does once it has registered its node types: hand the
// command line to Google Benchmark and run what it selects. Returns the exit status.
int RunBenchmarks(int argc, char** argv);
