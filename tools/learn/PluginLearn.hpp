#pragma once
// vora-learn --plugin IN [--out OUT.wav] [--close-after-building S]: the real plug-in object,
// with its service thread and prepared at 48 kHz, learns from a file. Prints each change of the
// listen phase and of the status line with its time; at ChainReady each learned slot's kept pass,
// miss and scorecard, the current block's facts and generation, the time from the capture's
// completion (when the phase turns AnalysingTake) to the first stored slot and to ChainReady,
// and the peak resident memory. OUT: the capture rendered through a chain engine set from the
// current block. S: close the plug-in S seconds into the build and print how long its
// destructor waited. Exit 0, 1 when no chain was learned or a file failed, 2 for bad arguments.
namespace zd::learntool {

// argv as main has it (argv[1] is "--plugin"); returns the process exit code.
int runPluginLearn(int argc, char** argv);

}  // namespace zd::learntool
