#include "platform/udpclient.h"

#include "support/udppeer.h"
#include "support/eventwait.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tdw::test::Peer;

TEST(UdpClient, HostTextMayCarryAnHttpPort) {
  const struct {
    const char* in;
    const char* host;
  } cases[] = {{"127.0.0.1:8617", "127.0.0.1"}, {"data.example", "data.example"},
               {"[::1]:8617", "::1"},           {"[::1]", "::1"},
               {"::1", "::1"},                  {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(tdw::hostWithoutPort(c.in), c.host) << c.in;
}

TEST(UdpClient, TalksOnlyWithItsServer) {
  Peer server, stranger;
  tdw::UdpClient client(server.port);
  client.setHost("127.0.0.1:8617");  // the HTTP port is not the datagram port
  ASSERT_TRUE(client.send("hello", 5));
  std::uint16_t from = 0;
  EXPECT_EQ(server.receive(&from), "hello");
  EXPECT_EQ(from, client.localPort());

  char buf[150];
  EXPECT_EQ(client.receive(buf, sizeof buf, 20), 0);  // nothing yet: a time-out, not an error

  stranger.sendTo(client.localPort(), "forged");
  server.sendTo(client.localPort(), "genuine");
  const int n = client.receive(buf, sizeof buf, tdw::test::scaledMs(5000));
  ASSERT_EQ(n, 7);
  EXPECT_EQ(std::string(buf, 7), "genuine");
  EXPECT_EQ(client.receive(buf, sizeof buf, 20), 0);  // the stranger's datagram never arrives
}

TEST(UdpClient, NewHostMeansNewSocket) {
  Peer first, second;
  tdw::UdpClient client(first.port);
  EXPECT_FALSE(client.send("x", 1));  // no host yet
  char buf[150];
  EXPECT_EQ(client.receive(buf, sizeof buf, 1), -1);

  client.setHost("127.0.0.1");
  ASSERT_TRUE(client.send("one", 3));
  EXPECT_EQ(first.receive(), "one");
  const std::uint16_t oldLocal = client.localPort();

  // Same address, other port: the old server's datagrams are no longer taken.
  client.setPort(second.port);
  ASSERT_TRUE(client.send("two", 3));
  EXPECT_EQ(second.receive(), "two");
  first.sendTo(client.localPort(), "old server");
  second.sendTo(client.localPort(), "new");
  ASSERT_EQ(client.receive(buf, sizeof buf, tdw::test::scaledMs(5000)), 3);
  EXPECT_EQ(std::string(buf, 3), "new");
  EXPECT_NE(oldLocal, 0);

  client.setHost("name.that.does.not.resolve.invalid");
  EXPECT_FALSE(client.send("x", 1));
}

}  // namespace
