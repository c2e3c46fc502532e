#pragma once
// libjack loaded at run time: the programs that talk to JACK (the application and the rack's
// live tool) run on machines without it, and never start a server of their own.
//
// Threads: load and openClient run on the main thread; the looked-up entry points are plain
// function pointers that any thread may call as libjack allows.
#include <jack/jack.h>
#include <jack/midiport.h>

namespace zd::jack {

// The libjack entry points our clients use, looked up in the loaded library.
struct JackApi {
  void* library = nullptr;
  decltype(&jack_client_open) clientOpen = nullptr;
  decltype(&jack_client_close) clientClose = nullptr;
  decltype(&jack_get_sample_rate) getSampleRate = nullptr;
  decltype(&jack_get_buffer_size) getBufferSize = nullptr;
  decltype(&jack_port_register) portRegister = nullptr;
  decltype(&jack_port_get_buffer) portGetBuffer = nullptr;
  decltype(&jack_port_name) portName = nullptr;
  decltype(&jack_set_process_callback) setProcessCallback = nullptr;
  decltype(&jack_activate) activate = nullptr;
  decltype(&jack_deactivate) deactivate = nullptr;
  decltype(&jack_get_ports) getPorts = nullptr;
  decltype(&jack_connect) connect = nullptr;
  decltype(&jack_free) free = nullptr;
  // Optional: null when the library lacks them.
  decltype(&jack_set_buffer_size_callback) setBufferSizeCallback = nullptr;
  decltype(&jack_set_xrun_callback) setXrunCallback = nullptr;
  decltype(&jack_set_error_function) setErrorFunction = nullptr;
  decltype(&jack_set_info_function) setInfoFunction = nullptr;

  // Loads libjack.so.0 and looks up every entry point; false (nothing kept loaded) when the
  // library or one of the required entry points is missing.
  bool load();

  // Opens a client of a running server (JackNoStartServer); null when none answers. The
  // attempt is quiet (without a server libjack explains at length why it cannot connect,
  // the expected case here); afterwards JACK's errors go to standard error.
  jack_client_t* openClient(const char* name);

  // Connects `count` of our ports, in order, to the first physical ports of the given
  // direction (JackPortIsInput: playback, JackPortIsOutput: capture). Ports that are
  // missing on either side are skipped.
  void connectPhysical(jack_client_t* client, jack_port_t* const* ports, int count, unsigned long physicalFlag);
};

}  // namespace zd::jack
