// libFuzzer target: token answers from the service, and query or form texts that the signer parses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "oauth_signer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  OAuthSigner s;
  s.setTokenKey("k");
  s.setTokenSecret("s");
  s.setScreenName("n");
  if (s.parseTokenResponse(text)) {
    // Accepted answers always give both values.
    if (s.getTokenKey().empty() || s.getTokenSecret().empty()) std::abort();
  } else if (s.getTokenKey() != "k" || s.getTokenSecret() != "s" || s.getScreenName() != "n") {
    std::abort();  // a refused answer changes nothing
  }
  ParameterMap map;
  OAuthSigner::parseParameters(text, false, map);
  OAuthSigner::parseParameters(text, true, map);
  // Every value in a header is encoded: no quote or comma can break it up.
  auto checkHeader = [](const std::string& header) {
    const std::string params = header.substr(sizeof("Authorization: OAuth ") - 1);
    size_t quotes = 0, items = 1;
    for (char c : params) {
      quotes += c == '"';
      items += c == ',';
    }
    if (quotes != 2 * items) std::abort();
  };
  std::string header;
  s.buildAuthorizationHeader(kRequestPost, "https://h/x?" + text, text, header, true);
  checkHeader(header);
  // The text as a whole URL: scheme, authority and path as they come.
  s.buildAuthorizationHeader(kRequestGet, text, "", header, false);
  checkHeader(header);
  return 0;
}
