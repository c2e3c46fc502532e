/*
 * Binds libjack at run time and wraps two steps for its clients: opening one and wiring its ports.
 * A successful load must come first, because openClient and connectPhysical call through the
 * pointers it fills. The message handlers belong to the whole process, not to one client.
 */
#include "host/jack/JackApi.hpp"

#include <dlfcn.h>

#include <cstdio>

namespace zd::jack {

namespace {

template <typename F>
bool find(void* library, F& fn, const char* name) {
  fn = reinterpret_cast<F>(dlsym(library, name));
  return fn != nullptr;
}

void quietJackMessage(const char*) {}

void printJackError(const char* text) { std::fprintf(stderr, "JACK: %s\n", text); }

}  // namespace

bool JackApi::load() {
  library = dlopen("libjack.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  // The chain stops at the first missing name, so the required pointers after it are not looked
  // up.
  const bool ok = find(library, clientOpen, "jack_client_open") && find(library, clientClose, "jack_client_close") &&
                  find(library, getSampleRate, "jack_get_sample_rate") &&
                  find(library, getBufferSize, "jack_get_buffer_size") &&
                  find(library, portRegister, "jack_port_register") &&
                  find(library, portGetBuffer, "jack_port_get_buffer") && find(library, portName, "jack_port_name") &&
                  find(library, setProcessCallback, "jack_set_process_callback") &&
                  find(library, activate, "jack_activate") && find(library, deactivate, "jack_deactivate") &&
                  find(library, getPorts, "jack_get_ports") && find(library, connect, "jack_connect") &&
                  find(library, free, "jack_free");
  // A missing optional entry point leaves its pointer null without failing the load; test it
  // before calling, as openClient does.
  find(library, setBufferSizeCallback, "jack_set_buffer_size_callback");
  find(library, setXrunCallback, "jack_set_xrun_callback");
  find(library, setErrorFunction, "jack_set_error_function");
  find(library, setInfoFunction, "jack_set_info_function");
  if (!ok) {
    dlclose(library);
    library = nullptr;
  }
  return ok;
}

jack_client_t* JackApi::openClient(const char* name) {
  if (setErrorFunction) setErrorFunction(quietJackMessage);
  if (setInfoFunction) setInfoFunction(quietJackMessage);
  jack_status_t status{};
  jack_client_t* client = clientOpen(name, JackNoStartServer, &status);
  // Only errors are printed from here on; info messages stay silenced.
  if (client != nullptr && setErrorFunction) setErrorFunction(printJackError);
  return client;
}

// JACK connects ports of active clients only, so activate must come first.
void JackApi::connectPhysical(jack_client_t* client, jack_port_t* const* ports, int count,
                              unsigned long physicalFlag) {
  const char** physical = getPorts(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | physicalFlag);
  if (physical == nullptr) return;
  // One index walks both lists, so a null port still uses up its partner: with ports {a, null, b},
  // b is paired with physical[2].
  for (int i = 0; i < count && physical[i] != nullptr; ++i) {
    if (ports[i] == nullptr) continue;
    // Our outputs feed the playback ports; the capture ports feed our inputs.
    if (physicalFlag == JackPortIsInput) {
      connect(client, portName(ports[i]), physical[i]);
    } else {
      connect(client, physical[i], portName(ports[i]));
    }
  }
  // This is the member holding jack_free, not the C library's free.
  free(physical);
}

}  // namespace zd::jack
