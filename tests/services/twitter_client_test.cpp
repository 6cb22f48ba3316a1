// The client against a local HTTPS server: what arrives, how it is signed, and how transport
// failures end.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "tls_test_server.h"
#include "twitter_client.h"

namespace {

using servicestest::KeyAndCert;
using servicestest::Reply;
using servicestest::Request;
using servicestest::TempDir;
using servicestest::TestCa;
using servicestest::TlsTestServer;

// The application initialises libcurl once before any thread; so does this program.
class CurlEnvironment : public ::testing::Environment {
 public:
  // Runs once before any test, so every client in this program is made after global
  // initialisation.
  void SetUp() override { ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK); }
  void TearDown() override { curl_global_cleanup(); }
};
// gtest takes ownership of the environment, and initialising this static makes the registration
// happen at program start.
const auto* const kCurlEnvironment = ::testing::AddGlobalTestEnvironment(new CurlEnvironment);

// The default handler's body, which every successful operation compares its response against.
const char kOkBody[] = "{\"ok\":true}";

class ClientTest : public ::testing::Test {
 protected:
  ClientTest() : ca_("corvane test CA"), identity_(ca_.issue("IP:127.0.0.1")) {
    caFile_ = ca_.writePem(dir_.path(), "ca.pem");
  }

  // Each test starts its own server with its own handler, and configure then points client_ at it.
  void startServer(TlsTestServer::Handler handler = [](const Request&) { return Reply{200, kOkBody}; }) {
    server_ = std::make_unique<TlsTestServer>(identity_, std::move(handler));
    configure(client_);
  }

  // The CA file makes the test CA trusted, and the secrets "cs" and "ts" are the ones the tests
  // later pass to signatureMatches.
  void configure(TwitterClient& c) {
    ASSERT_TRUE(c.setApiHost(server_->hostPort()));
    c.setCaFile(caFile_);
    c.setConnectTimeoutMs(3000);
    c.setTimeoutMs(8000);
    c.getOAuthSigner().setConsumerKey("ck");
    c.getOAuthSigner().setConsumerSecret("cs");
    c.getOAuthSigner().setTokenKey("tk");
    c.getOAuthSigner().setTokenSecret("ts");
  }

  // The scheme, host and port the signature base string begins with.
  std::string baseUri() const { return "https://" + server_->hostPort(); }

  // Destruction runs in reverse order: client_ first, then server_ with its thread joined, and the
  // folder holding ca.pem last.
  TempDir dir_;
  TestCa ca_;
  KeyAndCert identity_;
  std::string caFile_;
  std::unique_ptr<TlsTestServer> server_;
  TwitterClient client_;
};

// The exact shape of the header the client sends with an access token: the eight items in order,
// quoted, separated by single commas.
void expectAuthorizationShape(const std::string& header) {
  // True only when v is non-empty and every character belongs to set.
  auto only = [](const std::string& v, const char* set) {
    return !v.empty() && v.find_first_not_of(set) == std::string::npos;
  };
  // A failed ASSERT in this void helper leaves the helper only; the calling test carries on.
  ASSERT_EQ(header.rfind("OAuth ", 0), 0u) << header;
  std::vector<std::pair<std::string, std::string>> items;
  size_t pos = 6;
  while (pos < header.size()) {
    // Each item must be name="value", followed by the end or by exactly one comma. A space after a
    // comma ends up in the next name and fails the name check.
    const size_t eq = header.find("=\"", pos);
    const size_t close = eq == std::string::npos ? eq : header.find('"', eq + 2);
    ASSERT_NE(close, std::string::npos) << header;
    items.emplace_back(header.substr(pos, eq - pos), header.substr(eq + 2, close - eq - 2));
    pos = close + 1;
    if (pos < header.size()) {
      ASSERT_EQ(header[pos], ',') << header;
      ++pos;
    }
  }
  // Seven items are required, and their names must appear in the sorted order listed below.
  ASSERT_EQ(items.size(), 7u) << header;
  const char* names[] = {"oauth_consumer_key", "oauth_nonce",     "oauth_signature", "oauth_signature_method",
                         "oauth_timestamp",    "oauth_token",     "oauth_version"};
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].first, names[i]) << header;
  EXPECT_EQ(items[0].second, "ck");
  const std::string& nonce = items[1].second;
  const std::string& timestamp = items[4].second;
  EXPECT_TRUE(only(timestamp, "0123456789")) << header;
  // The nonce must be the timestamp followed by lower-case hex: timestamp "123" allows "123ab" but
  // not "123" or "123XY".
  EXPECT_EQ(nonce.rfind(timestamp, 0), 0u) << "nonce starts with the timestamp: " << header;
  EXPECT_TRUE(nonce.size() > timestamp.size() && only(nonce.substr(timestamp.size()), "0123456789abcdef")) << header;
  // Only letters, digits and '%' are allowed, so Base64's '+', '/' and '=' must arrive
  // percent-encoded.
  EXPECT_TRUE(only(items[2].second, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789%")) << header;
  EXPECT_EQ(items[3].second, "HMAC-SHA1");
  EXPECT_EQ(items[5].second, "tk");
  EXPECT_EQ(items[6].second, "1.0");
}

// One client call together with the method, target including query, and body the server must
// receive for it.
struct Operation {
  const char* label;
  std::function<bool(TwitterClient&)> run;
  const char* method;
  std::string target;
  std::string body;
};

std::vector<std::string> manyNames(int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("u" + std::to_string(i));
  return names;
}

// Joins the names from manyNames with an encoded comma: n = 3 gives u0%2Cu1%2Cu2.
std::string encodedNameList(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? "%2C" : "") + ("u" + std::to_string(i));
  return s;
}

