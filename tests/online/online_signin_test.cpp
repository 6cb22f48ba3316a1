// The microblog screens against the local HTTPS test server: the PIN sign-in and what it keeps (the access-token
// pair in the credential store, nothing else), each step's failure, the timeline check, sign-out, transfer
// failures, the achievements screen's posts, and what the program prints. The tests with a Secret Service run
// in the private session of with_secret_service.sh; the last suite runs without one.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "AchievementsScreen.h"
#include "AppBridge.h"
#include "CredentialStore.h"
#include "HFTwitterScenes.h"
#include "KelMenu.h"
#include "MicroblogAccount.h"
#include "SGLabelTTF.h"
#include "SGUserDefault.h"
#include "StringsLoader.h"
#include "online_test_support.h"
#include "platform_profile.h"
#include "tls_test_server.h"

namespace {

using servicestest::KeyAndCert;
using servicestest::Reply;
using servicestest::Request;
using servicestest::TestCa;
using servicestest::TlsTestServer;

constexpr const char* kPin = "4471902";
constexpr const char* kRequestKey = "req-tok-2200";
constexpr const char* kRequestSecret = "req-sec-2200";
constexpr const char* kAccessKey = "acc-tok-4411";
constexpr const char* kAccessSecret = "acc-sec-4411";
constexpr const char* kConsumerSecret = "cs-secret-77";
constexpr const char* kTimeline = "/1.1/statuses/user_timeline.json";

std::string text(const char* key) { return StringsLoader::getInstance().getString(key); }

std::map<std::string, std::string> oauthOf(const Request& r) {
  std::map<std::string, std::string> m;
  for (auto& [n, v] : servicestest::authorizationParameters(r.header("Authorization"))) m[n] = v;
  return m;
}

// The service: answers set per test; every request recorded by the server.
struct FakeService {
  std::atomic<int> requestTokenStatus{200};
  // What the access-token step answers with a good verifier.
  enum class Access { kPair, kNoPair, kRequestPair };
  std::atomic<int> accessStatus{200};
  std::atomic<Access> access{Access::kPair};
  std::atomic<int> timelineStatus{200};

  Reply answer(const Request& r) {
    const auto oauth = oauthOf(r);
    if (r.path() == "/oauth/request_token") {
      if (requestTokenStatus != 200) return Reply{requestTokenStatus, "refused"};
      return Reply{200, std::string("oauth_token=") + kRequestKey + "&oauth_token_secret=" + kRequestSecret +
                            "&oauth_callback_confirmed=true"};
    }
    if (r.path() == "/oauth/access_token") {
      const bool good = oauth.count("oauth_verifier") && oauth.at("oauth_verifier") == kPin &&
                        oauth.count("oauth_token") && oauth.at("oauth_token") == kRequestKey;
      if (!good || accessStatus != 200) return Reply{401, "bad verifier"};
      if (access == Access::kNoPair) return Reply{200, "something=else"};
      if (access == Access::kRequestPair)  // the request token given back as if it were the access token
        return Reply{200, std::string("oauth_token=") + kRequestKey + "&oauth_token_secret=" + kRequestSecret +
                              "&user_id=42&screen_name=player_one"};
      return Reply{200, std::string("oauth_token=") + kAccessKey + "&oauth_token_secret=" + kAccessSecret +
                            "&user_id=42&screen_name=player_one"};
    }
    if (r.path() == kTimeline) return Reply{timelineStatus, timelineStatus == 200 ? "[]" : "{\"errors\":[]}"};
    if (r.path() == "/1.1/statuses/update.json") return Reply{200, "{\"id\":1}"};
    return Reply{404, "{}"};
  }
};

class CurlEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK); }
  void TearDown() override { curl_global_cleanup(); }
};
const auto* const kCurlEnvironment = ::testing::AddGlobalTestEnvironment(new CurlEnvironment);

class SignIn : public online_test::OnlineGLTest {
 protected:
  SignIn() : ca_("corvane online test CA"), identity_(ca_.issue("IP:127.0.0.1")) {}

