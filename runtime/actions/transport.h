// Transport: where the executor sends an action after it changed the local
// document, so that other copies of the document can follow (replication).
//
// LocalTransport is the transport of a document that nobody else shares: its
// replication does nothing and cannot fail. Other transports (a collaboration
// session) implement `replicate`; a transport failure does not undo the local
// change, it is answered so that the caller can tell the user.
//
// Borrowed by the executor for one dispatch; main thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "crdt/ids.h"
#include "runtime/actions/encoded_action.h"
#include "runtime/base/result.h"

namespace orvo {

struct ReplicatedChange {
  const EncodedAction& action;
  std::span<const std::uint8_t> actor;  // the document actor's bytes
  const crdt::Heads& heads_before;
  const crdt::Heads& heads_after;
};

class Transport {
 public:
  virtual ~Transport() = default;
  [[nodiscard]] virtual Expected<void, std::string> replicate(const ReplicatedChange& change) = 0;
};

class LocalTransport final : public Transport {
 public:
  [[nodiscard]] Expected<void, std::string> replicate(const ReplicatedChange& change) override;
};

}  // namespace orvo