TEST_F(ClientTest, OperationsSendExactlyWhatWasSigned) {
  startServer();
  using C = TwitterClient;
  // The expected targets pin the encoding. Spaces become %20 rather than '+', '&' and '=' inside
  // values are encoded, and UTF-8 bytes appear as upper-case %XX. Lookup of 150 names sends only
  // the first 100, and a timeline count of 500 is sent as 200.
  const Operation ops[] = {
      {"search", [](C& c) { return c.tweetsSearch("corvane & co", "15"); }, "GET",
       "/1.1/search/tweets.json?q=corvane%20%26%20co&count=15", ""},
      {"update", [](C& c) { return c.statusUpdate("Hi & bye \xc3\xa9", ""); }, "POST", "/1.1/statuses/update.json",
       "status=Hi%20%26%20bye%20%C3%A9"},
      {"update reply", [](C& c) { return c.statusUpdate("score", "12345"); }, "POST", "/1.1/statuses/update.json",
       "status=score&in_reply_to_status_id=12345"},
      {"show", [](C& c) { return c.statusShow("210462857140252672"); }, "GET",
       "/1.1/statuses/show/210462857140252672.json", ""},
      {"destroy", [](C& c) { return c.statusDestroy("42"); }, "DELETE", "/1.1/statuses/destroy/42.json", ""},
      {"retweet", [](C& c) { return c.statusRetweet("42"); }, "POST", "/1.1/statuses/retweet/42.json",
       "text=dummy"},
      {"home", [](C& c) { return c.timelineHomeGet(""); }, "GET", "/1.1/statuses/home_timeline.json", ""},
      {"home since", [](C& c) { return c.timelineHomeGet("99"); }, "GET",
       "/1.1/statuses/home_timeline.json?since_id=99", ""},
      {"public", [](C& c) { return c.timelinePublicGet(); }, "GET", "/1.1/statuses/public_timeline.json", ""},
      {"featured", [](C& c) { return c.featuredGet(); }, "GET", "/1.1/statuses/featured.json", ""},
      {"friends timeline", [](C& c) { return c.timelineFriendsGet(); }, "GET", "/1.1/statuses/friends_timeline.json",
       ""},
      {"mentions", [](C& c) { return c.mentionsGet("7&x=1"); }, "GET", "/1.1/statuses/mentions.json?since_id=7%26x%3D1",
       ""},
      {"user timeline plain", [](C& c) { return c.timelineUserGet(false, false, 0, "", false); }, "GET",
       "/1.1/statuses/user_timeline.json?", ""},
      {"user timeline all", [](C& c) { return c.timelineUserGet(true, true, 500, "pilot_1", false); }, "GET",
       "/1.1/statuses/user_timeline.json?screen_name=pilot_1&count=200&include_rts=true&trim_user=true", ""},
      {"user timeline count", [](C& c) { return c.timelineUserGet(false, false, 20, "", false); }, "GET",
       "/1.1/statuses/user_timeline.json?&count=20", ""},
      {"lookup names", [](C& c) { return c.usersLookup(manyNames(150), false); }, "POST", "/1.1/users/lookup.json",
       "screen_name=" + encodedNameList(100)},
      {"lookup ids", [](C& c) { return c.usersLookup({"1", "2"}, true); }, "POST", "/1.1/users/lookup.json",
       "user_id=1%2C2"},
      {"user show", [](C& c) { return c.userShow("12", true); }, "GET", "/1.1/users/show.json?user_id=12", ""},
      {"friends", [](C& c) { return c.friendsGet("", false); }, "GET", "/1.1/statuses/friends.json", ""},
      {"followers", [](C& c) { return c.followersGet("a b", false); }, "GET",
       "/1.1/statuses/followers.json?screen_name=a%20b", ""},
      {"dms", [](C& c) { return c.directMessagesGet(""); }, "GET", "/1.1/direct_messages.json", ""},
      {"dm send", [](C& c) { return c.directMessageSend("pilot_1", "gg!", false); }, "POST",
       "/1.1/direct_messages/new.json?screen_name=pilot_1", "text=gg%21"},
      {"dms sent", [](C& c) { return c.directMessagesSentGet(); }, "GET", "/1.1/direct_messages/sent.json", ""},
      {"dm destroy", [](C& c) { return c.directMessageDestroy("5"); }, "DELETE", "/1.1/direct_messages/destroy/5.json",
       ""},
      {"follow", [](C& c) { return c.friendshipCreate("77", true); }, "POST", "/1.1/friendships/create.json?user_id=77",
       "text=dummy"},
      {"unfollow", [](C& c) { return c.friendshipDestroy("pilot_1", false); }, "DELETE",
       "/1.1/friendships/destroy.json?screen_name=pilot_1", ""},
      {"friendship", [](C& c) { return c.friendshipShow("pilot_1", false); }, "GET",
       "/1.1/friendships/show.json?target_screen_name=pilot_1", ""},
      {"friend ids", [](C& c) { return c.friendsIdsGet("-1", "pilot_1", false); }, "GET",
       "/1.1/friends/ids.json?screen_name=pilot_1&cursor=-1", ""},
      {"follower ids", [](C& c) { return c.followersIdsGet("123", "", false); }, "GET",
       "/1.1/followers/ids.json?cursor=123", ""},
      {"rate", [](C& c) { return c.rateLimitGet(); }, "GET", "/1.1/account/rate_limit_status.json", ""},
      {"verify", [](C& c) { return c.credentialsVerify(); }, "GET", "/1.1/account/verify_credentials.json", ""},
      {"favorites", [](C& c) { return c.favoritesGet(); }, "GET", "/1.1/favorites.json", ""},
      {"fav", [](C& c) { return c.favoriteCreate("8"); }, "POST", "/1.1/favorites/create/8.json", "text=dummy"},
      {"unfav", [](C& c) { return c.favoriteDestroy("8"); }, "DELETE", "/1.1/favorites/destroy/8.json", ""},
      {"block", [](C& c) { return c.blockCreate("spam_bot"); }, "POST", "/1.1/blocks/create/spam_bot.json",
       "text=dummy"},
      {"unblock", [](C& c) { return c.blockDestroy("spam_bot"); }, "DELETE", "/1.1/blocks/destroy/spam_bot.json", ""},
      {"blocks plain", [](C& c) { return c.blocksListGet("", false, false); }, "GET", "/1.1/blocks/list.json", ""},
      {"blocks all", [](C& c) { return c.blocksListGet("c 1", true, true); }, "GET",
       "/1.1/blocks/list.json?include_entities=true&skip_status=true&cursor=c%201", ""},
      {"block ids", [](C& c) { return c.blocksIdsGet("5", true); }, "GET",
       "/1.1/blocks/ids.json?stringify_ids=true&cursor=5", ""},
      {"searches", [](C& c) { return c.savedSearchesGet(); }, "GET", "/1.1/saved_searches.json", ""},
      {"search show", [](C& c) { return c.savedSearchShow("3"); }, "GET", "/1.1/saved_searches/show/3.json", ""},
      {"search create", [](C& c) { return c.savedSearchCreate("a+b"); }, "POST", "/1.1/saved_searches/create.json",
       "query=a%2Bb"},
      {"search destroy", [](C& c) { return c.savedSearchDestroy("3"); }, "DELETE",
       "/1.1/saved_searches/destroy/3.json", ""},
      {"trends", [](C& c) { return c.trendsGet(); }, "GET", "/1.1/trends.json", ""},
      {"trends daily", [](C& c) { return c.trendsDailyGet(); }, "GET", "/1.1/trends/daily.json", ""},
      {"trends weekly", [](C& c) { return c.trendsWeeklyGet(); }, "GET", "/1.1/trends/weekly.json", ""},
      {"trends current", [](C& c) { return c.trendsCurrentGet(); }, "GET", "/1.1/trends/current.json", ""},
      {"trends available", [](C& c) { return c.trendsAvailableGet(); }, "GET", "/1.1/trends/available.json", ""},
  };
  // seen counts requests already checked, so each operation must add exactly one request.
  size_t seen = 0;
  for (const Operation& op : ops) {
    SCOPED_TRACE(op.label);
    ASSERT_TRUE(op.run(client_));
    std::string response;
    client_.getLastWebResponse(response);
    EXPECT_EQ(response, kOkBody);
    EXPECT_EQ(client_.getLastHttpStatus(), 200);
    const std::vector<Request> got = server_->requests();
    ASSERT_EQ(got.size(), seen + 1);
    const Request& r = got[seen++];
    EXPECT_EQ(r.method, op.method);
    EXPECT_EQ(r.target, op.target);
    EXPECT_EQ(r.body, op.body);
    // Non-GET requests must carry the form content type, which is also what makes signatureMatches
    // fold the body into the base string.
    if (r.method != "GET") {
      EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
    }
    expectAuthorizationShape(r.header("Authorization"));
    std::string why;
    // Recomputes the signature independently from what actually arrived, using the same secrets
    // configure set.
    EXPECT_TRUE(servicestest::signatureMatches(r, baseUri(), "cs", "ts", &why)) << why;
  }
}