  void SetUp() override {
    OnlineGLTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    caFile_ = ca_.writePem(root_, "ca.pem");
    server_ = std::make_unique<TlsTestServer>(identity_, [this](const Request& r) { return service_.answer(r); });
    userDefaultsSetString("microblogApiHost", server_->hostPort());
    userDefaultsSetString("microblogCaFile", caFile_);
    userDefaultsSetString("microblogConsumerKey", "ck-1");
    userDefaultsSetString("microblogConsumerSecret", kConsumerSecret);
    userDefaultsSetString("username", "player");
    MicroblogAccount::setUrlOpener([this](const std::string& url) {
      opened_.push_back(url);
      return openerWorks_;
    });
    MicroblogAccount::removeToken();
  }
  void TearDown() override {
    MicroblogAccount::setUrlOpener(nullptr);
    MicroblogAccount::removeToken();
    PlatformProfile::getInstance().setTitleId(2);
    server_.reset();
    OnlineGLTest::TearDown();
  }

  HFTwitterLogin* openLogin() { return show<HFTwitterLogin>(HFTwitterLogin::scene()); }
  void typePin(HFTwitterLogin* screen, const std::string& pin) {
    screen->pinBox()->setText(pin.c_str());
    screen->onReturnKey(screen->pinBox());
    settle();
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const Request& r : server_->requests()) out.push_back(r.path());
    return out;
  }
  static std::string stored(const char* name) { return CredentialStore::read(name).value_or("(none)"); }
  void storePair(const std::string& key, const std::string& secret) {
    ASSERT_TRUE(MicroblogAccount::storeToken({key, secret}));
  }

  TestCa ca_;
  KeyAndCert identity_;
  std::string caFile_;
  FakeService service_;
  std::unique_ptr<TlsTestServer> server_;
  std::vector<std::string> opened_;
  bool openerWorks_ = true;
};

// Every file under a folder that holds the text.
std::vector<std::string> filesHolding(const std::filesystem::path& dir, const std::string& needle) {
  std::vector<std::string> hits;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != decltype(it)(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    if (s.str().find(needle) != std::string::npos) hits.push_back(it->path().string());
  }
  return hits;
}

TEST_F(SignIn, ThePinFlowKeepsOnlyTheAccessTokenPairAndPrintsNoSecret) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  HFTwitterLogin* screen = openLogin();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->stage(), HFTwitterLogin::Stage::kWaitingForPin);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], "https://" + server_->hostPort() + "/oauth/authorize?oauth_token=" + kRequestKey);
  EXPECT_TRUE(screen->pinBox()->isVisible());
  EXPECT_EQ(screen->statusText(), text("enter_pin"));
  EXPECT_FALSE(screen->outcomeShown());
  EXPECT_EQ(stored(MicroblogAccount::kTokenKeyName), "(none)") << "the request token is never kept";

  typePin(screen, std::string(" ") + kPin + " ");
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(screen->statusText(), text("connection_succeeded"));
  EXPECT_TRUE(screen->outcomeShown());
  EXPECT_FALSE(screen->pinBox()->isVisible());
  EXPECT_EQ(stored(MicroblogAccount::kTokenKeyName), kAccessKey);
  EXPECT_EQ(stored(MicroblogAccount::kTokenSecretName), kAccessSecret);
  EXPECT_FALSE(MicroblogAccount::tokenIsSessionOnly());
  // A timeline with no posts is a valid account.
  EXPECT_EQ(paths(), (std::vector<std::string>{"/oauth/request_token", "/oauth/access_token", kTimeline}));
  EXPECT_EQ(oauthOf(server_->requests()[2]).at("oauth_token"), kAccessKey);
  EXPECT_EQ(userDefaultsGetString("twitterLogin"), "player_one");
  EXPECT_TRUE(userDefaultsGetBool("isConnectedToTwitter"));
  // No password anywhere.
  EXPECT_EQ(stored("password"), "(none)");
  EXPECT_EQ(stored("twitterPassWord"), "(none)");
  for (const char* secret : {kAccessKey, kAccessSecret, kRequestKey, kRequestSecret, kPin, kConsumerSecret}) {
    EXPECT_EQ(out.find(secret), std::string::npos) << secret << " printed:\n" << out;
    EXPECT_EQ(err.find(secret), std::string::npos) << secret << " printed:\n" << err;
  }
  userDefaultsFlush();
  for (const char* secret : {kAccessKey, kAccessSecret, kPin})
    EXPECT_TRUE(filesHolding(root_, secret).empty()) << secret;
}

