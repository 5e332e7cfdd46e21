// Connects a socket to a loopback server and pumps until connected.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "net/wsocket.h"
#include "support/pump.h"

namespace vesk::test {

inline void ConnectTo(TWSocket& s, uint16_t port) {
  s.SetAddr("127.0.0.1");
  s.SetPort(std::to_string(port));
  s.SetProto("tcp");
  s.Connect();
  ASSERT_TRUE(PumpUntil([&] { return s.State() == wsConnected || s.State() == wsClosed; }));
  ASSERT_EQ(s.State(), wsConnected);
}

}  // namespace vesk::test
