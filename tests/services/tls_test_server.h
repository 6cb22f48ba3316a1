// A small HTTPS server on 127.0.0.1 for the client tests: certificates are made at run time, every
// request that arrives is recorded, and a handler chooses the answer.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace servicestest {

// A private key with its certificate; frees both.
struct KeyAndCert {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  KeyAndCert() = default;
  KeyAndCert(KeyAndCert&& o) noexcept : key(std::exchange(o.key, nullptr)), cert(std::exchange(o.cert, nullptr)) {}
  KeyAndCert(const KeyAndCert&) = delete;
  ~KeyAndCert();
};

// A certificate authority made for one test run.
class TestCa {
 public:
  explicit TestCa(const std::string& commonName);
  // A server certificate for the given subject alternative names ("IP:127.0.0.1", "DNS:name").
  KeyAndCert issue(const std::string& altNames) const;
  // Writes the CA certificate as PEM into a fresh temporary folder; the path of the file.
  std::string writePem(const std::string& dir, const std::string& fileName) const;

 private:
  KeyAndCert ca_;
};

// A server certificate signed with its own key, and any certificate written as PEM (the file's path).
KeyAndCert selfSigned(const std::string& altNames);
std::string writeCertificatePem(const KeyAndCert& identity, const std::string& dir, const std::string& fileName);

// A temporary folder removed with its files at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct Request {
  std::string method;
  std::string target;  // path and query as they arrived
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string header(const std::string& name) const;  // case-insensitive; "" when absent
  std::string path() const { return target.substr(0, target.find('?')); }
  std::string query() const {
    const size_t q = target.find('?');
    return q == std::string::npos ? std::string() : target.substr(q + 1);
  }
};

struct Reply {
  enum Mode { kNormal, kStall, kEndless };
  Reply(int s, std::string b, Mode m = kNormal, std::vector<std::string> extra = {})
      : status(s), body(std::move(b)), mode(m), extraHeaders(std::move(extra)) {}
  int status = 200;
  std::string body;
  Mode mode = kNormal;
  std::vector<std::string> extraHeaders;
};

class TlsTestServer {
 public:
  using Handler = std::function<Reply(const Request&)>;
  TlsTestServer(const KeyAndCert& identity, Handler handler);
  ~TlsTestServer();
  uint16_t port() const { return port_; }
  std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<Request> requests() const;
  int handshakes() const { return handshakes_.load(); }

 private:
  void run();
  void serve(int fd);

  Handler handler_;
  void* ctx_ = nullptr;  // SSL_CTX*
  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> handshakes_{0};
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  std::thread thread_;
};

// The OAuth parameters of an Authorization header, values percent-decoded, in arrival order.
std::vector<std::pair<std::string, std::string>> authorizationParameters(const std::string& header);
// Recomputes the HMAC-SHA1 signature of a request as it arrived (OpenSSL's HMAC) and compares it with
// the one it carries. `baseUri` is "https://host:port".
bool signatureMatches(const Request& request, const std::string& baseUri, const std::string& consumerSecret,
                      const std::string& tokenSecret, std::string* why = nullptr);

}  // namespace servicestest
