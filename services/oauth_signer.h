// OAuth 1.0 request signing with HMAC-SHA1 and the service's token answers.
#pragma once

#include <map>
#include <string>
#include <string_view>

enum RequestKind : int { kRequestGet = 1, kRequestPost = 2, kRequestDelete = 3 };

// Encoded parameter name -> encoded value; repeated names are kept (in arrival order).
using ParameterMap = std::multimap<std::string, std::string>;

class OAuthSigner {
 public:
  std::string getConsumerKey() const { return consumerKey_; }
  std::string getConsumerSecret() const { return consumerSecret_; }
  std::string getTokenKey() const { return tokenKey_; }
  std::string getTokenSecret() const { return tokenSecret_; }
  std::string getPin() const { return pin_; }
  std::string getNonce() const { return nonce_; }
  std::string getTimestamp() const { return timestamp_; }
  std::string getScreenName() const { return screenName_; }
  void setConsumerKey(std::string v) { consumerKey_ = std::move(v); }
  void setConsumerSecret(std::string v) { consumerSecret_ = std::move(v); }
  void setTokenKey(std::string v) { tokenKey_ = std::move(v); }
  void setTokenSecret(std::string v) { tokenSecret_ = std::move(v); }
  void setPin(std::string v) { pin_ = std::move(v); }
  void setNonce(std::string v) { nonce_ = std::move(v); }
  void setTimestamp(std::string v) { timestamp_ = std::move(v); }
  void setScreenName(std::string v) { screenName_ = std::move(v); }
  OAuthSigner copy() const { return *this; }

  // "Authorization: OAuth " and the quoted oauth_ parameters, signed over the URL's query and the
  // form body. `callback`, when non-empty, goes in as oauth_callback (token requests).
  bool buildAuthorizationHeader(RequestKind kind, const std::string& url, const std::string& formBody,
                                std::string& headerLine, bool includeVerifier, std::string_view callback = {});

  // Reads a form answer ("oauth_token", "oauth_token_secret", optional "screen_name", any order).
  // Without both token values it answers false and changes nothing.
  bool parseTokenResponse(std::string_view text);

  // Timestamp = seconds since the epoch; nonce = those seconds followed by random bits in hex.
  void generateNonceAndTimestamp();
  // Splits "a=1&b=2". With `encodeValues` the values are raw text and are encoded as given; without,
  // the text is form-encoded and every name and value is decoded, then encoded again.
  // A piece without "=" is a name with an empty value.
  static void parseParameters(std::string_view text, bool encodeValues, ParameterMap& map);
  bool collectOAuthParameters(bool includeVerifier, const std::string& signature, ParameterMap& map,
                              bool freshNonce);
  // "name=value" (or name="value" for ","), sorted by name then value, joined by the separator.
  static bool joinParameters(const ParameterMap& map, std::string& out, std::string_view separator);
  // Method & encoded base URL & encoded parameter text.
  static bool buildBaseString(RequestKind kind, std::string_view url, const ParameterMap& map, std::string& out);
  bool computeSignature(RequestKind kind, const std::string& url, const ParameterMap& map, std::string& signature);

 private:
  std::string consumerKey_;
  std::string consumerSecret_;
  std::string tokenKey_;
  std::string tokenSecret_;
  std::string pin_;
  std::string nonce_;
  std::string timestamp_;
  std::string screenName_;
};
