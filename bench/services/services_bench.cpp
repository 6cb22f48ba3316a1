// Digest and signing costs: one signed request is what the UI thread pays before every transfer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "encoding.h"
#include "oauth_signer.h"
#include "sha1.h"

namespace {

// Hashes range(0) bytes of 0x5A in full each pass (reset, update, final, digest), for 64, 4096 and
// 65536 bytes; bytes processed give the throughput.
void BM_Sha1(benchmark::State& state) {
  const std::vector<uint8_t> data(size_t(state.range(0)), 0x5A);
  uint8_t digest[Sha1::kDigestSize];
  Sha1 sha;
  for (auto _ : state) {
    sha.reset();
    sha.update(data.data(), uint32_t(data.size()));
    sha.final();
    sha.getDigest(digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha1)->Arg(64)->Arg(4096)->Arg(65536);

void BM_HmacSha1(benchmark::State& state) {
  // The key joins two secrets with '&', the OAuth 1.0 signing-key form, 28 bytes long.
  const std::string message(size_t(state.range(0)), 'm'), key = "consumer-secret&token-secret";
  uint8_t digest[Sha1::kDigestSize];
  HmacSha1 hmac;
  for (auto _ : state) {
    hmac.compute(reinterpret_cast<const uint8_t*>(message.data()), int32_t(message.size()),
                 reinterpret_cast<const uint8_t*>(key.data()), int32_t(key.size()), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_HmacSha1)->Arg(512)->Arg(8192);

// Each pass builds a complete Authorization header for a POST with the same form body; the header
// string is reused, not reallocated.
void BM_SignStatusUpdate(benchmark::State& state) {
  OAuthSigner signer;
  signer.setConsumerKey("bench-consumer-key-0123456789");
  signer.setConsumerSecret("bench-consumer-secret-abcdefghijklmnopqrstuv");
  signer.setTokenKey("1234567890-benchaccesstokenabcdefghijklmnopqrst");
  signer.setTokenSecret("bench-access-secret-abcdefghijklmnopqrstu");
  const std::string body = "status=" + urlEncode("New high score: 1234560 on stage 5 \xe2\x98\x85");
  std::string header;
  for (auto _ : state) {
    signer.buildAuthorizationHeader(kRequestPost, "https://api.example.test/1.1/statuses/update.json", body, header,
                                    false);
    benchmark::DoNotOptimize(header);
  }
}
BENCHMARK(BM_SignStatusUpdate);

void BM_UrlEncode(benchmark::State& state) {
  std::string text;
  // Sixty-four copies of a phrase with spaces, an ampersand and bytes above 0x7F, all of which
  // urlEncode must escape.
  for (int i = 0; i < 64; ++i) text += "score \xc3\xa9t\xc3\xa9 & more ";
  for (auto _ : state) benchmark::DoNotOptimize(urlEncode(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_UrlEncode);

}  // namespace
