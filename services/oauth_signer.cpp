/*
 * Signs requests with OAuth 1.0 HMAC-SHA1, using the consumer and token credentials held in
 * OAuthSigner. buildAuthorizationHeader drives the work: it gathers the query and form parameters
 * and adds the oauth_ fields with a new nonce and timestamp. It then builds the base string, signs
 * it over the two secrets, and rebuilds a map of only the oauth_ fields plus the signature for the
 * header. The nonce and timestamp are members, so the header repeats the signed values only
 * because the second collection passes freshNonce false. parseTokenResponse stores the token pair
 * the service answers with.
 */
#include "oauth_signer.h"

#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "encoding.h"
#include "sha1.h"

namespace {

// Erases every entry with the name first, so an oauth_ name that arrived in the query or body ends
// with exactly one value.
void replaceParameter(ParameterMap& map, const std::string& name, const std::string& value) {
  map.erase(name);
  map.emplace(name, value);
}

// Any value outside the three kinds gives null, which makes buildBaseString fail.
const char* kindPrefix(RequestKind kind) {
  switch (kind) {
    case kRequestGet: return "GET&";
    case kRequestPost: return "POST&";
    case kRequestDelete: return "DELETE&";
  }
  return nullptr;
}

// Scheme and host in lower case, without the scheme's default port: the form the receiving side
// rebuilds from the request, whatever the spelling of the URL.
std::string normalizedBaseUrl(std::string_view url) {
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return std::string(url);
  // With no '/' after the authority, find gives npos and min clamps it to the end of the URL.
  const size_t authorityEnd = std::min(url.find('/', schemeEnd + 3), url.size());
  std::string scheme(url.substr(0, schemeEnd));
  std::string authority(url.substr(schemeEnd + 3, authorityEnd - schemeEnd - 3));
  for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : authority) c = char(std::tolower(static_cast<unsigned char>(c)));
  const std::string defaultPort = scheme == "https" ? ":443" : scheme == "http" ? ":80" : "";
  // Only the scheme's own default port is dropped: https with :443 loses it, :8443 keeps it, and
  // an authority that is only ":443" stays whole. The path keeps its case.
  if (!defaultPort.empty() && authority.size() > defaultPort.size() &&
      authority.compare(authority.size() - defaultPort.size(), defaultPort.size(), defaultPort) == 0)
    authority.resize(authority.size() - defaultPort.size());
  return scheme + "://" + authority + std::string(url.substr(authorityEnd));
}

}  // namespace

void OAuthSigner::generateNonceAndTimestamp() {
  // The service needs the time of day here: the timestamp is checked against its own clock.
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  timestamp_ = std::to_string(seconds);
  uint64_t bits = 0;
  // RAND_bytes reports success with 1; on any other result the counter path replaces the bits.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&bits), sizeof bits) != 1) {
    // Never repeat a nonce even without the generator: fall back to a process-wide counter.
    static std::atomic<uint64_t> counter{0};
    bits = ++counter ^ uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  char hex[17];
  // hex holds up to 16 digits plus the terminator; leading zeros are not printed, so the nonce
  // length varies.
  std::snprintf(hex, sizeof hex, "%" PRIx64, bits);
  nonce_ = timestamp_ + hex;
}

void OAuthSigner::parseParameters(std::string_view text, bool encodeValues, ParameterMap& map) {
  size_t start = 0;
  // Using <= lets the piece after the last '&' be read; empty pieces from "&&" or a trailing '&'
  // are skipped.
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    if (!piece.empty()) {
      const size_t eq = piece.find('=');
      const std::string_view name = piece.substr(0, eq);
      const std::string_view value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
      // Without encodeValues, decoding and then encoding normalizes form text: "a+b" becomes "a b"
      // and then "a%20b".
      if (encodeValues)
        map.emplace(urlEncode(name), urlEncode(value));
      else
        map.emplace(urlEncode(urlDecode(name)), urlEncode(urlDecode(value)));
    }
    start = end + 1;
  }
}

// Each oauth_ name already in the map is replaced. Because the fixed fields are always added, the
// result is always true. An empty signature leaves oauth_signature out, which the signing pass
// needs.
bool OAuthSigner::collectOAuthParameters(bool includeVerifier, const std::string& signature, ParameterMap& map,
                                         bool freshNonce) {
  if (freshNonce) generateNonceAndTimestamp();
  replaceParameter(map, "oauth_consumer_key", urlEncode(consumerKey_));
  replaceParameter(map, "oauth_nonce", urlEncode(nonce_));
  if (!signature.empty()) replaceParameter(map, "oauth_signature", signature);
  replaceParameter(map, "oauth_signature_method", "HMAC-SHA1");
  replaceParameter(map, "oauth_timestamp", urlEncode(timestamp_));
  if (!tokenKey_.empty()) replaceParameter(map, "oauth_token", urlEncode(tokenKey_));
  if (includeVerifier && !pin_.empty()) replaceParameter(map, "oauth_verifier", urlEncode(pin_));
  replaceParameter(map, "oauth_version", "1.0");
  return !map.empty();
}

