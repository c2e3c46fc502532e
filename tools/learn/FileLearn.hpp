#pragma once
// vora-learn IN [--genre G] [--reference REF] [--passes N] [--intent TONE,DENSITY,DISTANCE] [--out OUT.wav]:
// fits a take with the tone loop and renders it through the chain engine.
namespace zd::learntool {

// argv as main has it; returns the process exit code.
int runFileLearn(int argc, char** argv);

}  // namespace zd::learntool