TEST_F(ClientTest, RefusedOperationsSendNothing) {
  startServer();
  using C = TwitterClient;
  // Each of these must be turned down by the client itself: empty input, ids that are not plain
  // digits, and names with '/' or spaces.
  const std::pair<const char*, std::function<bool(C&)>> refused[] = {
      {"empty status", [](C& c) { return c.statusUpdate("", "1"); }},
      {"empty id", [](C& c) { return c.statusShow(""); }},
      {"id with letters", [](C& c) { return c.statusShow("12a"); }},
      {"id with a path", [](C& c) { return c.statusShow("../../oauth/x"); }},
      {"id with a query", [](C& c) { return c.statusDestroy("1?x=2"); }},
      {"negative id", [](C& c) { return c.statusRetweet("-1"); }},
      {"no users", [](C& c) { return c.usersLookup({}, false); }},
      {"no user", [](C& c) { return c.userShow("", false); }},
      {"dm without user", [](C& c) { return c.directMessageSend("", "hi", false); }},
      {"dm without text", [](C& c) { return c.directMessageSend("pilot", "", false); }},
      {"dm id", [](C& c) { return c.directMessageDestroy("x"); }},
      {"follow nobody", [](C& c) { return c.friendshipCreate("", true); }},
      {"unfollow nobody", [](C& c) { return c.friendshipDestroy("", false); }},
      {"fav empty", [](C& c) { return c.favoriteCreate(""); }},
      {"unfav fragment", [](C& c) { return c.favoriteDestroy("1#x"); }},
      {"block slash", [](C& c) { return c.blockCreate("a/b"); }},
      {"block space", [](C& c) { return c.blockCreate("a b"); }},
      {"unblock empty", [](C& c) { return c.blockDestroy(""); }},
      {"search show", [](C& c) { return c.savedSearchShow("3%2F"); }},
      {"search destroy", [](C& c) { return c.savedSearchDestroy(""); }},
  };
  // Only the result is checked here, and the assertions at the end show that no request and no
  // handshake took place.
  for (const auto& [label, run] : refused) EXPECT_FALSE(run(client_)) << label;
  // A client without a host refuses everything.
  TwitterClient unset;
  EXPECT_FALSE(unset.statusUpdate("hello", ""));
  EXPECT_FALSE(unset.timelineUserGet(false, false, 0, "", false));
  std::string authUrl = "stale";
  // requestToken is expected to clear its output even when it refuses.
  EXPECT_FALSE(unset.requestToken(authUrl));
  EXPECT_EQ(authUrl, "");
  EXPECT_TRUE(server_->requests().empty());
  // A handshake count of zero shows that the refusals happen before any connection is opened, not
  // after the TLS exchange.
  EXPECT_EQ(server_->handshakes(), 0);
}