bool OAuthSigner::joinParameters(const ParameterMap& map, std::string& out, std::string_view separator) {
  out.clear();
  std::vector<std::pair<std::string_view, std::string_view>> entries;
  entries.reserve(map.size());
  for (const auto& [name, value] : map) entries.emplace_back(name, value);
  // Names first, then values, byte by byte: "a" sorts before "a2" whatever their values.
  std::sort(entries.begin(), entries.end());
  // The "," separator selects header form, where each value is wrapped in quotes; "&" gives the
  // bare form used in the base string.
  const bool quoted = separator == ",";
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += separator;
    out += entries[i].first;
    out += quoted ? "=\"" : "=";
    out += entries[i].second;
    if (quoted) out += '"';
  }
  return !out.empty();
}

bool OAuthSigner::buildBaseString(RequestKind kind, std::string_view url, const ParameterMap& map,
                                  std::string& out) {
  out.clear();
  const char* prefix = kindPrefix(kind);
  if (prefix == nullptr) return false;
  std::string parameters;
  joinParameters(map, parameters, "&");
  // The parameter text is encoded again as a whole, so its '=' and '&' become %3D and %26, and
  // each earlier %XX becomes %25XX.
  out = prefix + urlEncode(normalizedBaseUrl(url)) + "&" + urlEncode(parameters);
  return true;
}

bool OAuthSigner::computeSignature(RequestKind kind, const std::string& url, const ParameterMap& map,
                                   std::string& signature) {
  signature.clear();
  std::string base;
  if (!buildBaseString(kind, url, map, base)) return false;
  // The key is always two encoded parts around '&'; with no token secret it still ends in '&'.
  const std::string key = urlEncode(consumerSecret_) + "&" + urlEncode(tokenSecret_);
  // HmacSha1 takes int32_t lengths, so longer inputs are refused rather than passed on as negative
  // values.
  if (base.size() > 0x7FFFFFFF || key.size() > 0x7FFFFFFF) return false;
  uint8_t digest[Sha1::kDigestSize];
  HmacSha1 hmac;
  if (!hmac.compute(reinterpret_cast<const uint8_t*>(base.data()), int32_t(base.size()),
                    reinterpret_cast<const uint8_t*>(key.data()), int32_t(key.size()), digest))
    return false;
  // Base64 can contain '+', '/' and '=', so the signature is percent-encoded before it goes into
  // the header.
  signature = urlEncode(base64Encode(digest, sizeof digest));
  return !signature.empty();
}

bool OAuthSigner::buildAuthorizationHeader(RequestKind kind, const std::string& url, const std::string& formBody,
                                           std::string& headerLine, bool includeVerifier,
                                           std::string_view callback) {
  headerLine.clear();
  ParameterMap map;
  const size_t q = url.find('?');
  const std::string baseUrl = url.substr(0, q);
  // Only the part before '?' is signed as the URL; the query's pairs join the body's pairs in the
  // parameter map.
  if (q != std::string::npos) parseParameters(std::string_view(url).substr(q + 1), false, map);
  parseParameters(formBody, false, map);
  collectOAuthParameters(includeVerifier, {}, map, true);
  if (!callback.empty()) replaceParameter(map, "oauth_callback", urlEncode(callback));
  std::string signature;
  computeSignature(kind, baseUrl, map, signature);
  // The header carries only the oauth_ fields, not the request's own parameters, so the map is
  // rebuilt.
  map.clear();
  collectOAuthParameters(includeVerifier, signature, map, false);
  if (!callback.empty()) replaceParameter(map, "oauth_callback", urlEncode(callback));
  std::string joined;
  joinParameters(map, joined, ",");
  headerLine = "Authorization: OAuth " + joined;
  return !headerLine.empty();
}

bool OAuthSigner::parseTokenResponse(std::string_view text) {
  std::string token, secret, screenName;
  bool haveToken = false, haveSecret = false, haveScreenName = false;
  size_t start = 0;
  // Pieces without '=' are skipped, and unknown names are read and dropped.
  while (start < text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    const size_t eq = piece.find('=');
    if (eq != std::string_view::npos) {
      const std::string name = urlDecode(piece.substr(0, eq));
      std::string value = urlDecode(piece.substr(eq + 1));
      // Answers may end in a line break; it is no part of the value.
      while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
      if (name == "oauth_token") {
        token = std::move(value);
        haveToken = true;
      } else if (name == "oauth_token_secret") {
        secret = std::move(value);
        haveSecret = true;
      } else if (name == "screen_name") {
        screenName = std::move(value);
        haveScreenName = true;
      }
    }
    start = end + 1;
  }
  // Both token values must be present and non-empty before any member changes; a missing
  // screen_name leaves the stored one as it was.
  if (!haveToken || !haveSecret || token.empty() || secret.empty()) return false;
  tokenKey_ = std::move(token);
  tokenSecret_ = std::move(secret);
  if (haveScreenName) screenName_ = std::move(screenName);
  return true;
}