TEST_F(SignIn, EachStepIsCheckedAndNothingIsKeptWhenOneFails) {
  struct Case {
    const char* name;
    int requestTokenStatus;
    bool openerWorks;
    const char* pin;
    FakeService::Access access;
    const char* status;
    std::vector<std::string> paths;
  };
  const std::string rt = "/oauth/request_token", at = "/oauth/access_token";
  using A = FakeService::Access;
  const Case cases[] = {
      {"request token refused", 401, true, nullptr, A::kPair, "connection_failed", {rt}},
      {"page not opened", 200, false, nullptr, A::kPair, "sign_in_page_failed", {rt}},
      {"wrong PIN", 200, true, "1111", A::kPair, "connection_failed", {rt, at}},
      {"answer without the pair", 200, true, kPin, A::kNoPair, "connection_failed", {rt, at}},
      {"answer repeating the request token", 200, true, kPin, A::kRequestPair, "connection_failed", {rt, at}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = server_->requests().size();
    service_.requestTokenStatus = c.requestTokenStatus;
    service_.access = c.access;
    openerWorks_ = c.openerWorks;
    HFTwitterLogin* screen = openLogin();
    ASSERT_NE(screen, nullptr);
    if (c.pin != nullptr) {
      ASSERT_EQ(screen->stage(), HFTwitterLogin::Stage::kWaitingForPin);
      typePin(screen, c.pin);
    }
    EXPECT_EQ(screen->statusText(), text(c.status));
    EXPECT_TRUE(screen->outcomeShown());
    const auto all = paths();
    EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()), c.paths);
    EXPECT_EQ(stored(MicroblogAccount::kTokenKeyName), "(none)");
    EXPECT_EQ(stored(MicroblogAccount::kTokenSecretName), "(none)");
    EXPECT_FALSE(MicroblogAccount::loadToken().has_value());
    EXPECT_FALSE(userDefaultsGetBool("isConnectedToTwitter"));
  }
}

TEST_F(SignIn, AnEmptyPinKeepsWaiting) {
  HFTwitterLogin* screen = openLogin();
  ASSERT_NE(screen, nullptr);
  typePin(screen, "  ");
  EXPECT_EQ(screen->stage(), HFTwitterLogin::Stage::kWaitingForPin);
  EXPECT_EQ(paths().size(), 1u);
  typePin(screen, kPin);
  EXPECT_EQ(screen->statusText(), text("connection_succeeded"));
}

// Only 401 and 403 reject the pair; a busy or failing service is an error that keeps the pair and the settings.
TEST_F(SignIn, AStoredPairGoesStraightToTheTimelineAndOnlyARejectedOneIsRemoved) {
  enum class Outcome { kAccepted, kRejected, kError };
  struct Case {
    const char* name;
    int timelineStatus;
    Outcome outcome;
  };
  const Case cases[] = {
      {"accepted", 200, Outcome::kAccepted},         {"rejected", 401, Outcome::kRejected},
      {"forbidden", 403, Outcome::kRejected},        {"too many requests", 429, Outcome::kError},
      {"service unavailable", 503, Outcome::kError}, {"server error", 500, Outcome::kError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storePair("old-tok", "old-sec");
    userDefaultsSetBool("isConnectedToTwitter", true);
    userDefaultsSetBool("autoTweetsActivated", true);
    userDefaultsSetString("twitterLogin", "someone");
    service_.timelineStatus = c.timelineStatus;
    const size_t before = server_->requests().size();
    HFTwitterLogin* screen = openLogin();
    ASSERT_NE(screen, nullptr);
    const std::string status = c.outcome == Outcome::kAccepted   ? text("connection_succeeded")
                               : c.outcome == Outcome::kRejected ? text("connection_failed")
                                                                 : std::string(HFTwitterLogin::kTransferError);
    EXPECT_EQ(screen->statusText(), status);
    EXPECT_TRUE(screen->outcomeShown());
    const auto got = server_->requests();
    ASSERT_EQ(got.size(), before + 1);
    EXPECT_EQ(got.back().path(), kTimeline);
    EXPECT_EQ(oauthOf(got.back()).at("oauth_token"), "old-tok");
    EXPECT_TRUE(opened_.empty());
    const bool kept = c.outcome != Outcome::kRejected;
    EXPECT_EQ(stored(MicroblogAccount::kTokenKeyName), kept ? "old-tok" : "(none)");
    EXPECT_EQ(stored(MicroblogAccount::kTokenSecretName), kept ? "old-sec" : "(none)");
    EXPECT_EQ(userDefaultsGetBool("isConnectedToTwitter"), kept);
    EXPECT_EQ(userDefaultsGetBool("autoTweetsActivated"), kept);
    EXPECT_EQ(userDefaultsGetString("twitterLogin"), kept ? "someone" : "");
  }
}

TEST_F(SignIn, NoRequestWithoutAUserNameOrWhenAlreadyConnected) {
  userDefaultsSetString("username", "");
  HFTwitterLogin* screen = openLogin();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->statusText(), text("no_user_name"));
  EXPECT_TRUE(screen->outcomeShown());

  storePair("old-tok", "old-sec");
  userDefaultsSetString("username", "player_one");
  userDefaultsSetString("twitterLogin", "player_one");
  userDefaultsSetBool("isConnectedToTwitter", true);
  screen = openLogin();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->statusText(), text("already_connected"));
  EXPECT_TRUE(server_->requests().empty());
  EXPECT_TRUE(opened_.empty());
}