TEST_F(ClientTest, ErrorStatusAnswersFalseWithBodyAndStatusReadable) {
  const std::string body = "{\"errors\":[{\"code\":32,\"message\":\"Could not authenticate you.\"}]}";
  startServer([&](const Request&) { return Reply{401, body}; });
  EXPECT_FALSE(client_.credentialsVerify());
  EXPECT_EQ(client_.getLastHttpStatus(), 401);
  std::string response;
  client_.getLastWebResponse(response);
  EXPECT_EQ(response, body);
  // A refused token request leaves the token as it was.
  std::string authUrl;
  // The same 401 handler also answers the token request, so this checks the failure path of
  // requestToken.
  EXPECT_FALSE(client_.requestToken(authUrl));
  EXPECT_EQ(client_.getOAuthSigner().getTokenKey(), "tk");
  EXPECT_EQ(client_.getOAuthSigner().getTokenSecret(), "ts");
  EXPECT_EQ(authUrl, "");
}

TEST_F(ClientTest, ACertificateFromAnotherCaOrForAnotherNameFails) {
  startServer();
  // A second CA that the stranger client trusts in place of the real one, so the server's chain
  // cannot verify.
  TestCa otherCa("another CA");
  const std::string otherFile = otherCa.writePem(dir_.path(), "other.pem");
  TwitterClient stranger;
  configure(stranger);
  stranger.setCaFile(otherFile);
  EXPECT_FALSE(stranger.credentialsVerify());
  std::string error;
  stranger.getLastCurlError(error);
  EXPECT_FALSE(error.empty());
  // A status of 0 shows that no HTTP answer was received at all.
  EXPECT_EQ(stranger.getLastHttpStatus(), 0);

  // Right CA, wrong name.
  KeyAndCert misnamed = ca_.issue("DNS:elsewhere.test");
  TlsTestServer wrongName(misnamed, [](const Request&) { return Reply{200, kOkBody}; });
  TwitterClient named;
  configure(named);
  // configure pointed named at server_, and this call re-points it at the misnamed server.
  ASSERT_TRUE(named.setApiHost(wrongName.hostPort()));
  EXPECT_FALSE(named.credentialsVerify());
  named.getLastCurlError(error);
  EXPECT_FALSE(error.empty());

  // Both failures end in the handshake, so neither server records a request.
  EXPECT_TRUE(server_->requests().empty());
  EXPECT_TRUE(wrongName.requests().empty());
  // The same client trusts the right CA again once told to.
  stranger.setCaFile(caFile_);
  // Trust can be switched on an existing client, and the right CA file makes the same call
  // succeed.
  EXPECT_TRUE(stranger.credentialsVerify());
}

