/*
 * Sends OAuth-signed HTTPS requests to a REST service over one libcurl easy handle and keeps the
 * last answer, HTTP status and error text. Each endpoint method builds a URL (and body) from
 * checked or URL-encoded arguments and passes it to performGet, performPost or performDelete.
 * Those call resetTransfer to restore per-request options, then perform to attach headers, run the
 * transfer and record the outcome. The handle, its error buffer and the response string are shared
 * by every request, so one client must not run two transfers at once. Sign-in runs requestToken,
 * then obtainPin, then requestAccessToken.
 */
#include "twitter_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "encoding.h"

namespace {

// Size of the buffer libcurl writes its error text into; getLastCurlError forces its last byte to
// zero.
constexpr size_t kErrorBufferSize = 1024;

// Casts the void* kept in curl_ back to the libcurl handle type.
CURL* handle(void* p) { return static_cast<CURL*>(p); }

// Empty text is refused, so "" never passes as an id. Ids checked here go into URL paths
// unencoded.
bool allDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Letters, digits and underscore only. blockCreate and blockDestroy put the name straight into the
// path, so no '/', '?' or '%' can get through.
bool isScreenName(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// Leaves out ':', '/', '@', '?' and '#', so the name part checked by setApiHost cannot carry a
// port, path, user or query.
bool isHostLabelChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Frees a header list however the request ends.
struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  // curl_slist_append returns null on failure and leaves the old list intact, so the old pointer
  // is kept for the destructor to free.
  bool add(const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (next == nullptr) return false;
    list = next;
    return true;
  }
};

}  // namespace

// The buffer is zero-filled, so getLastCurlError reads empty text before any transfer. If
// curl_easy_init fails, curl_ stays null, isReady answers false and every request method refuses.
TwitterClient::TwitterClient() {
  errorBuffer_ = new char[kErrorBufferSize]();
  curl_ = curl_easy_init();
  if (curl_ != nullptr) configureTransfer();
}

