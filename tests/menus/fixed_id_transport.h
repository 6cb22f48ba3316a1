// The real match transport with a chosen identifier: the smaller identifier of two matched sides is player 1,
// so a test decides which player this side becomes (a netplay-peer's is odd and at most 0x7FFFFFFF).
#pragma once

#include <cstdint>

#include "match_transport.h"

class FixedIdTransport : public match::NewMultiGameCenter {
 public:
  explicit FixedIdTransport(uint32_t id, match::MatchSessionSink* sink = nullptr) : NewMultiGameCenter(sink) {
    peerId_ = id;
  }
};
