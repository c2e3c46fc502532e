#pragma once
// What the vocal chain engine runs inside its chain: an insert it drives but never owns.
// The plug-in points its engine at its Suite rack. Called on the thread that renders the
// chain, serialised by the chain's owner.

namespace zd {

class ChainInsert {
 public:
  virtual ~ChainInsert() = default;
  // True while some module of the insert is on and may sound, so the chain keeps rendering.
  virtual bool isActive() const = 0;
  // Clears the insert's running state (delay lines, envelopes), keeping its parameters.
  virtual void reset() = 0;
};

}  // namespace zd
