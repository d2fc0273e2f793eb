/*
 * Tests the ping check from outside. RunPing builds a ping item, creates its client, runs one
 * check and records the status, whether a datagram socket was used and the elapsed time. Loopback
 * tests run in the host's own network. NetnsLab builds three network namespaces with the ip tool
 * and runs checks from a thread joined to the client namespace, once with ping sockets allowed and
 * once with them forbidden through ping_group_range. Other tests cover storing the timeout, errors
 * for unusable hosts and creating ping, DNS and database items from the item store.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "CheckTestKit.h"
#include "PeerProcess.h"
#include "TempDataFolder.h"
#include "CheckTypes.h"
#include "UnitDnsMonitorItem.h"
#include "UnitMonitorItems.h"
#include "UnitPingMonitorItem.h"
#include "UnitdbMonitorItem.h"

namespace {

using Clock = std::chrono::steady_clock;

struct PingResult {
  TstatusInfo Info;
  bool Datagram = false;
  std::chrono::milliseconds Elapsed{};
};

// Elapsed runs from before CreateClient to after FreeClient, so it covers name lookup and the
// whole wait for an answer; UsedDatagramSocket is read before FreeClient releases the client.
PingResult RunPing(const std::string& host, int timeoutSeconds) {
  TPingMonitorItem item;
  item.Host = host;
  item.ping_ReceiveTimeout = timeoutSeconds;
  const auto start = Clock::now();
  item.CreateClient();
  item.DoCheck();
  PingResult r;
  r.Datagram = item.Client->UsedDatagramSocket();
  item.FreeClient();
  r.Elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  r.Info = item.Current;
  return r;
}

// Three network namespaces joined by veth pairs, for hosts that answer, stay
// silent or are unreachable, without any traffic leaving the machine:
//
//   client 10.77.1.1 --- 10.77.1.2 router 10.77.2.1 --- 10.77.2.2 far
//          fd77:1::1 --- fd77:1::2
//
// The router answers pings, rejects 10.77.9.0/24 and fd77:9::/64 as
// unreachable and sends 10.77.8.0/24 to far, which sends it back: the loop
// ends in time exceeded. Far ignores echo requests. The checks run on a
// thread that entered the client namespace.
class NetnsLab {
 public:
  // Returns null when any setup command fails, for example without permission; the discarded lab's
  // destructor then deletes the namespaces it had already added.
  static std::unique_ptr<NetnsLab> Create(bool pingSockets) {
    auto lab = std::unique_ptr<NetnsLab>(new NetnsLab);
    if (!lab->Build(pingSockets)) return nullptr;
    return lab;
  }
  ~NetnsLab() {
    // Only namespaces this lab added are deleted, and the exit status is not checked.
    for (const auto& ns : created_) RunToEnd({"ip", "netns", "del", ns});
  }

  void RunInClient(const std::function<void()>& fn) {
    // setns changes the namespace of the calling thread only, so a fresh thread enters the client
    // namespace and the test thread keeps its own. A failing ASSERT returns from the lambda, so fn
    // is then skipped.
    std::thread t([&] {
      const int fd = ::open(("/run/netns/" + client_).c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::setns(fd, CLONE_NEWNET), 0);
      ::close(fd);
      fn();
    });
    t.join();
  }

 private:
  NetnsLab() {
    // The process id in each name keeps test processes running at the same time from colliding.
    const std::string tag = "hv" + std::to_string(::getpid());
    client_ = tag + "c";
    router_ = tag + "r";
    far_ = tag + "f";
  }

  bool Ok(std::vector<std::string> argv) { return RunToEnd(argv) == 0; }
  bool Sysctl(const std::string& ns, const std::string& setting) {
    return Ok({"ip", "netns", "exec", ns, "sysctl", "-qw", setting});
  }

  bool Build(bool pingSockets) {
    const std::string tag = "hv" + std::to_string(::getpid());
    for (const auto& ns : {client_, router_, far_}) {
      // A namespace of the same name left over from an earlier run is removed first; failure is
      // ignored because usually none exists.
      RunToEnd({"ip", "netns", "del", ns});
      if (!Ok({"ip", "netns", "add", ns})) return false;
      // Recorded straight after creation, so the destructor cleans up even if a later step fails.
      created_.push_back(ns);
      if (!Ok({"ip", "-n", ns, "link", "set", "lo", "up"})) return false;
    }
    const std::string c = tag + "c0", r1 = tag + "r1", r2 = tag + "r2", f = tag + "f0";
    return Ok({"ip", "link", "add", c, "netns", client_, "type", "veth", "peer", "name", r1, "netns", router_}) &&
           Ok({"ip", "link", "add", r2, "netns", router_, "type", "veth", "peer", "name", f, "netns", far_}) &&
           Ok({"ip", "-n", client_, "addr", "add", "10.77.1.1/24", "dev", c}) &&
           Ok({"ip", "-n", router_, "addr", "add", "10.77.1.2/24", "dev", r1}) &&
           Ok({"ip", "-n", router_, "addr", "add", "10.77.2.1/24", "dev", r2}) &&
           Ok({"ip", "-n", far_, "addr", "add", "10.77.2.2/24", "dev", f}) &&
           Ok({"ip", "-n", client_, "link", "set", c, "up"}) && Ok({"ip", "-n", router_, "link", "set", r1, "up"}) &&
           Ok({"ip", "-n", router_, "link", "set", r2, "up"}) && Ok({"ip", "-n", far_, "link", "set", f, "up"}) &&
           Ok({"ip", "-n", client_, "addr", "add", "fd77:1::1/64", "dev", c, "nodad"}) &&
           Ok({"ip", "-n", router_, "addr", "add", "fd77:1::2/64", "dev", r1, "nodad"}) &&
           Ok({"ip", "-n", client_, "route", "add", "default", "via", "10.77.1.2"}) &&
           Ok({"ip", "-n", client_, "-6", "route", "add", "default", "via", "fd77:1::2"}) &&
           Ok({"ip", "-n", router_, "-6", "route", "add", "unreachable", "fd77:9::/64"}) &&
           Sysctl(router_, "net.ipv6.conf.all.forwarding=1") &&
           Ok({"ip", "-n", router_, "route", "add", "unreachable", "10.77.9.0/24"}) &&
           Ok({"ip", "-n", router_, "route", "add", "10.77.8.0/24", "via", "10.77.2.2"}) &&
           Ok({"ip", "-n", far_, "route", "add", "default", "via", "10.77.2.1"}) &&
           Sysctl(router_, "net.ipv4.ip_forward=1") && Sysctl(far_, "net.ipv4.ip_forward=1") &&
           Sysctl(far_, "net.ipv4.icmp_echo_ignore_all=1") &&
           Sysctl(client_, pingSockets ? "net.ipv4.ping_group_range=0 2147483647" : "net.ipv4.ping_group_range=1 0");
  }

  std::string client_, router_, far_;
  std::vector<std::string> created_;
};

// The sizes are the 52-byte request plus a 20-byte IPv4 or 40-byte IPv6 header: 72 and 92. The
// sequence is always 3489.
TEST(PingItem, LoopbackAnswersOverIPv4AndIPv6) {
  const PingResult v4 = RunPing("127.0.0.1", 5);
  EXPECT_EQ(v4.Info.Status, StatusOK) << v4.Info.Description;
  EXPECT_TRUE(std::regex_match(v4.Info.Description,
                               std::regex(R"(72 bytes from 127\.0\.0\.1: icmp_seq=3489 ttl=64 time(<1|=[0-9]+) ms)")))
      << v4.Info.Description;

  // A name with both kinds of address is pinged over IPv4.
  const PingResult named = RunPing("localhost", 5);
  EXPECT_TRUE(named.Info.Description.find("bytes from 127.0.0.1:") != std::string::npos)
      << named.Info.Description;

  const PingResult v6 = RunPing("::1", 5);
  EXPECT_EQ(v6.Info.Status, StatusOK) << v6.Info.Description;
  EXPECT_TRUE(std::regex_match(v6.Info.Description,
                               std::regex(R"(92 bytes from ::1: icmp_seq=3489 ttl=64 time(<1|=[0-9]+) ms)")))
      << v6.Info.Description;
}

// The proxy options point at a free port, yet the check succeeds because pinging does not go
// through them. The 7-second timeout is then saved and read back, ServiceType is stored as 5, and
// loading from an erased section gives 5.
TEST(PingItem, ProxySettingIsIgnoredAndTimeoutIsStored) {
  TempDataFolder folder;
  OptionStore().WriteInteger("Proxy", "ProxyType", 3);
  OptionStore().WriteString("Proxy", "ProxyServer", "127.0.0.1");
  OptionStore().WriteInteger("Proxy", "ProxyPort", FreeTcpPort());

  TPingMonitorItem item;
  item.Name = "p";
  item.Host = "127.0.0.1";
  item.ThroughProxy = true;
  item.ping_ReceiveTimeout = 7;
  RunCheck(item);
  EXPECT_EQ(item.Current.Status, StatusOK) << item.Current.Description;

  item.SaveToIni(ItemStore());
  OpenStores();
  TPingMonitorItem loaded;
  loaded.Name = "p";
  loaded.LoadFromIni(ItemStore());
  EXPECT_EQ(loaded.ping_ReceiveTimeout, 7);
  EXPECT_EQ(ItemStore().ReadInteger("p", "ServiceType", -1), 5);
  ItemStore().EraseSection("p");
  loaded.LoadFromIni(ItemStore());
  EXPECT_EQ(loaded.ping_ReceiveTimeout, 5);
}

TEST(PingItem, HostThatCannotBeUsedIsAnError) {
  // A label over 63 bytes fails in the resolver before any query is sent.
  const std::string badName = std::string(64, 'a') + ".invalid";
  // An empty host fails before any lookup; a name the resolver rejects is quoted in the message
  // along with the resolver's error text.
  struct Case {
    std::string host, description;
  } cases[] = {
      {"", "PING Failed: no host given"},
      {badName, "Cannot resolve host name \"" + badName + "\": Name or service not known"},
  };
  for (const auto& c : cases) {
    const PingResult r = RunPing(c.host, 1);
    EXPECT_EQ(r.Info.Status, StatusError);
    EXPECT_EQ(r.Info.Description, c.description);
  }
}

// ServiceType 5, 6 and 7 select ping, DNS and database items, and the indexes used below assume
// items load in the order of their sections; dns_QueryType 2 reads back as MX.
TEST(CheckTypes, PingDnsAndDatabaseItemsComeFromTheFactory) {
  TempDataFolder folder;
  RegisterCheckTypes();
  WriteFileText(ItemStore().FileName(),
                "[p]\r\nServiceType=5\r\nHost=127.0.0.1\r\nping_ReceiveTimeout=3\r\n"
                "[d]\r\nServiceType=6\r\nHost=127.0.0.1\r\ndns_QueryType=2\r\ndns_Keyword=mx\r\n"
                "[b]\r\nServiceType=7\r\nHost=DSN=x\r\nSQLStr=SELECT 1\r\n");
  OpenStores();
  TMonitorItems items;
  LoadAllItems(items);
  ASSERT_EQ(items.Count(), 3);
  auto* ping = dynamic_cast<TPingMonitorItem*>(items.GetItem(0));
  auto* dns = dynamic_cast<TDnsMonitorItem*>(items.GetItem(1));
  auto* db = dynamic_cast<TdbMonitorItem*>(items.GetItem(2));
  ASSERT_TRUE(ping && dns && db);
  EXPECT_EQ(ping->ping_ReceiveTimeout, 3);
  EXPECT_EQ(dns->dns_QueryType, TDnsQueryType::MX);
  EXPECT_EQ(dns->dns_Keyword, "mx");
  EXPECT_EQ(db->Host, "DSN=x");
  EXPECT_EQ(db->SQLStr, "SELECT 1");
}

// The parameter is true for ping sockets and false for raw sockets.
class PingLab : public ::testing::TestWithParam<bool> {};

// Each case runs once over ping sockets and once over raw sockets.
TEST_P(PingLab, SilentUnreachableAndLoopingHostsAreErrors) {
  const bool pingSockets = GetParam();
  auto lab = NetnsLab::Create(pingSockets);
  // Without permission to build namespaces the case is skipped rather than failed.
  if (!lab) GTEST_SKIP() << "network namespaces are not permitted here";

  lab->RunInClient([&] {
    const PingResult ok = RunPing("10.77.1.2", 5);
    // The socket kind must follow the sysctl: a datagram socket when the group range is open, raw
    // otherwise.
    EXPECT_EQ(ok.Datagram, pingSockets);
    EXPECT_EQ(ok.Info.Status, StatusOK) << ok.Info.Description;
    EXPECT_TRUE(std::regex_match(ok.Info.Description,
                                 std::regex(R"(72 bytes from 10\.77\.1\.2: icmp_seq=3489 ttl=64 time(<1|=[0-9]+) ms)")))
        << ok.Info.Description;

    const PingResult ok6 = RunPing("fd77:1::2", 5);
    EXPECT_EQ(ok6.Info.Status, StatusOK) << ok6.Info.Description;
    EXPECT_TRUE(std::regex_match(ok6.Info.Description,
                                 std::regex(R"(92 bytes from fd77:1::2: icmp_seq=3489 ttl=64 time(<1|=[0-9]+) ms)")))
        << ok6.Info.Description;

    struct Case {
      const char* host;
      const char* description;
    } cases[] = {
        {"10.77.9.5", "PING Failed: destination host unreachable, reported by 10.77.1.2"},
        {"10.77.8.5", "PING Failed: time to live exceeded in transit, reported by 10.77.2.2"},
        {"fd77:9::5", "PING Failed: no route to destination, reported by fd77:1::2"},
    };
    for (const auto& c : cases) {
      const PingResult r = RunPing(c.host, 5);
      EXPECT_EQ(r.Info.Status, StatusError) << c.host;
      EXPECT_EQ(r.Info.Description, c.description);
      EXPECT_LT(r.Elapsed, std::chrono::seconds(5)) << "an error answer ends the wait";
    }

    // While another item's pings are answered, the silent host's check must
    // not take one of those replies for its own.
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    // A second thread pings the router about every 10 ms with its own item, so replies keep
    // arriving while the silent check waits.
    std::thread other([&] {
      while (!done) {
        if (RunPing("10.77.1.2", 2).Info.Status == StatusOK) ++answered;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    // Far ignores echo requests, so this check can end only by its 2-second timeout: elapsed must
    // lie between 2000 and 2200 ms, and the message carries no reason.
    const PingResult silent = RunPing("10.77.2.2", 2);
    done = true;
    other.join();
    EXPECT_GT(answered.load(), 0);
    EXPECT_EQ(silent.Info.Status, StatusError);
    EXPECT_EQ(silent.Info.Description, "PING Failed");
    EXPECT_GE(silent.Elapsed, std::chrono::milliseconds(2000));
    EXPECT_LE(silent.Elapsed, std::chrono::milliseconds(2200));
  });
}

// Names the two instances PingSocket and RawSocket.
INSTANTIATE_TEST_SUITE_P(Sockets, PingLab, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "PingSocket" : "RawSocket"; });

}  // namespace