TEST_F(ClientTest, TheDefaultTrustStoreRefusesASelfSignedCertificate) {
  // This client gets no CA file, so it relies on its default trust store.
  const KeyAndCert own = servicestest::selfSigned("IP:127.0.0.1");
  TlsTestServer server(own, [](const Request&) { return Reply{200, kOkBody}; });
  TwitterClient client;
  ASSERT_TRUE(client.setApiHost(server.hostPort()));
  client.setConnectTimeoutMs(3000);
  client.setTimeoutMs(8000);
  EXPECT_FALSE(client.credentialsVerify());
  std::string error;
  client.getLastCurlError(error);
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(server.requests().empty());
  // Trusted explicitly, the same certificate is accepted: the name and the rest of it are sound.
  client.setCaFile(servicestest::writeCertificatePem(own, dir_.path(), "own.pem"));
  // Trusting the self-signed certificate directly passes, which shows the first failure came from
  // the trust store alone.
  EXPECT_TRUE(client.credentialsVerify());
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ClientTest, AnOptionLibcurlRefusesMakesNoRequest) {
  startServer();
  const struct {
    const char* name;
    CURLoption option;
  } kOptions[] = {
      {"protocols", CURLOPT_PROTOCOLS_STR},       {"redirect protocols", CURLOPT_REDIR_PROTOCOLS_STR},
      {"follow location", CURLOPT_FOLLOWLOCATION}, {"redirect limit", CURLOPT_MAXREDIRS},
      {"verify peer", CURLOPT_SSL_VERIFYPEER},    {"verify host", CURLOPT_SSL_VERIFYHOST},
  };
  for (const auto& o : kOptions) {
    SCOPED_TRACE(o.name);
    // The hook is set only around the constructor and reset to 0 at once, so only this client is
    // made with the option refused.
    TwitterClient::failTransferOptionForTesting(int(o.option));
    TwitterClient client;
    TwitterClient::failTransferOptionForTesting(0);
    // A client built this way must report not ready and refuse even a fully configured request.
    EXPECT_FALSE(client.isReady());
    configure(client);
    EXPECT_FALSE(client.credentialsVerify());
  }
  EXPECT_TRUE(server_->requests().empty());
  // client_ was built without the hook, so it still works after the loop.
  EXPECT_TRUE(client_.credentialsVerify()) << "a client made with every option set works";
}