void TwitterClient::configureTransfer() {
  // Fixed for the life of the transfer: https only, no redirects to anything else, no logging
  // (the Authorization header must never be printed), no signals from other threads.
  curl_easy_setopt(handle(curl_), CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(handle(curl_), CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle(curl_), CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle(curl_), CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle(curl_), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle(curl_), CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle(curl_), CURLOPT_SSL_VERIFYHOST, 2L);
}

// The handle is cleaned up before the error buffer is freed, because the handle holds a pointer to
// that buffer through CURLOPT_ERRORBUFFER.
TwitterClient::~TwitterClient() {
  if (curl_ != nullptr) curl_easy_cleanup(handle(curl_));
  delete[] errorBuffer_;
}

// The copy gets its own fresh handle, and its proxy and callback flags start false, so its
// settings are applied on its first request. The setters skip empty values, so an empty field here
// keeps the new client's empty default. The response, status and error text are not carried over.
std::unique_ptr<TwitterClient> TwitterClient::clone() const {
  auto copy = std::make_unique<TwitterClient>();
  copy->setProxyServerIp(proxyIp_);
  copy->setProxyServerPort(proxyPort_);
  copy->setProxyUserName(proxyUser_);
  copy->setProxyPassword(proxyPassword_);
  copy->setUserName(userName_);
  copy->signer_ = signer_.copy();
  copy->apiHost_ = apiHost_;
  copy->caFile_ = caFile_;
  copy->connectTimeoutMs_ = connectTimeoutMs_;
  copy->timeoutMs_ = timeoutMs_;
  copy->responseCap_ = responseCap_;
  copy->opener_ = opener_;
  return copy;
}

bool TwitterClient::setApiHost(const std::string& host) {
  // A plain name or address with an optional port: no scheme, user, path, query or fragment can
  // slip into the URLs built from it.
  const size_t colon = host.find(':');
  // Worked example: "name:8080" splits at the first colon into "name" and "8080". The name uses
  // only allowed characters and starts with neither '.' nor '-'. The port is all digits, at most
  // five long and within 1..65535, so the host is stored. "name:" fails because the empty port is
  // not all digits, and "name" alone skips the port check.
  const std::string name = host.substr(0, colon);
  if (name.empty() || name.size() > 253 || !std::all_of(name.begin(), name.end(), isHostLabelChar) ||
      name.front() == '.' || name.front() == '-')
    return false;
  if (colon != std::string::npos) {
    const std::string port = host.substr(colon + 1);
    // The length check runs before std::stoi, so a long run of digits cannot throw out_of_range;
    // allDigits already rules out invalid_argument.
    if (!allDigits(port) || port.size() > 5 || std::stoi(port) < 1 || std::stoi(port) > 65535) return false;
  }
  apiHost_ = host;
  return true;
}

// An empty value is ignored and the previous one stays, but every call still marks the proxy
// options to be applied again on the next transfer.
void TwitterClient::setProxyServerIp(const std::string& v) {
  if (!v.empty()) proxyIp_ = v;
  proxyApplied_ = false;
}
void TwitterClient::setProxyServerPort(const std::string& v) {
  if (!v.empty()) proxyPort_ = v;
  proxyApplied_ = false;
}
void TwitterClient::setProxyUserName(const std::string& v) {
  if (!v.empty()) proxyUser_ = v;
  proxyApplied_ = false;
}
void TwitterClient::setProxyPassword(const std::string& v) {
  if (!v.empty()) proxyPassword_ = v;
  proxyApplied_ = false;
}

void TwitterClient::getLastCurlError(std::string& out) {
  // Forces termination even if libcurl or snprintf filled the whole buffer.
  errorBuffer_[kErrorBufferSize - 1] = 0;
  out = errorBuffer_;
}

bool TwitterClient::lastTransferFailedToResolveHost() const { return lastResult_ == CURLE_COULDNT_RESOLVE_HOST; }

// Zeroing the error buffer keeps an earlier transfer's message from showing after a transfer that
// set none.
void TwitterClient::clearBuffers() {
  response_.clear();
  std::memset(errorBuffer_, 0, kErrorBufferSize);
}

std::string TwitterClient::joinWithColon(const std::string& a, const std::string& b) { return a + ":" + b; }

void TwitterClient::applyProxySettings() {
  CURL* c = handle(curl_);
  // The old proxy and credentials are cleared first, so a removed setting does not linger on the
  // handle.
  curl_easy_setopt(c, CURLOPT_PROXY, nullptr);
  curl_easy_setopt(c, CURLOPT_PROXYUSERPWD, nullptr);
  // Lets libcurl use any authentication method the proxy offers.
  curl_easy_setopt(c, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
  // An empty proxy text also keeps proxies from the environment out.
  const std::string proxy = proxyIp_.empty() ? std::string() : joinWithColon(proxyIp_, proxyPort_);
  curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str());
  // Credentials are set only when both the user and the password are non-empty.
  if (!proxyUser_.empty() && !proxyPassword_.empty())
    curl_easy_setopt(c, CURLOPT_PROXYUSERPWD, joinWithColon(proxyUser_, proxyPassword_).c_str());
  proxyApplied_ = true;
}

// Runs once per handle configuration. A curl_easy_reset in resetTransfer clears the flag, so the
// callbacks are installed again. writeCallback gets this client back through CURLOPT_WRITEDATA.
void TwitterClient::installCallbacks() {
  CURL* c = handle(curl_);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer_);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &TwitterClient::writeCallback);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
  callbacksInstalled_ = true;
}

void TwitterClient::resetTransfer() {
  CURL* c = handle(curl_);
  // Drops a DELETE left by an earlier performDelete, so the next request uses the method that
  // perform picks.
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
  // Empty text asks libcurl to offer every encoding it supports and to decode the answer.
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  clearBuffers();
  lastStatus_ = 0;
  lastResult_ = 0;
  responseCapped_ = false;
  if (!proxyApplied_) applyProxySettings();
  if (!callbacksInstalled_) installCallbacks();
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs_);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs_);
  // Lets libcurl refuse an answer whose announced size exceeds the cap; appendResponse enforces
  // the cap on the bytes actually received.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(responseCap_));
  // The CA file is passed to libcurl only when it differs from the one last applied.
  if (caFile_ != appliedCaFile_) {
    if (caFile_.empty()) {
      // Back to libcurl's built-in trust store: only a reset restores it.
      curl_easy_reset(c);
      configureTransfer();
      proxyApplied_ = callbacksInstalled_ = false;
      appliedCaFile_.clear();
      // After the reset both flags are false and appliedCaFile_ equals the empty caFile_. This
      // call therefore reapplies the proxy, callbacks and timeouts, skips this branch, and
      // recurses only once.
      resetTransfer();
      return;
    }
    curl_easy_setopt(c, CURLOPT_CAINFO, caFile_.c_str());
    appliedCaFile_ = caFile_;
  }
}

