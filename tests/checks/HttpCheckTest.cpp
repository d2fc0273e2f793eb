#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "CheckTypes.h"
#include "HttpTestKit.h"
#include "PeerProcess.h"
#include "TempDataFolder.h"
#include "UnitMonitorItems.h"
#include "UnithttpMonitorItem.h"
#include "UnithttpsMonitorItem.h"

namespace {

using namespace std::chrono_literals;

std::string Url(int port, const std::string& path = "/") {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

// An item as the item file gives it by default, aimed at address.
void LoadDefaults(ThttpMonitorItem& item, const std::string& address) {
  item.Name = "web";
  ItemStore().WriteString("web", "Host", address);
  item.LoadFromIni(ItemStore());
}

std::string FirstLine(const std::string& request) { return request.substr(0, request.find("\r\n")); }

class HttpCheck : public ::testing::Test {
 protected:
  TempDataFolder data_;
  RequestLog log_;
};

TEST_F(HttpCheck, RequestLineHeadersAndPostBodyAreExact) {
  ScriptedServer server([&](ScriptedConnection& c) {
    log_.Add(ReadRequest(c));
    c.Send(Answer("HTTP/1.1 200 OK", "fine"));
  });
  const struct {
    uint8_t method;
    std::string userAgent;
    bool auth;
    std::string firstLine;
  } cases[] = {
      {0, "", false, "HEAD /p?q=1 HTTP/1.1"},
      {1, "Server Tovrin", true, "GET /p?q=1 HTTP/1.1"},
      {2, "Agent/2", true, "POST /p?q=1 HTTP/1.0"},
  };
  for (const auto& c : cases) {
    ThttpMonitorItem item;
    item.Host = Url(server.Port(), "/p?q=1");
    item.http_Method = c.method;
    item.http_UserAgent = c.userAgent;
    item.http_AuthRequire = c.auth;
    item.http_AuthUser = "user";
    item.http_AuthPass = "p\xe4ss:word";
    item.http_PostData = "a=1 2\r\nb=x";
    RunCheck(item);
    EXPECT_EQ(item.Current.Status, StatusOK) << item.Current.Description;
    EXPECT_EQ(item.Current.Description, "HTTP/1.1 200 OK");
    const std::string request = log_.All().back();
    EXPECT_EQ(FirstLine(request), c.firstLine);
    EXPECT_EQ(request.find("User-Agent:") == std::string::npos, c.userAgent.empty()) << request;
    if (!c.userAgent.empty()) {
      EXPECT_TRUE(HasHeader(request, "User-Agent: " + c.userAgent)) << request;
    }
    // Basic credentials go with the first request, unasked.
    EXPECT_EQ(HasHeader(request, "Authorization: Basic dXNlcjpw5HNzOndvcmQ="), c.auth) << request;
    if (c.method == 2) {
      EXPECT_TRUE(HasHeader(request, "Content-Type: application/x-www-form-urlencoded")) << request;
      EXPECT_TRUE(HasHeader(request, "Content-Length: 11")) << request;
      EXPECT_EQ(request.substr(request.size() - 11), "a=1%202&b=x");
    }
  }
  EXPECT_EQ(server.Accepted(), 3);

  // A line break in the user agent would smuggle in a header of its own.
  ThttpMonitorItem injected;
  injected.Host = Url(server.Port());
  injected.http_UserAgent = "Agent\r\nX-Injected: 1";
  RunCheck(injected);
  EXPECT_EQ(injected.Current.Status, StatusError);
  EXPECT_EQ(server.Accepted(), 3);
}

TEST_F(HttpCheck, RedirectsChangeTheMethodOnlyAfter302And303) {
  std::atomic<int> code{302};
  ScriptedServer server([&](ScriptedConnection& c) {
    const std::string request = ReadRequest(c);
    log_.Add(request);
    if (FirstLine(request).find(" /start ") != std::string::npos)
      c.Send(Answer("HTTP/1.1 " + std::to_string(code.load()) + " Moved", "", "Location: /end\r\n"));
    else
      c.Send(Answer("HTTP/1.1 200 OK", "arrived"));
  });
  const struct {
    int code;
    uint8_t method;
    std::string second;
  } cases[] = {
      {302, 2, "GET /end HTTP/1.1"}, {303, 2, "GET /end HTTP/1.1"},  {307, 2, "POST /end HTTP/1.0"},
      {308, 2, "POST /end HTTP/1.0"}, {301, 0, "HEAD /end HTTP/1.1"}, {302, 0, "GET /end HTTP/1.1"},
      {300, 1, "GET /end HTTP/1.1"},
  };
  for (const auto& c : cases) {
    code = c.code;
    ThttpMonitorItem item;
    item.Host = Url(server.Port(), "/start");
    item.http_Method = c.method;
    item.http_HandleRedirects = true;
    item.http_PostData = "k=v";
    const size_t before = log_.All().size();
    RunCheck(item);
    EXPECT_EQ(item.Current.Status, StatusOK) << c.code << " " << item.Current.Description;
    EXPECT_EQ(item.Current.Description, "HTTP/1.1 200 OK");
    const auto requests = log_.All();
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_EQ(FirstLine(requests.back()), c.second) << c.code;
    const bool bodyRepeated = c.second.starts_with("POST");
    EXPECT_EQ(requests.back().ends_with("\r\n\r\nk=v"), bodyRepeated) << c.code;
  }
}

TEST_F(HttpCheck, FinalAnswerDecidesStatus) {
  std::atomic<int> answered{0};
  std::string answer;
  ScriptedServer server([&](ScriptedConnection& c) {
    ReadRequest(c);
    ++answered;
    c.Send(answer);
  });
  const struct {
    std::string answer;
    bool follow;
    uint8_t status;
    std::string description;
  } cases[] = {
      {Answer("HTTP/1.1 302 Found", "", "Location: /x\r\n"), false, StatusError, "HTTP/1.1 302 Found"},
      {Answer("HTTP/1.1 304 Not Modified"), true, StatusError, "HTTP/1.1 304 Not Modified"},
      {Answer("HTTP/1.1 404 Not Found", "gone"), true, StatusError, "HTTP/1.1 404 Not Found"},
      {Answer("HTTP/1.1 401 Unauthorized", "", "WWW-Authenticate: Basic realm=\"x\"\r\n"), true, StatusError,
       "HTTP/1.1 401 Unauthorized"},
      {Answer("HTTP/1.1 500 Internal Server Error"), true, StatusError, "HTTP/1.1 500 Internal Server Error"},
      {Answer("HTTP/1.0 204 No Content"), true, StatusOK, "HTTP/1.0 204 No Content"},
      {Answer("HTTP/1.1 299 Odd but fine  "), true, StatusOK, "HTTP/1.1 299 Odd but fine  "},
      {"HTTP/1.1 100 Continue\r\n\r\n" + Answer("HTTP/1.1 200 Right"), true, StatusOK, "HTTP/1.1 200 Right"},
  };
  for (const auto& c : cases) {
    answer = c.answer;
    ThttpMonitorItem item;
    item.Host = Url(server.Port());
    item.http_Method = 1;
    item.http_HandleRedirects = c.follow;
    item.http_AuthRequire = true;
    const int before = answered;
    RunCheck(item);
    EXPECT_EQ(item.Current.Status, c.status) << c.description;
    EXPECT_EQ(item.Current.Description, c.description);
    EXPECT_EQ(answered - before, 1) << "no retry of " << c.description;
  }
}

TEST_F(HttpCheck, EndlessRedirectsStopAtTheFifteenthRequestAsSuccess) {
  std::atomic<int> n{0};
  ScriptedServer server([&](ScriptedConnection& c) {
    ReadRequest(c);
    const int i = ++n;
    c.Send(Answer("HTTP/1.1 302 Again " + std::to_string(i), "loop " + std::to_string(i),
                  "Location: /r" + std::to_string(i) + "\r\n"));
  });
  ThttpMonitorItem item;
  item.Host = Url(server.Port());
  item.http_Method = 1;
  item.http_HandleRedirects = true;
  item.http_ShouldContain = true;
  item.http_Keyword = "loop 15";
  RunCheck(item);
  EXPECT_EQ(n, 15);
  EXPECT_EQ(item.Current.Status, StatusOK) << item.Current.Description;
  EXPECT_EQ(item.Current.Description, "HTTP/1.1 302 Again 15");
}

TEST_F(HttpCheck, CredentialsFollowRedirectsOnlyWithinTheOrigin) {
  ScriptedServer other([&](ScriptedConnection& c) {
    log_.Add(ReadRequest(c));
    c.Send(Answer("HTTP/1.1 200 OK"));
  });
  ScriptedServer first([&](ScriptedConnection& c) {
    const std::string request = ReadRequest(c);
    log_.Add(request);
    if (FirstLine(request).find(" / ") != std::string::npos)
      c.Send(Answer("HTTP/1.1 302 Found", "", "Location: /same\r\n"));
    else
      c.Send(Answer("HTTP/1.1 302 Found", "", "Location: " + Url(other.Port(), "/elsewhere") + "\r\n"));
  });
  ThttpMonitorItem item;
  item.Host = Url(first.Port());
  item.http_Method = 1;
  item.http_HandleRedirects = true;
  item.http_AuthRequire = true;
  item.http_AuthUser = "u";
  item.http_AuthPass = "secret";
  RunCheck(item);
  EXPECT_EQ(item.Current.Status, StatusOK) << item.Current.Description;
  const auto requests = log_.All();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[0].find("Authorization: Basic"), std::string::npos);
  EXPECT_NE(requests[1].find("Authorization: Basic"), std::string::npos);
  EXPECT_EQ(requests[2].find("Authorization"), std::string::npos) << requests[2];
}

TEST_F(HttpCheck, KeywordTestsLookAtTheBodyOrTheStatusLine) {
  // A chunked body whose keyword is split between chunks, with a byte that
  // is no valid UTF-8, to show the body is tested as received.
  ScriptedServer server([&](ScriptedConnection& c) {
    ReadRequest(c);
    c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
    c.Send("9\r\n<p>Welcom\r\n");
    std::this_thread::sleep_for(20ms);
    c.Send("9\r\ne caf\xe9 OK\r\n0\r\n\r\n");
  });
  const struct {
    uint8_t method;
    bool should;
    std::string keyword;
    bool shouldNot;
    std::string notKeyword;
    uint8_t status;
    std::string description;
  } cases[] = {
      {1, true, "Welcome caf\xe9", false, "", StatusOK, "HTTP/1.1 200 OK"},
      {1, true, "welcome", false, "", StatusError, "keyword not found"},
      {1, true, "", false, "", StatusError, "keyword not found"},
      {1, true, "9\r\n", false, "", StatusError, "keyword not found"},  // chunk framing is not body
      {1, false, "", true, "OK", StatusError, "\"Shoud Not Contain keyword\" found"},
      {1, false, "", true, "", StatusOK, "HTTP/1.1 200 OK"},
      {1, true, "missing", true, "Welcome", StatusError, "keyword not found"},
      {1, true, "Welcome", true, "absent", StatusOK, "HTTP/1.1 200 OK"},
      {2, true, "<p>", false, "", StatusOK, "HTTP/1.1 200 OK"},
      {0, true, "200", false, "", StatusOK, "HTTP/1.1 200 OK"},
      {0, true, "Welcome", false, "", StatusError, "keyword not found"},
      {0, false, "", true, "HTTP/1.1", StatusError, "\"Shoud Not Contain keyword\" found"},
  };
  for (const auto& c : cases) {
    ThttpMonitorItem item;
    item.Host = Url(server.Port());
    item.http_Method = c.method;
    item.http_ShouldContain = c.should;
    item.http_Keyword = c.keyword;
    item.http_ShouldNotContain = c.shouldNot;
    item.http_NotKeyword = c.notKeyword;
    RunCheck(item);
    EXPECT_EQ(item.Current.Status, c.status) << c.keyword << "/" << c.notKeyword << ": " << item.Current.Description;
    EXPECT_EQ(item.Current.Description, c.description) << c.keyword << "/" << c.notKeyword;
  }
}

TEST_F(HttpCheck, BadAnswersAreErrorsWithAReason) {
  std::atomic<int> mode{0};
  ScriptedServer server([&](ScriptedConnection& c) {
    ReadRequest(c);
    switch (mode.load()) {
      case 0:  // not HTTP at all
        c.Send("SSH-2.0-OpenSSH_9.2\r\nwhat is this\r\n\r\n");
        break;
      case 1:  // headers without end
        c.Send("HTTP/1.1 200 OK\r\n");
        for (int i = 0; i < 20000; ++i) c.Send("X-Filler-" + std::to_string(i) + ": " + std::string(40, 'f') + "\r\n");
        break;
      case 2:  // closes mid-body
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly a part");
        break;
      case 3:  // closes without a word
        break;
      case 4:  // chunked coding that breaks off
        c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabc");
        break;
    }
  });
  const char* what[] = {"garbage", "endless headers", "closed mid-body", "empty reply", "cut chunk"};
  for (int m = 0; m < 5; ++m) {
    mode = m;
    ThttpMonitorItem item;
    LoadDefaults(item, Url(server.Port()));
    item.http_Method = 1;
    item.http_ReadTimeout = 5;
    const auto start = std::chrono::steady_clock::now();
    RunCheck(item);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << what[m];
    EXPECT_EQ(item.Current.Status, StatusError) << what[m];
    EXPECT_TRUE(item.Current.Description.starts_with("GET " + Url(server.Port()) + " failed: "))
        << what[m] << ": " << item.Current.Description;
  }
}

TEST_F(HttpCheck, ReadTimeoutEndsStalledAndTricklingAnswers) {
  std::atomic<int> mode{0};
  std::atomic<bool> stop{false};
  ScriptedServer server([&](ScriptedConnection& c) {
    ReadRequest(c);
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
    if (mode == 1) {
      c.Send(head);
      head.clear();
    }
    // Silent (mode 2), or one byte per second of the headers (0) or of the body (1).
    for (size_t i = 0; !stop && i < 100; ++i) {
      if (mode != 2) c.Send(i < head.size() ? std::string(1, head[i]) : "x");
      for (int t = 0; t < 10 && !stop; ++t) std::this_thread::sleep_for(100ms);
    }
  });
  for (int m = 0; m < 3; ++m) {
    mode = m;
    ThttpMonitorItem item;
    LoadDefaults(item, Url(server.Port()));
    item.http_Method = 1;
    item.http_ReadTimeout = 4;
    const auto start = std::chrono::steady_clock::now();
    RunCheck(item);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(item.Current.Status, StatusError) << m;
    EXPECT_NE(item.Current.Description.find("read timed out"), std::string::npos) << item.Current.Description;
    EXPECT_GE(took, 4s) << m;
    EXPECT_LE(took, 4400ms) << m;
  }
  stop = true;
}

TEST_F(HttpCheck, SilentTlsPeerIsBoundedByEitherTimeout) {
  ScriptedServer silent([](ScriptedConnection& c) { c.ReadSome(5s); });
  const struct {
    int32_t connect, read;
  } cases[] = {{3, 0}, {0, 3}};
  for (const auto& c : cases) {
    ThttpsMonitorItem item;
    item.Host = "https://127.0.0.1:" + std::to_string(silent.Port()) + "/";
    item.http_ConnectTimeout = c.connect;
    item.http_ReadTimeout = c.read;
    const auto start = std::chrono::steady_clock::now();
    RunCheck(item);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(item.Current.Status, StatusError) << item.Current.Description;
    EXPECT_GE(took, 3s);
    EXPECT_LE(took, 3300ms) << item.Current.Description;
  }
}

TEST_F(HttpCheck, AddressesNeedAnHttpSchemeAndHttpsNeedsTheHttpsItem) {
  ScriptedServer server([&](ScriptedConnection& c) {
    ReadRequest(c);
    c.Send(Answer("HTTP/1.1 200 OK"));
  });
  const int closed = FreeTcpPort();
  const struct {
    bool https;
    std::string address;
    bool ok;
    std::string says;
  } cases[] = {
      {false, "127.0.0.1:" + std::to_string(server.Port()) + "/", false, "not an http:// or https:// address"},
      {false, "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/", false, "not an http:// or https:// address"},
      {false, "https://127.0.0.1:" + std::to_string(server.Port()) + "/", false, "HTTPS item"},
      {true, "HTTP://127.0.0.1:" + std::to_string(server.Port()) + "/", true, "HTTP/1.1 200 OK"},
      {false, Url(closed), false, "127.0.0.1"},
      {false, "http://user:hidden@127.0.0.1:" + std::to_string(closed) + "/", false, "failed"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<ThttpMonitorItem> item(c.https ? new ThttpsMonitorItem : new ThttpMonitorItem);
    item->Host = c.address;
    RunCheck(*item);
    EXPECT_EQ(item->Current.Status, c.ok ? StatusOK : StatusError) << c.address << ": " << item->Current.Description;
    EXPECT_NE(item->Current.Description.find(c.says), std::string::npos) << item->Current.Description;
    EXPECT_EQ(item->Current.Description.find("hidden"), std::string::npos) << "no password in messages";
  }
}

TEST_F(HttpCheck, NewItemIsAPlainHeadWithoutRedirectsOrUserAgent) {
  ScriptedServer server([&](ScriptedConnection& c) {
    log_.Add(ReadRequest(c));
    c.Send(Answer("HTTP/1.1 301 Moved Permanently", "", "Location: /elsewhere\r\n"));
  });
  ThttpMonitorItem item;
  EXPECT_EQ(item.ServiceType, 0);
  item.Host = Url(server.Port());
  RunCheck(item);
  EXPECT_EQ(item.Current.Status, StatusError);
  EXPECT_EQ(item.Current.Description, "HTTP/1.1 301 Moved Permanently");
  const auto requests = log_.All();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(FirstLine(requests[0]), "HEAD / HTTP/1.1");
  EXPECT_EQ(requests[0].find("User-Agent"), std::string::npos);
}

TEST_F(HttpCheck, SettingsRoundTripThroughTheItemFileWithProtectedPassword) {
  ThttpMonitorItem defaults;
  defaults.Name = "empty";
  defaults.LoadFromIni(ItemStore());
  EXPECT_EQ(defaults.http_Method, 0);
  EXPECT_TRUE(defaults.http_HandleRedirects);
  EXPECT_EQ(defaults.http_UserAgent, "Server Tovrin");
  EXPECT_EQ(defaults.http_ConnectTimeout, 10);
  EXPECT_EQ(defaults.http_ReadTimeout, 10);
  EXPECT_FALSE(defaults.http_AuthRequire || defaults.http_ShouldContain || defaults.http_ShouldNotContain);

  ThttpsMonitorItem item;
  item.Name = "shop";
  item.Host = "https://127.0.0.1/";
  item.http_Method = 2;
  item.http_AuthRequire = true;
  item.http_AuthUser = "alice";
  item.http_AuthPass = "s3cret-pass";
  item.http_Keyword = "Welcome";
  item.http_PostData = "a=1\r\nb=2";
  item.SaveToIni(ItemStore());
  const std::string file = ReadFileText(ItemStore().FileName());
  EXPECT_EQ(file.find("s3cret-pass"), std::string::npos);
  EXPECT_NE(file.find("ServiceType=1"), std::string::npos);

  OpenStores();
  RegisterCheckTypes();
  TMonitorItems items;
  auto* loaded = dynamic_cast<ThttpsMonitorItem*>(CreateItemFromSection(items, "shop"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->ServiceType, 1);
  EXPECT_EQ(loaded->http_Method, 2);
  EXPECT_EQ(loaded->http_AuthUser, "alice");
  EXPECT_EQ(loaded->http_AuthPass, "s3cret-pass");
  EXPECT_EQ(loaded->http_Keyword, "Welcome");
  EXPECT_EQ(loaded->http_PostData, "a=1\r\nb=2");
  std::unique_ptr<TbaseMonitorItem> plain(CreateItemOfType(0));
  EXPECT_NE(dynamic_cast<ThttpMonitorItem*>(plain.get()), nullptr);
  EXPECT_EQ(dynamic_cast<ThttpsMonitorItem*>(plain.get()), nullptr);
}

TEST_F(HttpCheck, MethodAboveTwoIsCheckedAsHeadAndSavedAsZero) {
  ScriptedServer server([&](ScriptedConnection& c) {
    log_.Add(ReadRequest(c));
    c.Send(Answer("HTTP/1.1 200 OK"));
  });
  ItemStore().WriteInteger("odd", "http_Method", 7);
  ItemStore().WriteString("odd", "Host", Url(server.Port()));
  ThttpMonitorItem item;
  item.Name = "odd";
  item.LoadFromIni(ItemStore());
  EXPECT_EQ(item.http_Method, 7);
  RunCheck(item);
  EXPECT_EQ(item.Current.Status, StatusOK);
  EXPECT_EQ(FirstLine(log_.All().at(0)), "HEAD / HTTP/1.1");
  item.SaveToIni(ItemStore());
  EXPECT_EQ(ItemStore().ReadInteger("odd", "http_Method", -1), 0);
}

}  // namespace
