#pragma once

#include <cstdint>

namespace fernwake::testing {

// A TCP port on 127.0.0.1 that was free a moment ago for both TCP and UDP (bound, read back and released).
std::uint16_t freeLoopbackPort();

} // namespace fernwake::testing