// Static trampoline for libcurl. Returning anything other than size*count makes libcurl stop with
// a write error, which is how the response cap ends a transfer.
size_t TwitterClient::writeCallback(char* data, size_t size, size_t count, void* client) {
  if (data == nullptr || client == nullptr) return 0;
  const size_t n = size * count;
  if (n == 0) return 0;
  return static_cast<TwitterClient*>(client)->appendResponse(data, n);
}

size_t TwitterClient::appendResponse(const char* bytes, size_t length) {
  if (bytes == nullptr || length == 0) return 0;
  // The room left is the cap minus what is already held, and std::min keeps that from wrapping
  // below zero. With the default cap of 4194304 bytes and 4194300 held, a 4-byte chunk fits and a
  // 5-byte chunk is refused.
  if (length > responseCap_ - std::min(responseCap_, response_.size())) {
    // An answer beyond the cap ends the transfer (libcurl reports a write error).
    responseCapped_ = true;
    return 0;
  }
  response_.append(bytes, length);
  return length;
}

std::string TwitterClient::baseUrl() const { return "https://" + apiHost_; }

std::string TwitterClient::resourceUrl(const std::string& path) const {
  return baseUrl() + "/1.1/" + path + (format_ == kResponseXml ? ".xml" : ".json");
}

bool TwitterClient::perform(RequestKind kind, const std::string& url, const std::string& headerLine,
                            const std::string* body) {
  CURL* c = handle(curl_);
  // The list lives until perform returns and is then freed, whether the transfer succeeded or not.
  HeaderList headers;
  if (!headerLine.empty() && !headers.add(headerLine)) return false;
  // Bodies go out at once; no waiting for a "100 Continue" that some servers never send.
  if (body != nullptr && !headers.add("Expect:")) return false;
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.list);
  switch (kind) {
    case kRequestGet:
      curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
      break;
    case kRequestPost:
      curl_easy_setopt(c, CURLOPT_POST, 1L);
      break;
    case kRequestDelete:
      // DELETE goes out as a POST with the method name overridden, so its empty body and
      // Content-Length are still sent.
      curl_easy_setopt(c, CURLOPT_POST, 1L);
      curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "DELETE");
      break;
  }
  if (body != nullptr) {
    // The size is set before CURLOPT_COPYPOSTFIELDS so libcurl copies exactly that many bytes.
    // Because libcurl keeps its own copy, the body string need not outlive this call.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
    curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, body->c_str());
  }
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  const CURLcode rc = curl_easy_perform(c);
  // Detaches the header list before HeaderList frees it, so the handle keeps no pointer to freed
  // memory.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  long status = 0;
  // The status stays 0 when no answer arrived. It is stored even when the transfer failed, so
  // callers can tell transport errors from HTTP errors.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  lastStatus_ = status;
  lastResult_ = rc;
  if (rc != CURLE_OK && responseCapped_) {
    // Replaces libcurl's generic write-error text with the cap that was hit.
    std::snprintf(errorBuffer_, kErrorBufferSize, "Answer larger than %zu bytes", responseCap_);
  }
  return rc == CURLE_OK && status >= 200 && status < 300;
}

bool TwitterClient::performGet(const std::string& url) {
  if (curl_ == nullptr || apiHost_.empty()) return false;
  resetTransfer();
  std::string header;
  // Signed over the method and the URL, query included, with no body.
  signer_.buildAuthorizationHeader(kRequestGet, url, {}, header, false);
  return perform(kRequestGet, url, header, nullptr);
}

// Sends the caller's header as it stands; the sign-in steps build and sign their own header before
// calling this.
bool TwitterClient::performGetWithHeader(const std::string& url, const std::string& headerLine) {
  if (curl_ == nullptr || apiHost_.empty()) return false;
  resetTransfer();
  return perform(kRequestGet, url, headerLine, nullptr);
}