TEST_F(SignIn, TransferFailuresAreToldApartByTheResultCodeAndKeepTheState) {
  struct Case {
    const char* name;
    std::string host;
    bool storedPair;
    std::string status;
  };
  const Case cases[] = {
      {"unresolvable host", "corvane-no-such-host.invalid", false, text("network_problem")},
      {"unresolvable host at the timeline", "corvane-no-such-host.invalid", true, text("network_problem")},
      {"nothing listening", "127.0.0.1:1", false, HFTwitterLogin::kTransferError},
      {"nothing listening at the timeline", "127.0.0.1:1", true, HFTwitterLogin::kTransferError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MicroblogAccount::removeToken();
    if (c.storedPair) storePair("old-tok", "old-sec");
    userDefaultsSetBool("isConnectedToTwitter", c.storedPair);
    userDefaultsSetString("twitterLogin", "someone");
    userDefaultsSetString("microblogApiHost", c.host);
    HFTwitterLogin* screen = openLogin();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->statusText(), c.status);
    EXPECT_TRUE(screen->outcomeShown());
    EXPECT_EQ(stored(MicroblogAccount::kTokenKeyName), c.storedPair ? "old-tok" : "(none)");
    EXPECT_EQ(userDefaultsGetBool("isConnectedToTwitter"), c.storedPair);
    EXPECT_EQ(userDefaultsGetString("twitterLogin"), "someone");
  }
}

TEST_F(SignIn, SigningOutRemovesThePairAndDimsTheSwitch) {
  storePair(kAccessKey, kAccessSecret);
  userDefaultsSetBool("isConnectedToTwitter", true);
  userDefaultsSetBool("autoTweetsActivated", true);
  userDefaultsSetString("twitterLogin", "player_one");
  userDefaultsSetString("username", "player");
  HFTwitterSection* section = show<HFTwitterSection>(HFTwitterSection::scene());
  ASSERT_NE(section, nullptr);
  EXPECT_STREQ(static_cast<sg2d::SGLabelTTF*>(section->loginLabel()->getLabel())->getString(), "LOGOUT ");
  EXPECT_STREQ(section->userBox()->getText(), "player");
  EXPECT_FALSE(section->userBox()->isEnabled());
  EXPECT_EQ(int(section->switchLabel()->getOpacity()), 255);
  // Signing in again from the locked box keeps the stored name (this build has no sign-in screen to go to).
  section->loginPressed();
  EXPECT_EQ(userDefaultsGetString("username"), "player");

  section->logout();
  EXPECT_EQ(stored(MicroblogAccount::kTokenKeyName), "(none)");
  EXPECT_EQ(stored(MicroblogAccount::kTokenSecretName), "(none)");
  EXPECT_FALSE(MicroblogAccount::loadToken().has_value());
  EXPECT_FALSE(userDefaultsGetBool("isConnectedToTwitter"));
  EXPECT_FALSE(userDefaultsGetBool("autoTweetsActivated"));
  EXPECT_EQ(userDefaultsGetString("username"), "");
  EXPECT_EQ(userDefaultsGetString("twitterLogin"), "");
  EXPECT_TRUE(section->userBox()->isEnabled());
  EXPECT_STREQ(static_cast<sg2d::SGLabelTTF*>(section->switchLabel()->getLabel())->getString(),
               HFTwitterSection::switchText(false).c_str());
  EXPECT_EQ(int(section->switchLabel()->getOpacity()), 100);
  // The switch does nothing while signed out.
  section->toggleAutoTweets();
  EXPECT_FALSE(section->autoTweets());
  EXPECT_FALSE(userDefaultsGetBool("autoTweetsActivated"));
}

