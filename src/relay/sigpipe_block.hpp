// With CURLOPT_NOSIGNAL, a write to a TLS connection that the peer has closed may raise SIGPIPE,
// which would end the process. A SigpipeBlock blocks it on the calling thread for its lifetime
// and swallows one that came meanwhile. The creating thread only.
#pragma once

#include <signal.h>

namespace zorvel {

class SigpipeBlock {
  public:
    SigpipeBlock();
    ~SigpipeBlock();
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

  private:
    sigset_t previous_;
};

}  // namespace zorvel