bool TwitterClient::performPost(const std::string& url, const std::string& body) {
  if (curl_ == nullptr || apiHost_.empty()) return false;
  resetTransfer();
  std::string header;
  signer_.buildAuthorizationHeader(kRequestPost, url, body, header, false);
  static const std::string kEmpty;
  // The pointer is never null, so every POST carries a body, possibly empty, together with the
  // Expect suppression. Both kEmpty and body are lvalues, so taking the address of the conditional
  // is valid.
  return perform(kRequestPost, url, header, &(body.empty() ? kEmpty : body));
}

bool TwitterClient::performDelete(const std::string& url) {
  if (curl_ == nullptr || apiHost_.empty()) return false;
  resetTransfer();
  std::string header;
  signer_.buildAuthorizationHeader(kRequestDelete, url, {}, header, false);
  static const std::string kEmpty;
  return perform(kRequestDelete, url, header, &kEmpty);
}

bool TwitterClient::requestToken(std::string& authorisationUrl) {
  authorisationUrl.clear();
  if (curl_ == nullptr || apiHost_.empty()) return false;
  // The token endpoints sit outside /1.1/ and have no format extension, so their URL is built from
  // baseUrl directly.
  const std::string url = baseUrl() + "/oauth/request_token";
  std::string header;
  // "oob": the service shows the PIN to the user instead of calling back.
  signer_.buildAuthorizationHeader(kRequestGet, url, {}, header, false, "oob");
  if (!performGetWithHeader(url, header)) return false;
  // The signer parses the answer; the returned URL carries the URL-encoded token key it obtained.
  if (!signer_.parseTokenResponse(response_)) return false;
  authorisationUrl = baseUrl() + "/oauth/authorize?oauth_token=" + urlEncode(signer_.getTokenKey());
  return true;
}

bool TwitterClient::obtainPin(const std::string& authorisationUrl) {
  if (curl_ == nullptr || !opener_) return false;
  // Only the service's own authorisation page, and only over https.
  const std::string prefix = baseUrl() + "/oauth/authorize?";
  if (apiHost_.empty() || authorisationUrl.compare(0, prefix.size(), prefix) != 0) return false;
  return opener_(authorisationUrl);
}

bool TwitterClient::requestAccessToken() {
  if (curl_ == nullptr || apiHost_.empty()) return false;
  const std::string url = baseUrl() + "/oauth/access_token";
  std::string header;
  // Runs after the PIN has reached the signer; on success the signer parses the answer.
  signer_.buildAuthorizationHeader(kRequestGet, url, {}, header, true);
  if (!performGetWithHeader(url, header)) return false;
  return signer_.parseTokenResponse(response_);
}

std::string TwitterClient::appendUserQuery(const std::string& user, bool isId) {
  // An empty user gives no query, so the request names no user. ("a b", false) gives
  // "?screen_name=" followed by urlEncode("a b").
  if (user.empty()) return {};
  return std::string(isId ? "?user_id=" : "?screen_name=") + urlEncode(user);
}

namespace {

// The first parameter gets '?' and later ones get '&'. {"include_entities=true","cursor=5"} gives
// "?include_entities=true&cursor=5", and an empty list gives "".
std::string joinQuery(const std::vector<std::string>& parameters) {
  std::string out;
  for (const std::string& p : parameters) out += (out.empty() ? "?" : "&") + p;
  return out;
}

}  // namespace

bool TwitterClient::tweetsSearch(const std::string& query, const std::string& count) {
  std::string q = "?q=" + urlEncode(query);
  // count is sent only when given, and is encoded like the query.
  if (!count.empty()) q += "&count=" + urlEncode(count);
  return performGet(resourceUrl("search/tweets") + q);
}

bool TwitterClient::statusUpdate(const std::string& text, const std::string& inReplyToId) {
  // Empty text is refused without any transfer.
  if (text.empty()) return false;
  std::string body = "status=" + urlEncode(text);
  if (!inReplyToId.empty()) body += "&in_reply_to_status_id=" + urlEncode(inReplyToId);
  return performPost(resourceUrl("statuses/update"), body);
}