TEST_F(SignIn, TheSectionsSwitchTextAndFocusSkipTheSwitchWhileAutoPostsAreOff) {
  EXPECT_EQ(HFTwitterSection::switchText(true), text("autotweets") + "        " + text("on"));
  HFTwitterSection* section = show<HFTwitterSection>(HFTwitterSection::scene());
  ASSERT_NE(section, nullptr);
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    section->moveFocusDown();
    seen.push_back(section->focusIndex());
  }
  section->moveFocusUp();
  seen.push_back(section->focusIndex());
  section->moveFocusUp();
  seen.push_back(section->focusIndex());
  EXPECT_EQ(seen, (std::vector<int>{HFTwitterSection::kFocusUserName, HFTwitterSection::kFocusLogin,
                                    HFTwitterSection::kFocusUserName, HFTwitterSection::kFocusLogin,
                                    HFTwitterSection::kFocusUserName}));
  EXPECT_TRUE(static_cast<sg2d::SGLabelTTF*>(section->userNameLabel())->getColor() == sg2d::Color3B(255, 255, 255));
}

TEST_F(SignIn, TheAchievementsScreenPostsEachNewAchievementOncePerScreen) {
  PlatformProfile::getInstance().setTitleId(3);  // a sibling title that posts
  storePair(kAccessKey, kAccessSecret);
  userDefaultsSetBool("autoTweetsActivated", true);
  userDefaultsSetString("twitterLogin", "player_one");
  userDefaultsSetBool("isNewHighScore", false);
  Achievement::unlockByIndex(1);  // page 1
  Achievement::unlockByIndex(6);  // page 2
  auto* screen = show<AchievementsScreen>(AchievementsScreen::scene());
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->isListMode());
  ASSERT_TRUE(screen->autoPosts());
  auto posts = [&] {
    std::vector<std::string> bodies;
    for (const Request& r : server_->requests())
      if (r.path() == "/1.1/statuses/update.json") bodies.push_back(r.body);
    return bodies;
  };
  EXPECT_EQ(posts().size(), 1u);
  screen->nextPage();
  EXPECT_EQ(posts().size(), 2u);
  screen->previousPage();
  screen->nextPage();
  screen->previousPage();
  const auto bodies = posts();
  ASSERT_EQ(bodies.size(), 2u) << "a page shown again posts nothing again";
  EXPECT_NE(bodies[0], bodies[1]);
  EXPECT_EQ(oauthOf(server_->requests().back()).at("oauth_token"), kAccessKey);
  // The text's X is the achievement's title, never a format.
  EXPECT_EQ(bodies[0].find("%25"), std::string::npos);
}

// Without a Secret Service (this suite runs outside the private session, its bus address naming nothing):
// the sign-in still works for this run, and the pair is nowhere on disk.
class SignInWithoutService : public SignIn {
 protected:
  void SetUp() override {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvane-no-bus", 1);
    unsetenv("DISPLAY");
    SignIn::SetUp();
  }
};

TEST_F(SignInWithoutService, ThePairIsKeptForTheRunOnlyAndNoFileHoldsIt) {
  std::string error;
  ASSERT_FALSE(CredentialStore::write("probe", "x", &error)) << "a Secret Service answered";
  HFTwitterLogin* screen = openLogin();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->stage(), HFTwitterLogin::Stage::kWaitingForPin);
  typePin(screen, kPin);
  EXPECT_EQ(screen->statusText(), text("connection_succeeded"));
  EXPECT_TRUE(MicroblogAccount::tokenIsSessionOnly());
  const auto token = MicroblogAccount::loadToken();
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(token->key, kAccessKey);
  userDefaultsFlush();
  for (const char* secret : {kAccessKey, kAccessSecret, kPin}) {
    EXPECT_TRUE(filesHolding(root_, secret).empty()) << secret;
    for (const char* env : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"}) {
      if (const char* dir = std::getenv(env); dir != nullptr && std::filesystem::is_directory(dir) &&
                                              std::string(dir).rfind("/tmp/", 0) == 0) {
        EXPECT_TRUE(filesHolding(dir, secret).empty()) << secret << " under " << env;
      }
    }
  }
}

}  // namespace