// A plain TCP listener that must never see a connection.
struct PlainListener {
  int fd = -1;
  uint16_t port = 0;
  // Binds a free loopback port and listens but never accepts, so any connection attempt stays
  // queued where contacted() can see it.
  PlainListener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~PlainListener() { ::close(fd); }
  // A zero-timeout poll reports readable as soon as a connection waits in the backlog.
  bool contacted() const {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
};

TEST_F(ClientTest, OnlyPlainHostsAreAcceptedAndOnlyHttpsIsRequested) {
  PlainListener plain;
  const std::string plainHost = "127.0.0.1:" + std::to_string(plain.port);
  startServer([&](const Request& r) {
    // Answers this path with a redirect to plain http on the listener, which the client must not
    // follow.
    if (r.path() == "/1.1/redirect.json") return Reply{302, "", Reply::kNormal, {"Location: http://" + plainHost + "/"}};
    return Reply{200, kOkBody};
  });
  const std::string good = server_->hostPort();
  // Each bad host breaks one rule. The cases are a scheme, a path, user info, a query or fragment,
  // an empty or missing value, a missing port, port 0, a port above 65535 or a non-numeric port.
  // The rest are a space, a leading '-' or '.', two colons, or an embedded CRLF.
  const std::string bad[] = {
      "https://" + good, "http://" + good, good + "/path", "user:pw@" + good, "user@" + good, good + "?q=1",
      good + "#f",       "",                "127.0.0.1:",   "127.0.0.1:0",    "127.0.0.1:65536", "127.0.0.1:8x",
      "a b",             "-host",           ".host",        "host:1:2",       "host\r\nX: y",
  };
  for (const std::string& host : bad) {
    EXPECT_FALSE(client_.setApiHost(host)) << host;
    // A refused value leaves the previous host in place.
    EXPECT_EQ(client_.getApiHost(), good) << host;
  }
  EXPECT_TRUE(client_.setApiHost("localhost"));
  EXPECT_TRUE(client_.setApiHost("api.example-host.test:443"));
  // Bare names and names with a port are accepted, and this call restores the test server.
  ASSERT_TRUE(client_.setApiHost(good));

  // Schemes other than https are refused even through the direct perform calls.
  EXPECT_FALSE(client_.performGet("http://" + plainHost + "/1.1/x.json"));
  EXPECT_FALSE(client_.performGet("ftp://" + plainHost + "/x"));
  EXPECT_FALSE(client_.performPost("http://" + plainHost + "/1.1/x.json", "a=1"));
  // The 302 itself is received, which is why its status is visible, but it is not followed.
  EXPECT_FALSE(client_.performGet(baseUri() + "/1.1/redirect.json"));
  EXPECT_EQ(client_.getLastHttpStatus(), 302);
  EXPECT_FALSE(plain.contacted());
  // Exactly one request, the redirect, reached the server, and the plain listener saw no
  // connection.
  ASSERT_EQ(server_->requests().size(), 1u);
}

// A proxy that asks for Basic credentials, records every request head and then turns the tunnel down.
class RefusingProxy {
 public:
  // listener_ is declared before thread_, so it is bound before run starts reading listener_.fd.
  RefusingProxy() : thread_([this] { run(); }) {}
  ~RefusingProxy() {
    stop_ = true;
    thread_.join();
  }
  uint16_t port() const { return listener_.port; }
  std::vector<std::string> heads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return heads_;
  }