bool TwitterClient::statusShow(const std::string& id) {
  // A non-numeric or empty id returns false before resetTransfer, so no transfer runs and the last
  // response stays as it was.
  return allDigits(id) && performGet(resourceUrl("statuses/show/" + id));
}

bool TwitterClient::statusDestroy(const std::string& id) {
  return allDigits(id) && performDelete(resourceUrl("statuses/destroy/" + id));
}

bool TwitterClient::statusRetweet(const std::string& id) {
  return allDigits(id) && performPost(resourceUrl("statuses/retweet/" + id), "text=dummy");
}

bool TwitterClient::timelineHomeGet(const std::string& sinceId) {
  return performGet(resourceUrl("statuses/home_timeline") + (sinceId.empty() ? "" : "?since_id=" + urlEncode(sinceId)));
}

bool TwitterClient::timelinePublicGet() { return performGet(resourceUrl("statuses/public_timeline")); }
bool TwitterClient::featuredGet() { return performGet(resourceUrl("statuses/featured")); }
bool TwitterClient::timelineFriendsGet() { return performGet(resourceUrl("statuses/friends_timeline")); }

bool TwitterClient::mentionsGet(const std::string& sinceId) {
  return performGet(resourceUrl("statuses/mentions") + (sinceId.empty() ? "" : "?since_id=" + urlEncode(sinceId)));
}

bool TwitterClient::timelineUserGet(bool trimUser, bool includeRetweets, int count, const std::string& user,
                                    bool userIsId) {
  std::string q = appendUserQuery(user, userIsId);
  // With no user, the query starts as a bare "?" so every later parameter can begin with '&'.
  if (q.empty()) q = "?";
  // A count of 0 leaves the parameter out; larger counts are clamped, so 500 sends count=200.
  if (count != 0) q += "&count=" + std::to_string(std::min(count, 200));
  if (includeRetweets) q += "&include_rts=true";
  if (trimUser) q += "&trim_user=true";
  return performGet(resourceUrl("statuses/user_timeline") + q);
}

bool TwitterClient::usersLookup(const std::vector<std::string>& users, bool areIds) {
  if (users.empty()) return false;
  std::string list;
  // Only the first 100 entries are joined, comma-separated, and the whole list is encoded once;
  // {"a","b"} is joined to "a,b".
  for (size_t i = 0; i < users.size() && i < 100; ++i) list += (i ? "," : "") + users[i];
  return performPost(resourceUrl("users/lookup"), (areIds ? "user_id=" : "screen_name=") + urlEncode(list));
}

bool TwitterClient::userShow(const std::string& user, bool isId) {
  return !user.empty() && performGet(resourceUrl("users/show") + appendUserQuery(user, isId));
}

bool TwitterClient::friendsGet(const std::string& user, bool isId) {
  return performGet(resourceUrl("statuses/friends") + appendUserQuery(user, isId));
}

bool TwitterClient::followersGet(const std::string& user, bool isId) {
  return performGet(resourceUrl("statuses/followers") + appendUserQuery(user, isId));
}

bool TwitterClient::directMessagesGet(const std::string& sinceId) {
  return performGet(resourceUrl("direct_messages") + (sinceId.empty() ? "" : "?since_id=" + urlEncode(sinceId)));
}

bool TwitterClient::directMessageSend(const std::string& user, const std::string& text, bool isId) {
  if (user.empty() || text.empty()) return false;
  // The recipient goes in the URL query and the message text goes in the body.
  return performPost(resourceUrl("direct_messages/new") + appendUserQuery(user, isId), "text=" + urlEncode(text));
}

bool TwitterClient::directMessagesSentGet() { return performGet(resourceUrl("direct_messages/sent")); }

bool TwitterClient::directMessageDestroy(const std::string& id) {
  return allDigits(id) && performDelete(resourceUrl("direct_messages/destroy/" + id));
}

bool TwitterClient::friendshipCreate(const std::string& user, bool isId) {
  return !user.empty() && performPost(resourceUrl("friendships/create") + appendUserQuery(user, isId), "text=dummy");
}

