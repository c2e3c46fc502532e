#pragma once
// The standalone application's audio outputs. Each one is opened before the plug-in exists
// (so that the plug-in is built for the rate and block size the device gives), then started
// with the plug-in, then stopped before the plug-in is destroyed.
//
// Threads: open, start, stop and the destructor run on the main thread; the output's own
// audio thread calls Plugin::run between start and stop, and nothing else of the plug-in.
#include <cstdint>
#include <memory>
#include <string>

#include "host/UiHost.hpp"

namespace DISTRHO {
class Plugin;
}

namespace zd::app {

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;

  virtual double sampleRate() const = 0;
  virtual uint32_t bufferSize() const = 0;
  // What the window tells the user it plays through.
  virtual DISTRHO::SoundOutput kind() const = 0;
  // One line for the terminal: which output plays and at what rate.
  virtual std::string description() const = 0;

  // Starts calling plugin.run on the audio thread. False when the output could not start.
  virtual bool start(DISTRHO::Plugin& plugin) = 0;
  // Stops the audio thread; after it returns run is no longer called. Safe to call twice.
  virtual void stop() = 0;
};

// A JACK client when the JACK library loads and a server answers (never starts a server).
std::unique_ptr<AudioOutput> openJackOutput(const char* clientName);

// The default output device through RtAudio, stereo float at 48 kHz in 512-frame blocks;
// null when there is no output device or the stream cannot be opened.
std::unique_ptr<AudioOutput> openRtAudioOutput(const char* streamName);

// A real-time clock that calls run with silent buffers when no device exists.
std::unique_ptr<AudioOutput> openSilentClock(double sampleRate, uint32_t bufferSize);

}  // namespace zd::app
