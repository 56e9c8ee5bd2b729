#pragma once
// Time limits of the mount's serial link. The defaults are those of the
// controller; tests that provoke time-outs shorten the reply limit.

struct MountLinkTimings {
  int reply_timeout_ms = 1000;   // every reply, the probe's included; also bounds a write
  int settle_ms = 100;           // after configuring a freshly opened port, before the probe
  int command_interval_ms = 50;  // pacing between the end of one send and the start of the next
  int idle_check_ms = 250;       // how often an idle link is looked at for a hang-up
};