bool TwitterClient::friendshipDestroy(const std::string& user, bool isId) {
  return !user.empty() && performDelete(resourceUrl("friendships/destroy") + appendUserQuery(user, isId));
}

bool TwitterClient::friendshipShow(const std::string& user, bool isId) {
  std::string q;
  // Uses target_ parameter names rather than those from appendUserQuery; an empty user sends no
  // selector.
  if (!user.empty()) q = std::string(isId ? "?target_id=" : "?target_screen_name=") + urlEncode(user);
  return performGet(resourceUrl("friendships/show") + q);
}

bool TwitterClient::friendsIdsGet(const std::string& cursor, const std::string& user, bool isId) {
  std::string q = appendUserQuery(user, isId);
  // The cursor joins with '?' or '&', depending on whether a user selector came first.
  if (!cursor.empty()) q += (q.empty() ? "?cursor=" : "&cursor=") + urlEncode(cursor);
  return performGet(resourceUrl("friends/ids") + q);
}

bool TwitterClient::followersIdsGet(const std::string& cursor, const std::string& user, bool isId) {
  std::string q = appendUserQuery(user, isId);
  if (!cursor.empty()) q += (q.empty() ? "?cursor=" : "&cursor=") + urlEncode(cursor);
  return performGet(resourceUrl("followers/ids") + q);
}

bool TwitterClient::rateLimitGet() { return performGet(resourceUrl("account/rate_limit_status")); }
bool TwitterClient::credentialsVerify() { return performGet(resourceUrl("account/verify_credentials")); }
bool TwitterClient::favoritesGet() { return performGet(resourceUrl("favorites")); }

bool TwitterClient::favoriteCreate(const std::string& id) {
  return allDigits(id) && performPost(resourceUrl("favorites/create/" + id), "text=dummy");
}

bool TwitterClient::favoriteDestroy(const std::string& id) {
  return allDigits(id) && performDelete(resourceUrl("favorites/destroy/" + id));
}

bool TwitterClient::blockCreate(const std::string& user) {
  // The screen name goes into the path unencoded, hence the isScreenName check.
  return isScreenName(user) && performPost(resourceUrl("blocks/create/" + user), "text=dummy");
}

bool TwitterClient::blockDestroy(const std::string& user) {
  return isScreenName(user) && performDelete(resourceUrl("blocks/destroy/" + user));
}

bool TwitterClient::blocksListGet(const std::string& cursor, bool includeEntities, bool skipStatus) {
  std::vector<std::string> p;
  if (includeEntities) p.push_back("include_entities=true");
  if (skipStatus) p.push_back("skip_status=true");
  if (!cursor.empty()) p.push_back("cursor=" + urlEncode(cursor));
  return performGet(resourceUrl("blocks/list") + joinQuery(p));
}

bool TwitterClient::blocksIdsGet(const std::string& cursor, bool stringifyIds) {
  std::vector<std::string> p;
  if (stringifyIds) p.push_back("stringify_ids=true");
  if (!cursor.empty()) p.push_back("cursor=" + urlEncode(cursor));
  return performGet(resourceUrl("blocks/ids") + joinQuery(p));
}

bool TwitterClient::savedSearchesGet() { return performGet(resourceUrl("saved_searches")); }

bool TwitterClient::savedSearchShow(const std::string& id) {
  return allDigits(id) && performGet(resourceUrl("saved_searches/show/" + id));
}

bool TwitterClient::savedSearchCreate(const std::string& query) {
  return performPost(resourceUrl("saved_searches/create"), "query=" + urlEncode(query));
}

bool TwitterClient::savedSearchDestroy(const std::string& id) {
  return allDigits(id) && performDelete(resourceUrl("saved_searches/destroy/" + id));
}

// Endpoints with no parameters, so only the path and format extension are sent.
bool TwitterClient::trendsGet() { return performGet(resourceUrl("trends")); }
bool TwitterClient::trendsDailyGet() { return performGet(resourceUrl("trends/daily")); }
bool TwitterClient::trendsWeeklyGet() { return performGet(resourceUrl("trends/weekly")); }
bool TwitterClient::trendsCurrentGet() { return performGet(resourceUrl("trends/current")); }
bool TwitterClient::trendsAvailableGet() { return performGet(resourceUrl("trends/available")); }
