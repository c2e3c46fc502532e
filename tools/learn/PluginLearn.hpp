#pragma once
// vora-learn --plugin IN [--out OUT.wav]: the real plug-in object learns from a file.
namespace zd::learntool {

// argv as main has it (argv[1] is "--plugin"); returns the process exit code.
int runPluginLearn(int argc, char** argv);

}  // namespace zd::learntool
