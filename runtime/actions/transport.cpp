/*
 * Gives LocalTransport its replicate, which accepts every change.
 */
#include "runtime/actions/transport.h"

namespace orvo {

Expected<void, std::string> LocalTransport::replicate(const ReplicatedChange&) { return {}; }

}  // namespace orvo