 private:
  // Serves one connection at a time. A head without Proxy-Authorization gets a 407 Basic challenge
  // and the connection stays open for the retry. A head with credentials gets 403 and the
  // connection is closed.
  void run() {
    while (!stop_) {
      pollfd p{listener_.fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept4(listener_.fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string data;
      char buf[4096];
      // rounds counts idle 20 ms polls, so a silent client is dropped after 250 of them, about 5
      // s.
      for (int rounds = 0; rounds < 250 && !stop_;) {
        const size_t end = data.find("\r\n\r\n");
        if (end != std::string::npos) {
          const std::string head = data.substr(0, end);
          // Erasing the consumed head leaves any further bytes in data for the next head.
          data.erase(0, end + 4);
          {
            std::lock_guard<std::mutex> lock(mutex_);
            heads_.push_back(head);
          }
          const bool hasCredentials = head.find("Proxy-Authorization:") != std::string::npos;
          const std::string answer =
              hasCredentials ? "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                             : "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                               "realm=\"test\"\r\nContent-Length: 0\r\n\r\n";
          (void)!::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
          if (hasCredentials) break;
          continue;
        }
        pollfd c{fd, POLLIN, 0};
        if (::poll(&c, 1, 20) <= 0) {
          ++rounds;
          continue;
        }
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // The peer closed or the receive failed, which ends this connection.
        if (n <= 0) break;
        data.append(buf, size_t(n));
      }
      ::close(fd);
    }
  }

  PlainListener listener_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

TEST_F(ClientTest, ProxySettingsReachTheProxyAndNothingElseDoes) {
  startServer();
  RefusingProxy proxy;
  // Without proxy settings the environment's proxy is not used either.
  ::setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  // https_proxy points at the proxy only around this call, and no_proxy is cleared so it cannot
  // exempt 127.0.0.1. The call must still go direct.
  const bool direct = client_.credentialsVerify();
  ::unsetenv("https_proxy");
  EXPECT_TRUE(direct);
  EXPECT_TRUE(proxy.heads().empty());
  ASSERT_EQ(server_->requests().size(), 1u);

  // With explicit settings the client must go through the proxy, which refuses the tunnel, so the
  // call fails.
  client_.setProxyServerIp("127.0.0.1");
  client_.setProxyServerPort(std::to_string(proxy.port()));
  client_.setProxyUserName("puser");
  client_.setProxyPassword("ppass");
  EXPECT_FALSE(client_.credentialsVerify());
  const std::vector<std::string> heads = proxy.heads();
  ASSERT_FALSE(heads.empty());
  // The last head must be a CONNECT for the API host and port.
  EXPECT_EQ(heads.back().substr(0, heads.back().find("\r\n")), "CONNECT " + server_->hostPort() + " HTTP/1.1");
  // "puser:ppass" in Base64.
  EXPECT_NE(heads.back().find("Proxy-Authorization: Basic cHVzZXI6cHBhc3M="), std::string::npos) << heads.back();
  // The OAuth header belongs inside the tunnel and must never appear in any head the proxy saw.
  for (const std::string& h : heads) EXPECT_EQ(h.find("OAuth"), std::string::npos) << h;
  // Still one request, because nothing got through the refused tunnel.
  EXPECT_EQ(server_->requests().size(), 1u);
}

TEST_F(ClientTest, AnEndlessBodyStopsAtTheCap) {
  startServer([](const Request& r) {
    // declared.json returns 200000 bytes with a Content-Length; any other path streams without
    // end.
    if (r.path() == "/1.1/declared.json") return Reply{200, std::string(200000, 'y')};
    return Reply{200, "", Reply::kEndless};
  });
  // A 64 KiB cap, far below both the endless stream and the 200000-byte body.
  client_.setResponseCap(64 * 1024);
  EXPECT_FALSE(client_.favoritesGet());
  std::string response, error;
  client_.getLastWebResponse(response);
  // Whatever response is kept must not exceed the cap.
  EXPECT_LE(response.size(), 64u * 1024);
  client_.getLastCurlError(error);
  EXPECT_FALSE(error.empty());
  // A declared length beyond the cap is refused as well.
  EXPECT_FALSE(client_.performGet(baseUri() + "/1.1/declared.json"));
  client_.getLastWebResponse(response);
  EXPECT_LE(response.size(), 64u * 1024);
  // The next request is unaffected.
  client_.setResponseCap(1 << 20);
  // A 1 MiB cap lets the 200000-byte body through, so the earlier failures came from the cap
  // alone.
  EXPECT_TRUE(client_.performGet(baseUri() + "/1.1/declared.json"));
  client_.getLastWebResponse(response);
  EXPECT_EQ(response.size(), 200000u);
}

TEST_F(ClientTest, AStalledServerGivesFalseWithinTheTimeout) {
  // The server stalls until the client hangs up, or for 10 s: only the client's total timeout ends the
  // request well before that.
  startServer([](const Request&) { return Reply{200, "", Reply::kStall}; });
  // A 300 ms total timeout. The 5 s bound leaves room for slow machines while staying below the
  // server's 10 s connection limit.
  client_.setTimeoutMs(300);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client_.credentialsVerify());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  std::string error;
  client_.getLastCurlError(error);
  EXPECT_FALSE(error.empty());
  // The request was recorded before the stall, so it counts even though no answer came.
  EXPECT_EQ(server_->requests().size(), 1u);
}

TEST_F(ClientTest, PinSignInThroughTheInstalledOpener) {
  startServer([](const Request& r) {
    // The token arrives as req%2Dtok, and the expected authUrl shows the client decodes it to
    // req-tok.
    if (r.path() == "/oauth/request_token")
      return Reply{200, "oauth_token=req%2Dtok&oauth_token_secret=reqsecret&oauth_callback_confirmed=true"};
    if (r.path() == "/oauth/access_token")
      return Reply{200, "oauth_token=acc-tok&oauth_token_secret=accsecret&user_id=42&screen_name=pilot_1"};
    return Reply{404, "{}"};
  });
  // Clearing the token means the request-token call must carry no oauth_token.
  client_.getOAuthSigner().setTokenKey("");
  client_.getOAuthSigner().setTokenSecret("");
  client_.setUserName("pilot_1");
  std::vector<std::string> opened;
  // The opener records URLs instead of launching anything, and reports success.
  client_.setUrlOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });

  std::string authUrl;
  ASSERT_TRUE(client_.requestToken(authUrl));
  EXPECT_EQ(authUrl, baseUri() + "/oauth/authorize?oauth_token=req-tok");
  // Only the service's own https page is opened.
  EXPECT_FALSE(client_.obtainPin("http://" + server_->hostPort() + "/oauth/authorize?oauth_token=req-tok"));
  EXPECT_FALSE(client_.obtainPin("https://elsewhere.test/oauth/authorize?oauth_token=req-tok"));
  // The two refused URLs never reached the opener.
  EXPECT_TRUE(opened.empty());
  ASSERT_TRUE(client_.obtainPin(authUrl));
  ASSERT_EQ(opened, std::vector<std::string>{authUrl});
  client_.getOAuthSigner().setPin("8675309");  // read by the user on the opened page
  // This exchange is signed with the request token and its secret from the first response, plus
  // the PIN as verifier.
  ASSERT_TRUE(client_.requestAccessToken());
  const OAuthSigner& signer = client_.getOAuthSigner();
  EXPECT_EQ(signer.getTokenKey(), "acc-tok");
  EXPECT_EQ(signer.getTokenSecret(), "accsecret");
  EXPECT_EQ(signer.getScreenName(), "pilot_1");

  const std::vector<Request> got = server_->requests();
  // Two requests: opening the page goes through the opener, not the client's transport.
  ASSERT_EQ(got.size(), 2u);
  auto params = [](const Request& r) {
    std::map<std::string, std::string> m;
    for (auto& [n, v] : servicestest::authorizationParameters(r.header("Authorization"))) m[n] = v;
    return m;
  };
  const auto first = params(got[0]), second = params(got[1]);
  EXPECT_EQ(got[0].method, "GET");
  // The request-token call carries oauth_callback "oob" and neither a token nor a verifier.
  EXPECT_EQ(first.at("oauth_callback"), "oob");
  EXPECT_EQ(first.count("oauth_token"), 0u);
  EXPECT_EQ(first.count("oauth_verifier"), 0u);
  EXPECT_EQ(second.at("oauth_token"), "req-tok");
  EXPECT_EQ(second.at("oauth_verifier"), "8675309");
  std::string why;
  // The first request is signed with an empty token secret, the second with the request-token
  // secret.
  EXPECT_TRUE(servicestest::signatureMatches(got[0], baseUri(), "cs", "", &why)) << why;
  EXPECT_TRUE(servicestest::signatureMatches(got[1], baseUri(), "cs", "reqsecret", &why)) << why;
  // Every part of both requests is lower-cased and searched for "password" and "session[", neither
  // of which may appear.
  for (const Request& r : got) {
    std::string all = r.target + "\n" + r.body;
    for (auto& [n, v] : r.headers) all += "\n" + n + ": " + v;
    std::transform(all.begin(), all.end(), all.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    EXPECT_EQ(all.find("password"), std::string::npos) << all;
    EXPECT_EQ(all.find("session["), std::string::npos) << all;
  }
}

TEST_F(ClientTest, ObtainPinWithoutAnOpenerFails) {
  startServer();
  // Without setUrlOpener, obtainPin fails even for the service's own URL.
  EXPECT_FALSE(client_.obtainPin(baseUri() + "/oauth/authorize?oauth_token=x"));
}

TEST_F(ClientTest, CloneHasItsOwnTransferAndTheSameSettings) {
  startServer();
  // The clone must be ready at once and have the same host. Its request is recorded first because
  // it sends first.
  std::unique_ptr<TwitterClient> copy = client_.clone();
  ASSERT_TRUE(copy->isReady());
  EXPECT_EQ(copy->getApiHost(), client_.getApiHost());
  ASSERT_TRUE(copy->statusUpdate("from the copy", ""));
  ASSERT_TRUE(client_.statusUpdate("from the original", ""));
  const std::vector<Request> got = server_->requests();
  ASSERT_EQ(got.size(), 2u);
  // Only the clone's body is compared, and both requests must verify with the same secrets.
  EXPECT_EQ(got[0].body, "status=from%20the%20copy");
  for (const Request& r : got) {
    std::string why;
    EXPECT_TRUE(servicestest::signatureMatches(r, baseUri(), "cs", "ts", &why)) << why;
  }
}

}  // namespace
