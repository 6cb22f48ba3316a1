// Client of the microblog REST service: signed HTTPS requests over one libcurl easy handle.
// The application calls curl_global_init once at start-up, before any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "oauth_signer.h"

enum ResponseFormat : int { kResponseJson = 0, kResponseXml = 1 };
enum UrlScheme : int { kSchemeHttps = 0, kSchemeHttp = 1 };

class TwitterClient {
 public:
  // Opens a web page for the user (the authorisation page of the sign-in); answers whether it did.
  using UrlOpener = std::function<bool(const std::string& url)>;

  static constexpr long kDefaultConnectTimeoutMs = 10000;
  static constexpr long kDefaultTimeoutMs = 30000;
  static constexpr size_t kDefaultResponseCap = 4u << 20;

  TwitterClient();
  ~TwitterClient();
  TwitterClient(const TwitterClient&) = delete;
  TwitterClient& operator=(const TwitterClient&) = delete;

  std::unique_ptr<TwitterClient> clone() const;
  bool isReady() const { return curl_ != nullptr; }

  // Settings. The API host is a plain "host" or "host:port" (requests always go over https);
  // anything else is refused and the previous value stays. Without a host every request is refused.
  bool setApiHost(const std::string& host);
  std::string getApiHost() const { return apiHost_; }
  // PEM file of trusted certificates; empty means libcurl's default trust store.
  void setCaFile(std::string path) { caFile_ = std::move(path); }
  std::string getCaFile() const { return caFile_; }
  void setConnectTimeoutMs(long ms) { connectTimeoutMs_ = ms > 0 ? ms : kDefaultConnectTimeoutMs; }
  void setTimeoutMs(long ms) { timeoutMs_ = ms > 0 ? ms : kDefaultTimeoutMs; }
  void setResponseCap(size_t bytes) { responseCap_ = bytes > 0 ? bytes : kDefaultResponseCap; }
  long getConnectTimeoutMs() const { return connectTimeoutMs_; }
  long getTimeoutMs() const { return timeoutMs_; }
  size_t getResponseCap() const { return responseCap_; }
  void setUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }

  void setUserName(const std::string& v) { if (!v.empty()) userName_ = v; }
  std::string getUserName() const { return userName_; }
  void setProxyServerIp(const std::string& v);
  void setProxyServerPort(const std::string& v);
  void setProxyUserName(const std::string& v);
  void setProxyPassword(const std::string& v);
  std::string getProxyServerIp() const { return proxyIp_; }
  std::string getProxyServerPort() const { return proxyPort_; }
  std::string getProxyUserName() const { return proxyUser_; }
  std::string getProxyPassword() const { return proxyPassword_; }

  OAuthSigner& getOAuthSigner() { return signer_; }
  const OAuthSigner& getOAuthSigner() const { return signer_; }
  void getLastWebResponse(std::string& out) const { out = response_; }
  void getLastCurlError(std::string& out);
  // HTTP status of the last answer; 0 when none arrived.
  long getLastHttpStatus() const { return lastStatus_; }
  // libcurl's result code of the last transfer (0: it completed, whatever the status).
  int getLastTransferResult() const { return lastResult_; }
  // The last transfer failed because the API host's name could not be resolved.
  bool lastTransferFailedToResolveHost() const;
  void clearBuffers();

  // Request primitives: true only for a completed transfer with a 2xx answer.
  bool performGet(const std::string& url);
  bool performGetWithHeader(const std::string& url, const std::string& headerLine);
  bool performPost(const std::string& url, const std::string& body);
  bool performDelete(const std::string& url);

  // PIN sign-in: request token, authorisation page opened for the user (who then hands the PIN
  // shown there to OAuthSigner::setPin), access token.
  bool requestToken(std::string& authorisationUrl);
  bool obtainPin(const std::string& authorisationUrl);
  bool requestAccessToken();

  bool tweetsSearch(const std::string& query, const std::string& count);
  bool statusUpdate(const std::string& text, const std::string& inReplyToId);
  bool statusShow(const std::string& id);
  bool statusDestroy(const std::string& id);
  bool statusRetweet(const std::string& id);
  bool timelineHomeGet(const std::string& sinceId);
  bool timelinePublicGet();
  bool featuredGet();
  bool timelineFriendsGet();
  bool mentionsGet(const std::string& sinceId);
  bool timelineUserGet(bool trimUser, bool includeRetweets, int count, const std::string& user, bool userIsId);
  bool usersLookup(const std::vector<std::string>& users, bool areIds);
  bool userShow(const std::string& user, bool isId);
  bool friendsGet(const std::string& user, bool isId);
  bool followersGet(const std::string& user, bool isId);
  bool directMessagesGet(const std::string& sinceId);
  bool directMessageSend(const std::string& user, const std::string& text, bool isId);
  bool directMessagesSentGet();
  bool directMessageDestroy(const std::string& id);
  bool friendshipCreate(const std::string& user, bool isId);
  bool friendshipDestroy(const std::string& user, bool isId);
  bool friendshipShow(const std::string& user, bool isId);
  bool friendsIdsGet(const std::string& cursor, const std::string& user, bool isId);
  bool followersIdsGet(const std::string& cursor, const std::string& user, bool isId);
  bool rateLimitGet();
  bool credentialsVerify();
  bool favoritesGet();
  bool favoriteCreate(const std::string& id);
  bool favoriteDestroy(const std::string& id);
  bool blockCreate(const std::string& user);
  bool blockDestroy(const std::string& user);
  bool blocksListGet(const std::string& cursor, bool includeEntities, bool skipStatus);
  bool blocksIdsGet(const std::string& cursor, bool stringifyIds);
  bool savedSearchesGet();
  bool savedSearchShow(const std::string& id);
  bool savedSearchCreate(const std::string& query);
  bool savedSearchDestroy(const std::string& id);
  bool trendsGet();
  bool trendsDailyGet();
  bool trendsWeeklyGet();
  bool trendsCurrentGet();
  bool trendsAvailableGet();

  static size_t writeCallback(char* data, size_t size, size_t count, void* client);
  size_t appendResponse(const char* bytes, size_t length);

 private:
  void configureTransfer();
  void resetTransfer();
  void applyProxySettings();
  void installCallbacks();
  bool perform(RequestKind kind, const std::string& url, const std::string& headerLine, const std::string* body);
  std::string baseUrl() const;
  std::string resourceUrl(const std::string& path) const;
  static std::string appendUserQuery(const std::string& user, bool isId);
  static std::string joinWithColon(const std::string& a, const std::string& b);

  void* curl_ = nullptr;  // CURL*
  char* errorBuffer_ = nullptr;
  std::string response_;
  bool proxyApplied_ = false;
  bool callbacksInstalled_ = false;
  bool responseCapped_ = false;
  long lastStatus_ = 0;
  int lastResult_ = 0;
  std::string proxyIp_, proxyPort_, proxyUser_, proxyPassword_;
  std::string userName_;
  ResponseFormat format_ = kResponseJson;
  OAuthSigner signer_;
  std::string apiHost_;
  std::string caFile_;
  std::string appliedCaFile_;
  long connectTimeoutMs_ = kDefaultConnectTimeoutMs;
  long timeoutMs_ = kDefaultTimeoutMs;
  size_t responseCap_ = kDefaultResponseCap;
  UrlOpener opener_;
};
