// The CDDB request addresses (escaped, checked) and whole GETs against a local
// HTTP server: what the server receives, how answers are decoded, proxies with
// and without credentials, and the failures the dialog shows as text.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "freedb/cddb_query.h"
#include "freedb_fixture.h"
#include "local_http_server.h"
#include "platform/http_curl.h"
#include "support/text.h"

namespace tagwell::test {
namespace {

constexpr const char16_t* kHello = u"&hello=tagwell+localhost+tagwell+1.0.0&proto=6";

class CddbQueryTest : public FreedbFixture {
 protected:
  void SetUp() override {
    FreedbFixture::SetUp();
    ASSERT_TRUE(SetCddbServer("http://127.0.0.1:8880"));
  }
};

TEST_F(CddbQueryTest, ReadAddressNeedsCategoryHexIdAndTitle) {
  const std::u16string base = u"http://127.0.0.1:8880/~cddb/cddb.cgi?cmd=cddb+read+";
  struct Case {
    const char16_t* line;
    std::u16string address;
  };
  const Case cases[] = {
      {u"rock 7a0b2c03 Artist / Album", base + u"rock+7a0b2c03" + kHello},
      {u"Misc 7A0B2C03 x", base + u"Misc+7A0B2C03" + kHello},
      // Text from the server cannot add parameters or change the command.
      {u"rock&cmd=x+y 7a0b2c03 T", base + u"rock%26cmd%3Dx%2By+7a0b2c03" + kHello},
      {u"rock 7a0b2c0 Artist", u""},
      {u"rock 7a0b2c03", u""},
      {u"rock 7a0b2c0g Artist", u""},
      {u"rock  7a0b2c03 Artist", u""},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAddress(c.line), c.address) << ToUtf8(c.line);
}

TEST_F(CddbQueryTest, QueryAddressOfTheSelectedRows) {
  ListWithDurations({Seconds(180), Seconds(240), Seconds(300)}, 2, 4);
  std::u16string discId = u"stale";
  EXPECT_EQ(QueryAddress(&app_, discId),
            u"http://127.0.0.1:8880/~cddb/cddb.cgi?cmd=cddb+query+1502d003+3+150+13650+31650+720" +
                std::u16string(kHello));
  EXPECT_EQ(discId, u"1502d003");

  ListWithDurations({Seconds(180), Seconds(2)}, 2, 3);
  EXPECT_EQ(QueryAddress(&app_, discId), u"");
  EXPECT_EQ(discId, u"");
}

TEST(CddbServerTest, AHostOrTheAddressOfItsProgramIsAccepted) {
  struct Case {
    const char* url;
    const char* program;  // "" when refused
  };
  const Case cases[] = {
      {"http://gnudb.gnudb.org", "http://gnudb.gnudb.org/~cddb/cddb.cgi"},
      {"https://example.org:8443/", "https://example.org:8443/~cddb/cddb.cgi"},
      {"http://127.0.0.1:8880", "http://127.0.0.1:8880/~cddb/cddb.cgi"},
      {"http://[::1]:80", "http://[::1]:80/~cddb/cddb.cgi"},
      // The usual form of a server's address, and other program paths.
      {"http://freedb.example/~cddb/cddb.cgi", "http://freedb.example/~cddb/cddb.cgi"},
      {"HTTP://host:8080/cgi-bin/cddb.cgi", "http://host:8080/cgi-bin/cddb.cgi"},
      {"http://host/path", "http://host/path"},
      {"http://host/a%20b/cddb.cgi", "http://host/a%20b/cddb.cgi"},
      // Without a scheme: http.
      {"example.org", "http://example.org/~cddb/cddb.cgi"},
      {"127.0.0.1:8880", "http://127.0.0.1:8880/~cddb/cddb.cgi"},
      {"host/~cddb/cddb.cgi", "http://host/~cddb/cddb.cgi"},
      // Nothing that could add to or change the requests.
      {"ftp://example.org", ""},
      {"file:///etc/passwd", ""},
      {"http://", ""},
      {"http:///cddb.cgi", ""},
      {"http://user:pw@host", ""},
      {"http://host:0", ""},
      {"http://host:65536", ""},
      {"http://ho st", ""},
      {"http://host?x=1", ""},
      {"http://host/x?y", ""},
      {"http://host/cddb.cgi#top", ""},
      {"http://host/a b", ""},
      {"http://host/%2", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CddbProgramAddress(c.url), c.program) << c.url;
    EXPECT_EQ(IsUsableServerAddress(c.url), *c.program != '\0') << c.url;
  }
  EXPECT_FALSE(SetCddbServer("http://host/x?y"));
  ASSERT_TRUE(SetCddbServer("http://freedb.example/~cddb/cddb.cgi"));
  EXPECT_EQ(ReadAddress(u"rock 7a0b2c03 x"),
            u"http://freedb.example/~cddb/cddb.cgi?cmd=cddb+read+rock+7a0b2c03" + std::u16string(kHello));
}

// The real client against a server on this machine.
class CddbHttpTest : public FreedbFixture {
 protected:
  void SetUp() override {
    FreedbFixture::SetUp();
    SetHttpClient(nullptr);
  }
};

TEST_F(CddbHttpTest, QueryReachesTheServerAndTheAnswerComesBack) {
  LocalHttpServer server([](const std::string&) {
    return LocalHttpServer::Answer("211 Found inexact matches\r\nrock 1502d003 A / B\r\n.\r\n",
                                   "text/plain; charset=UTF-8");
  });
  ASSERT_TRUE(SetCddbServer(server.base()));
  ListWithDurations({Seconds(180), Seconds(240), Seconds(300)}, 2, 4);
  std::u16string discId;
  const FreedbAnswer answer = FreedbGet(context_, QueryAddress(&app_, discId), 0);
  EXPECT_TRUE(answer.arrived);
  EXPECT_EQ(answer.text, u"211 Found inexact matches\r\nrock 1502d003 A / B\r\n.\r\n");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")),
            "GET /~cddb/cddb.cgi?cmd=cddb+query+1502d003+3+150+13650+31650+720"
            "&hello=tagwell+localhost+tagwell+1.0.0&proto=6 HTTP/1.1");
}

// An answer cut short of the length its header announced, or one over the
// size cap, did not arrive: its text says what failed, never the part that came.
TEST_F(CddbHttpTest, CutAndOversizedAnswersDoNotArrive) {
  const std::string entry = "210 rock 1502d003 CD database entry follows\r\nDTITLE=A / B\r\n";
  struct Case {
    const char* label;
    std::string reply;
    const char16_t* reason;
  };
  const Case cases[] = {
      {"shorter than announced",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(entry.size() + 500) +
           "\r\nConnection: close\r\n\r\n" + entry,
       u"500 bytes remaining"},
      {"over the size cap", LocalHttpServer::Answer(entry + std::string((4 << 20) + 1, 'x')), u"larger than 4096 KiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LocalHttpServer server([&](const std::string&) { return c.reply; });
    const FreedbAnswer answer = FreedbGet(context_, FromUtf8(server.base() + "/~cddb/cddb.cgi?cmd=cddb+read"), 0);
    EXPECT_FALSE(answer.arrived);
    EXPECT_NE(answer.text.find(c.reason), std::u16string::npos) << ToUtf8(answer.text);
    EXPECT_EQ(answer.text.find(u"DTITLE"), std::u16string::npos);
  }
}

TEST_F(CddbHttpTest, AnswersAreDecodedByCharsetThenByTheChosenEncoding) {
  // "Привет" in Windows-1251, "Café" in UTF-8.
  const std::string cp1251 = "\xcf\xf0\xe8\xe2\xe5\xf2";
  const std::string utf8 = "Caf\xc3\xa9";
  struct Case {
    std::string body;
    std::string contentType;
    int32_t entry;
    std::u16string text;
  };
  const Case cases[] = {
      {utf8, "text/plain; charset=utf-8", 0, u"Caf\u00e9"},
      {utf8, "text/plain", 0, u"Caf\u00e9"},                        // valid UTF-8 without a charset
      {cp1251, "text/plain", 0, u"\u00cf\u00f0\u00e8\u00e2\u00e5\u00f2"},  // otherwise a character per byte
      {cp1251, "text/plain; charset=ISO-8859-1", kEntry1251, u"\u041f\u0440\u0438\u0432\u0435\u0442"},
      {cp1251, "text/plain; charset=windows-1251", 0, u"\u041f\u0440\u0438\u0432\u0435\u0442"},
      {"plain", "text/plain; charset=ISO-8859-1", kEntry1251, u"plain"},
  };
  for (const Case& c : cases) {
    LocalHttpServer server([&](const std::string&) { return LocalHttpServer::Answer(c.body, c.contentType); });
    const FreedbAnswer answer = FreedbGet(context_, FromUtf8(server.base() + "/~cddb/cddb.cgi?cmd=x"), c.entry);
    EXPECT_TRUE(answer.arrived) << c.contentType;
    EXPECT_EQ(answer.text, c.text) << c.contentType;
  }
}

TEST_F(CddbHttpTest, FailuresBecomeOneLineTexts) {
  LocalHttpServer missing([](const std::string&) {
    return LocalHttpServer::Answer("<html>gone</html>", "text/html", "404 Not Found");
  });
  FreedbAnswer answer = FreedbGet(context_, FromUtf8(missing.base() + "/~cddb/cddb.cgi"), 0);
  EXPECT_FALSE(answer.arrived);
  EXPECT_NE(answer.text.find(u"404"), std::u16string::npos);

  int closedPort = 0;
  {
    LocalHttpServer gone([](const std::string&) { return std::nullopt; });
    closedPort = gone.port();
  }
  answer = FreedbGet(context_, FromUtf8("http://127.0.0.1:" + std::to_string(closedPort) + "/~cddb/cddb.cgi"), 0);
  EXPECT_FALSE(answer.arrived);
  EXPECT_FALSE(answer.text.empty());
  EXPECT_EQ(answer.text.find(u"\r\n"), std::u16string::npos);

  answer = FreedbGet(context_, u"ftp://127.0.0.1/~cddb/cddb.cgi", 0);
  EXPECT_FALSE(answer.arrived);
  EXPECT_EQ(answer.text.rfind(u"Method \"Open HTTP connection\" failed while issuing \"ftp://127.0.0.1/~cddb/cddb.cgi\""
                              u" with the following error:\r\n", 0),
            0u);
}

// libcurl is loaded on the first request; when it cannot be (missing, or
// lacking a function), the query fails as one that could not be opened and
// says which library, and the client keeps answering so on later requests.
TEST_F(CddbHttpTest, AnHttpLibraryThatCannotBeLoadedFailsTheQueryClearly) {
  struct Case {
    std::string library;
    std::u16string says;
  };
  const std::vector<Case> cases = {
      {"libtagwell-no-such-curl.so.4", u"could not be loaded"},
      {"libz.so.1", u"lacks a function"},  // loads, but is not libcurl
  };
  LocalHttpServer server([](const std::string&) { return LocalHttpServer::Answer("200 misc 1 x\r\n"); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    CurlHttpClient unusable(c.library);
    SetHttpClient(&unusable);
    for (int attempt = 0; attempt < 2; ++attempt) {
      const FreedbAnswer answer = FreedbGet(context_, FromUtf8(server.base() + "/~cddb/cddb.cgi"), 0);
      EXPECT_FALSE(answer.arrived);
      EXPECT_EQ(answer.text.rfind(u"Method \"Open HTTP connection\" failed while issuing \"", 0), 0u) << ToUtf8(answer.text);
      EXPECT_NE(answer.text.find(u"The HTTP library " + FromUtf8(c.library) + u" "), std::u16string::npos);
      EXPECT_NE(answer.text.find(c.says), std::u16string::npos);
    }
  }
  EXPECT_TRUE(server.Requests().empty());
  // The real library still answers.
  SetHttpClient(nullptr);
  EXPECT_TRUE(FreedbGet(context_, FromUtf8(server.base() + "/~cddb/cddb.cgi"), 0).arrived);
}

TEST_F(CddbHttpTest, ProxyGetsTheRequestWithCredentialsOnlyWhenAUserIsSet) {
  LocalHttpServer proxy([](const std::string&) { return LocalHttpServer::Answer("200 misc 1 x\r\n"); });
  ASSERT_TRUE(SetCddbServer("http://cddb.invalid"));
  SettingsTable& settings = command_.settings;
  settings[WEB_ProxyUse] = true;
  settings[WEB_Proxy] = FromUtf8("127.0.0.1:" + std::to_string(proxy.port()));
  settings[WEB_ProxyUserName] = std::u16string();
  settings[WEB_ProxyUserPassword] = std::u16string(u"unused");
  EXPECT_TRUE(FreedbGet(context_, ReadAddress(u"misc 01234567 x"), 0).arrived);

  settings[WEB_ProxyUserName] = std::u16string(u"alice");
  settings[WEB_ProxyUserPassword] = std::u16string(u"s3cret:x");
  EXPECT_TRUE(FreedbGet(context_, ReadAddress(u"misc 01234567 x"), 0).arrived);

  const auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const std::string& r : requests) {
    EXPECT_EQ(r.rfind("GET http://cddb.invalid/~cddb/cddb.cgi?cmd=cddb+read+misc+01234567&hello=", 0), 0u) << r;
  }
  EXPECT_EQ(requests[0].find("Proxy-Authorization"), std::string::npos);
  // base64("alice:s3cret:x")
  EXPECT_NE(requests[1].find("Proxy-Authorization: Basic YWxpY2U6czNjcmV0Ong="), std::string::npos);
}

// Sets environment variables for one scope.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::initializer_list<std::pair<const char*, std::string>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      setenv(name, value.c_str(), 1);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// The proxy is the option and nothing else: the environment's proxy variables
// neither take a direct request elsewhere nor bypass the proxy of the options.
TEST_F(CddbHttpTest, TheEnvironmentsProxiesAreNotUsed) {
  LocalHttpServer server([](const std::string&) { return LocalHttpServer::Answer("200 misc 01234567 x\r\n"); });
  LocalHttpServer trap([](const std::string&) { return LocalHttpServer::Answer("500 the wrong way\r\n"); });
  int deadPort = 0;
  {
    LocalHttpServer gone([](const std::string&) { return std::nullopt; });
    deadPort = gone.port();
  }
  const std::string dead = "http://127.0.0.1:" + std::to_string(deadPort);
  ASSERT_TRUE(SetCddbServer(server.base()));
  for (const std::string& environmentProxy : {dead, trap.base()}) {
    SCOPED_TRACE(environmentProxy);
    const ScopedEnvironment env{{"http_proxy", environmentProxy},
                                {"HTTPS_PROXY", environmentProxy},
                                {"ALL_PROXY", environmentProxy},
                                {"no_proxy", ""}};
    command_.settings[WEB_ProxyUse] = false;
    const FreedbAnswer answer = FreedbGet(context_, ReadAddress(u"misc 01234567 x"), 0);
    EXPECT_TRUE(answer.arrived) << ToUtf8(answer.text);
    EXPECT_EQ(answer.text, u"200 misc 01234567 x\r\n");
  }
  EXPECT_EQ(server.Requests().size(), 2u);
  EXPECT_TRUE(trap.Requests().empty());

  // With the option on, no_proxy does not send the request around the proxy.
  const ScopedEnvironment env{{"no_proxy", "*"}, {"NO_PROXY", "*"}};
  SettingsTable& settings = command_.settings;
  settings[WEB_ProxyUse] = true;
  settings[WEB_Proxy] = FromUtf8("127.0.0.1:" + std::to_string(trap.port()));
  EXPECT_EQ(FreedbGet(context_, ReadAddress(u"misc 01234567 x"), 0).text, u"500 the wrong way\r\n");
  EXPECT_EQ(trap.Requests().size(), 1u);
  EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(CddbHttpTest, ProxyFailuresNeverShowTheCredentials) {
  SettingsTable& settings = command_.settings;
  settings[WEB_ProxyUse] = true;
  settings[WEB_Proxy] = std::u16string();
  FreedbAnswer answer = FreedbGet(context_, u"http://127.0.0.1:1/~cddb/cddb.cgi", 0);
  EXPECT_FALSE(answer.arrived);
  EXPECT_EQ(answer.text.rfind(u"Method \"Set proxy configuration\" failed with the following error:\r\n", 0), 0u);

  settings[WEB_Proxy] = std::u16string(u"127.0.0.1:1");
  settings[WEB_ProxyUserName] = std::u16string(u"alice");
  settings[WEB_ProxyUserPassword] = std::u16string(u"pa55word");
  answer = FreedbGet(context_, u"http://cddb.invalid/~cddb/cddb.cgi", 0);
  EXPECT_FALSE(answer.arrived);
  EXPECT_EQ(answer.text.find(u"pa55word"), std::u16string::npos);
  EXPECT_EQ(answer.text.find(u"alice"), std::u16string::npos);
}

TEST(CurlHttpClientTest, SilentServerTimesOutAndHugeAnswersAreCut) {
  LocalHttpServer silent([](const std::string&) { return std::nullopt; });
  CurlHttpClient client;
  HttpGetRequest request;
  request.url = silent.base() + "/";
  request.waitMs = 300;
  request.receiveTimeoutMs = 1000;
  HttpGetResult result = client.Get(request);
  EXPECT_EQ(result.failure, HttpFailure::kTimeout);

  LocalHttpServer huge([](const std::string&) { return LocalHttpServer::Answer(std::string(100000, 'x')); });
  request.url = huge.base() + "/";
  request.waitMs = 10000;
  request.maxBodyBytes = 4096;
  result = client.Get(request);
  EXPECT_EQ(result.failure, HttpFailure::kTooLarge);
  EXPECT_TRUE(result.body.empty());
  request.maxBodyBytes = 100000;
  result = client.Get(request);
  EXPECT_EQ(result.failure, HttpFailure::kNone);
  EXPECT_EQ(result.body.size(), 100000u);
}

TEST_F(CddbQueryTest, TimeoutGivesItsOwnText) {
  HttpGetResult timeout;
  timeout.failure = HttpFailure::kTimeout;
  timeout.description = "Operation timed out after 60000 milliseconds";
  http_.answers["cddb"] = timeout;
  const FreedbAnswer answer = FreedbGet(context_, ReadAddress(u"rock 7a0b2c03 x"), 0);
  EXPECT_FALSE(answer.arrived);
  EXPECT_EQ(answer.text, u"The FreeDB query failed because the timeout period expired.");
  ASSERT_EQ(http_.requests.size(), 1u);
  const HttpGetRequest& sent = http_.requests[0];
  for (int32_t ms : {sent.resolveTimeoutMs, sent.connectTimeoutMs, sent.sendTimeoutMs, sent.receiveTimeoutMs,
                     sent.waitMs}) {
    EXPECT_EQ(ms, 60000);
  }
  EXPECT_TRUE(sent.proxy.empty());
}

}  // namespace
}  // namespace tagwell::test
