/*
 * Tests OAuthSigner end to end: parsing form-encoded text into a ParameterMap, sorting and joining
 * it, building the signature base string with a normalised URL, HMAC-SHA1 signing, building the
 * Authorization header line, making nonces and timestamps, and parsing token answers. Expected
 * signatures come from an HMAC computed directly with OpenSSL, so the signer is never checked
 * against its own output. headerValue and headerNames read the header line back by plain text
 * search. signAndCheck repeats the signer's pipeline (parse query and body, collect the oauth_
 * parameters, build the base, sign) with the same nonce and timestamp to confirm the header's
 * signature.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>
#include <set>
#include <string>

#include "encoding.h"
#include "oauth_signer.h"

namespace {

// Reference signature: HMAC-SHA1 of the base string under the key, Base64-encoded, then
// percent-encoded as it would appear in a header value.
std::string opensslSignature(const std::string& base, const std::string& key) {
  unsigned char mac[20];
  unsigned int n = 0;
  HMAC(EVP_sha1(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(base.data()), base.size(),
       mac, &n);
  // The 20-byte MAC encodes to 28 Base64 characters plus a terminating NUL, so 29 bytes fit in 32.
  unsigned char b64[32];
  const int len = EVP_EncodeBlock(b64, mac, int(n));
  return urlEncode(std::string(reinterpret_cast<char*>(b64), size_t(len)));
}

// The value of one quoted parameter of a header line; "" when absent.
std::string headerValue(const std::string& header, const std::string& name) {
  const std::string key = name + "=\"";
  // Requiring a space or comma before the name keeps a short name such as "token" from matching
  // the tail of "oauth_token=\"".
  size_t at = header.find(" " + key);
  if (at == std::string::npos) at = header.find("," + key);
  if (at == std::string::npos) return {};
  // Skips the one-character separator and the name with its opening quote, landing on the first
  // value character.
  at += 1 + key.size();
  // With no closing quote, find gives npos and substr returns the rest of the line.
  return header.substr(at, header.find('"', at) - at);
}

// The names of the quoted items after "OAuth ", in order.
std::vector<std::string> headerNames(const std::string& header) {
  std::vector<std::string> names;
  size_t pos = header.find("OAuth ");
  if (pos == std::string::npos) return names;
  // Skips the six characters of "OAuth ". This assumes items are separated by exactly one comma
  // with no space after it.
  pos += 6;
  while (pos < header.size()) {
    const size_t eq = header.find("=\"", pos);
    if (eq == std::string::npos) break;
    names.push_back(header.substr(pos, eq - pos));
    const size_t close = header.find('"', eq + 2);
    if (close == std::string::npos) break;
    pos = close + 2;  // past the quote and the comma
  }
  return names;
}

bool allOf(const std::string& s, const char* set) {
  // An empty string counts as false, so an empty timestamp fails the digit check.
  return !s.empty() && s.find_first_not_of(set) == std::string::npos;
}

// Fixed nonce and timestamp make the signature deterministic, so it can be compared with a known
// value.
OAuthSigner appendixASigner() {
  OAuthSigner s;
  s.setConsumerKey("dpf43f3p2l4k3l03");
  s.setConsumerSecret("kd24iq12o263ja94");
  s.setTokenKey("nnch734d00sl2jdk");
  s.setTokenSecret("pfsferu6ol9j7j98");
  s.setNonce("kllo9940pd9333jh");
  s.setTimestamp("1191242096");
  return s;
}

TEST(OAuthSigner, OAuthCore10AppendixAExample) {
  OAuthSigner s = appendixASigner();
  ParameterMap map;
  // false marks the text as already percent-encoded; the values are normalised, not encoded again.
  OAuthSigner::parseParameters("file=vacation.jpg&size=original", false, map);
  // Adds the oauth_ parameters to the map. The expected base shows six: consumer key, nonce,
  // signature method, timestamp, token and version.
  ASSERT_TRUE(s.collectOAuthParameters(false, {}, map, false));
  std::string base;
  ASSERT_TRUE(OAuthSigner::buildBaseString(kRequestGet, "http://photos.example.net/photos", map, base));
  EXPECT_EQ(base,
            "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3Ddpf43f3p2l4k3l03"
            "%26oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1191242096"
            "%26oauth_token%3Dnnch734d00sl2jdk%26oauth_version%3D1.0%26size%3Doriginal");
  std::string signature;
  ASSERT_TRUE(s.computeSignature(kRequestGet, "http://photos.example.net/photos", map, signature));
  EXPECT_EQ(signature, "tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D");
}

TEST(OAuthSigner, Rfc5849BaseStringExample) {
  // Repeated names, a name needing encoding, a value already holding an escape, "+" as a space in
  // the body, and a body field without "=".
  ParameterMap map;
  // Both calls add to the same map, so repeated names such as a3 are kept. In the second call "c2"
  // with no "=" becomes an empty value ("c2%3D"), and "2+q" becomes "2%20q", which the base
  // encodes again as "2%2520q".
  OAuthSigner::parseParameters("b5=%3D%253D&a3=a&c%40=&a2=r%20b", false, map);
  OAuthSigner::parseParameters("c2&a3=2+q", false, map);
  map.emplace("oauth_consumer_key", "9djdj82h48djs9d2");
  map.emplace("oauth_token", "kkg2d1bg8f75shh5");
  map.emplace("oauth_signature_method", "HMAC-SHA1");
  map.emplace("oauth_timestamp", "137131201");
  map.emplace("oauth_nonce", "7d8f3e4a");
  std::string base;
  ASSERT_TRUE(OAuthSigner::buildBaseString(kRequestPost, "http://example.com/request", map, base));
  EXPECT_EQ(base,
            "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26c%2540"
            "%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26oauth_signature_method"
            "%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5");
}

TEST(OAuthSigner, BaseUrlIsNormalised) {
  // Scheme and host are lower-cased and the path keeps its case. A port is dropped only when it is
  // the scheme's default: 443 for https, 80 for http. 8443 stays, and so does :80 under https.
  const std::pair<std::string, std::string> cases[] = {
      {"HTTPS://Api.Example.TEST:443/1.1/Path.json", "https://api.example.test/1.1/Path.json"},
      {"https://api.example.test:8443/x", "https://api.example.test:8443/x"},
      {"http://Example.com:80/request", "http://example.com/request"},
      {"https://example.com:80/request", "https://example.com:80/request"},
      {"https://example.com", "https://example.com"},
  };
  for (const auto& [url, normal] : cases) {
    std::string got;
    // An empty map leaves nothing after the second "&".
    OAuthSigner::buildBaseString(kRequestGet, url, {}, got);
    EXPECT_EQ(got, "GET&" + urlEncode(normal) + "&") << url;
  }
}

TEST(OAuthSigner, JoinSortsByNameThenValueAndKeepsRepeats) {
  struct Case {
    std::string text, joined;
  };
  // "a2=1" sorts before "a=2" as whole text because '2' (0x32) precedes '=' (0x3D). Sorting by
  // name first puts "a" before "a2".
  const Case cases[] = {
      {"a2=1&a=2", "a=2&a2=1"},  // whole "name=value" texts would put "a2=1" first
      {"a=2&a=1", "a=1&a=2"},    // repeats kept, ordered by value
      {"b=x&a=y&a=", "a=&a=y&b=x"},
      {"z=%7E&z=~", "z=~&z=~"},  // normalised before sorting
  };
  for (const Case& c : cases) {
    ParameterMap map;
    OAuthSigner::parseParameters(c.text, false, map);
    std::string out;
    EXPECT_TRUE(OAuthSigner::joinParameters(map, out, "&"));
    EXPECT_EQ(out, c.joined) << c.text;
  }
  // With "," as separator, each value is quoted, as in a header line.
  ParameterMap map{{"b", "2"}, {"a", "1"}};
  std::string out;
  EXPECT_TRUE(OAuthSigner::joinParameters(map, out, ","));
  EXPECT_EQ(out, "a=\"1\",b=\"2\"");
  // An empty map returns false and still clears out.
  EXPECT_FALSE(OAuthSigner::joinParameters(ParameterMap{}, out, "&"));
  EXPECT_EQ(out, "");
}

TEST(OAuthSigner, ParseParametersEncodesRawValuesOrNormalisesEncodedOnes) {
  ParameterMap raw;
  // true means raw values. The space is percent-encoded, the empty segment between "&&" is
  // dropped, and "flag" gets an empty value.
  OAuthSigner::parseParameters("q=a b&&n=1&flag", true, raw);
  std::string out;
  OAuthSigner::joinParameters(raw, out, "&");
  EXPECT_EQ(out, "flag=&n=1&q=a%20b");
  ParameterMap encoded;
  // Encoded input is normalised: lower-case escapes become upper case, and "+" becomes %20.
  OAuthSigner::parseParameters("q=a%20b&r=a+b&s=%e2%82%ac", false, encoded);
  OAuthSigner::joinParameters(encoded, out, "&");
  EXPECT_EQ(out, "q=a%20b&r=a%20b&s=%E2%82%AC");
  ParameterMap none;
  OAuthSigner::parseParameters("", false, none);
  EXPECT_TRUE(none.empty());
}

// Signs a request, then checks the header line against a signature recomputed from the same nonce
// and timestamp, and returns the header.
std::string signAndCheck(OAuthSigner& s, RequestKind kind, const std::string& url, const std::string& body,
                         bool verifier, std::string* base = nullptr) {
  // The header's nonce and timestamp are checked against the signer's, so the base can be
  // recomputed from the same values.
  std::string header;
  EXPECT_TRUE(s.buildAuthorizationHeader(kind, url, body, header, verifier));
  EXPECT_EQ(header.rfind("Authorization: OAuth ", 0), 0u) << header;
  EXPECT_EQ(headerValue(header, "oauth_nonce"), s.getNonce());
  EXPECT_EQ(headerValue(header, "oauth_timestamp"), s.getTimestamp());
  ParameterMap map;
  const size_t q = url.find('?');
  // The query is parsed as already encoded. The URL passed to buildBaseString excludes it; with no
  // "?", substr(0, npos) keeps the whole URL.
  if (q != std::string::npos) OAuthSigner::parseParameters(url.substr(q + 1), false, map);
  OAuthSigner::parseParameters(body, false, map);
  // The stored nonce and timestamp are reused, so this map matches the one the header was signed
  // from.
  s.collectOAuthParameters(verifier, {}, map, false);
  std::string b;
  OAuthSigner::buildBaseString(kind, url.substr(0, q), map, b);
  if (base) *base = b;
  // Key: encoded consumer secret, "&", encoded token secret. An empty token secret leaves the
  // trailing "&".
  EXPECT_EQ(headerValue(header, "oauth_signature"),
            opensslSignature(b, urlEncode(s.getConsumerSecret()) + "&" + urlEncode(s.getTokenSecret())));
  return header;
}

TEST(OAuthSigner, HeaderOrderAndSpaceEncodedOnceInTheMapTwiceInTheBase) {
  OAuthSigner s;
  s.setConsumerKey("ck");
  s.setConsumerSecret("cs");
  s.setTokenKey("tk");
  s.setTokenSecret("ts");
  s.setPin("4321");
  std::string base;
  const std::string header =
      signAndCheck(s, kRequestGet, "https://api.test/1.1/search/tweets.json?count=5&q=a%20b", "", true, &base);
  // Header items appear in name order, oauth_signature among them. The verifier is present because
  // the call passed true and a pin is set.
  EXPECT_EQ(headerNames(header),
            (std::vector<std::string>{"oauth_consumer_key", "oauth_nonce", "oauth_signature", "oauth_signature_method",
                                      "oauth_timestamp", "oauth_token", "oauth_verifier", "oauth_version"}));
  // count, the oauth_ parameters, then q; the space as %2520 in the base string.
  const size_t count = base.find("count%3D5"), oauth = base.find("oauth_consumer_key"), q = base.find("q%3Da%2520b");
  ASSERT_NE(count, std::string::npos);
  ASSERT_NE(q, std::string::npos);
  EXPECT_LT(count, oauth);
  EXPECT_LT(oauth, q);
  // q is the last parameter in the sorted base, so its match must end exactly at the end of the
  // string.
  EXPECT_EQ(q + std::string("q%3Da%2520b").size(), base.size());
  // The request's own parameters are no part of the header.
  EXPECT_EQ(header.find("count"), std::string::npos);
  EXPECT_EQ(headerValue(header, "oauth_verifier"), "4321");
}

TEST(OAuthSigner, PostBodyIsEncodedOnceInTheParametersAndTwiceInTheBase) {
  OAuthSigner s;
  s.setConsumerKey("ck");
  s.setConsumerSecret("cs");
  std::string base;
  // The test encodes the body once, giving "hi%20%26%20bye"; the base string encodes it a second
  // time.
  signAndCheck(s, kRequestPost, "https://api.test/1.1/statuses/update.json", "status=" + urlEncode("hi & bye"),
               false, &base);
  EXPECT_NE(base.find("status%3Dhi%2520%2526%2520bye"), std::string::npos) << base;
}

TEST(OAuthSigner, EmptyTokenSecretKeyIsConsumerSecretAndAmpersand) {
  OAuthSigner s;
  s.setConsumerSecret("secret");
  ParameterMap map{{"a", "1"}};
  std::string base, signature;
  OAuthSigner::buildBaseString(kRequestGet, "https://h/x", map, base);
  ASSERT_TRUE(s.computeSignature(kRequestGet, "https://h/x", map, signature));
  // With no token secret set, the key is just the consumer secret followed by "&".
  EXPECT_EQ(signature, opensslSignature(base, "secret&"));
}

TEST(OAuthSigner, TokenAndVerifierOnlyWhenTheyApply) {
  OAuthSigner s;
  s.setConsumerKey("ck");
  // No token key is set, so no oauth_token. No verifier appears either, although true was passed
  // and no pin is set.
  std::string header = signAndCheck(s, kRequestGet, "https://h/oauth/request_token", "", true);
  EXPECT_EQ(header.find("oauth_token"), std::string::npos);
  EXPECT_EQ(header.find("oauth_verifier"), std::string::npos);
  s.setPin("999");
  s.setTokenKey("tok");
  // A pin is now set, but false is passed, so there is no verifier. The token key does appear.
  header = signAndCheck(s, kRequestGet, "https://h/1.1/x.json", "", false);
  EXPECT_EQ(headerValue(header, "oauth_token"), "tok");
  EXPECT_EQ(header.find("oauth_verifier"), std::string::npos);
  // true with a pin set brings the verifier in.
  header = signAndCheck(s, kRequestGet, "https://h/oauth/access_token", "", true);
  EXPECT_EQ(headerValue(header, "oauth_verifier"), "999");
}

TEST(OAuthSigner, HeaderValuesArePercentEncoded) {
  OAuthSigner s;
  s.setConsumerKey("key with \"quote\",comma");
  s.setConsumerSecret("s&cret");
  s.setTokenKey("t/k");
  const std::string header = signAndCheck(s, kRequestGet, "https://h/x", "", false);
  EXPECT_EQ(headerValue(header, "oauth_consumer_key"), "key%20with%20%22quote%22%2Ccomma");
  EXPECT_EQ(headerValue(header, "oauth_token"), "t%2Fk");
  // Seven names: the eight of a full header without oauth_verifier, since false was passed.
  EXPECT_EQ(headerNames(header).size(), 7u);
}

TEST(OAuthSigner, BaseStringsLongerThan4032BytesGiveTheStandardSignature) {
  OAuthSigner s;
  s.setConsumerKey("ck");
  s.setConsumerSecret("cs");
  s.setTokenSecret("ts");
  std::string text;
  for (int i = 0; i < 800; ++i) text += "\xc3\xa9";  // 1600 bytes, 4800 once encoded
  std::string base;
  signAndCheck(s, kRequestPost, "https://h/1.1/statuses/update.json", "status=" + urlEncode(text), false, &base);
  // Confirms the base really exceeds twice 4032 bytes, so the comparison with OpenSSL covers a
  // long input.
  EXPECT_GT(base.size(), 2u * 4032);
}

TEST(OAuthSigner, UnknownKindGivesNoSignature) {
  OAuthSigner s;
  std::string signature = "stale", base;
  // An unknown kind fails and clears the output instead of leaving the stale value.
  EXPECT_FALSE(s.computeSignature(static_cast<RequestKind>(4), "https://h/x", {}, signature));
  EXPECT_EQ(signature, "");
  std::string header;
  // Kind 0 still yields a header, but one without an oauth_signature item.
  EXPECT_TRUE(s.buildAuthorizationHeader(static_cast<RequestKind>(0), "https://h/x", "", header, false));
  EXPECT_EQ(header.find("oauth_signature="), std::string::npos);
}

TEST(OAuthSigner, NonceIsFreshEveryTimeAndLeavesTheCRandomGeneratorAlone) {
  OAuthSigner s;
  // Seed, record the first value, then reseed. If rand returns the same value after 50 nonce
  // generations, generateNonceAndTimestamp consumed nothing from the C generator.
  std::srand(1234);
  const int expected = std::rand();
  std::srand(1234);
  std::set<std::string> nonces;
  for (int i = 0; i < 50; ++i) {
    s.generateNonceAndTimestamp();
    ASSERT_TRUE(allOf(s.getTimestamp(), "0123456789"));
    ASSERT_NE(s.getTimestamp()[0], '0');
    const std::string nonce = s.getNonce();
    // Each nonce starts with the timestamp, followed only by lower-case hex digits.
    ASSERT_EQ(nonce.rfind(s.getTimestamp(), 0), 0u);
    ASSERT_TRUE(allOf(nonce.substr(s.getTimestamp().size()), "0123456789abcdef"));
    nonces.insert(nonce);
  }
  // Fifty distinct nonces: no repeats across calls, even within one timestamp.
  EXPECT_EQ(nonces.size(), 50u);
  EXPECT_EQ(std::rand(), expected);
}

TEST(OAuthSigner, TokenAnswersParseAsForms) {
  struct Case {
    std::string text;
    bool ok;
    std::string key, secret, screenName;
  };
  // Order does not matter and extra fields are ignored. screen_name changes only when present,
  // values are percent-decoded, and a trailing newline is tolerated. Every failing case (empty
  // text, a missing or empty token, a misspelt name, a JSON error body) leaves all three old
  // values untouched.
  const Case cases[] = {
      {"oauth_token=T1&oauth_token_secret=S1&oauth_callback_confirmed=true", true, "T1", "S1", "old-name"},
      {"oauth_token_secret=S2&oauth_token=T2", true, "T2", "S2", "old-name"},
      {"oauth_token=T3&oauth_token_secret=S3", true, "T3", "S3", "old-name"},
      {"oauth_token=T4&oauth_token_secret=S4&user_id=7&screen_name=pilot_1", true, "T4", "S4", "pilot_1"},
      {"screen_name=pilot_2&oauth_token=T5&oauth_token_secret=S5&x_auth_expires=0", true, "T5", "S5", "pilot_2"},
      {"oauth_token=a%2Bb&oauth_token_secret=c%3D%3D\n", true, "a+b", "c==", "old-name"},
      {"", false, "old-key", "old-secret", "old-name"},
      {"oauth_token=T6", false, "old-key", "old-secret", "old-name"},
      {"oauth_token_secret=S7&screen_name=x", false, "old-key", "old-secret", "old-name"},
      {"oauth_tokenx=T8&oauth_token_secret=S8", false, "old-key", "old-secret", "old-name"},
      {"oauth_token=&oauth_token_secret=S9", false, "old-key", "old-secret", "old-name"},
      {"{\"errors\":[{\"code\":32,\"message\":\"Could not authenticate you.\"}]}", false, "old-key", "old-secret",
       "old-name"},
  };
  for (const Case& c : cases) {
    OAuthSigner s;
    s.setTokenKey("old-key");
    s.setTokenSecret("old-secret");
    s.setScreenName("old-name");
    EXPECT_EQ(s.parseTokenResponse(c.text), c.ok) << c.text;
    EXPECT_EQ(s.getTokenKey(), c.key) << c.text;
    EXPECT_EQ(s.getTokenSecret(), c.secret) << c.text;
    EXPECT_EQ(s.getScreenName(), c.screenName) << c.text;
  }
}

}  // namespace
