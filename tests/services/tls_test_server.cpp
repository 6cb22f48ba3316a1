/*
 * Makes throwaway certificates with OpenSSL and runs an HTTPS server on the loopback address that
 * handles one connection at a time for client tests. TestCa, selfSigned and the CA itself all get
 * their key and certificate from newKey and newCert, and the resulting KeyAndCert is handed to
 * TlsTestServer. Its constructor binds a free port and starts run on a worker thread, which passes
 * each accepted socket to serve. serve performs the handshake, parses one request, records it
 * under mutex_, asks the handler for a Reply and writes it in one of three modes. The destructor
 * sets stop_ before joining, and the short polls and timeouts let that flag end the thread's
 * loops; the signature helpers at the end recompute OAuth HMAC-SHA1 from recorded requests.
 */
#include "tls_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace servicestest {

namespace {

using Clock = std::chrono::steady_clock;
// Upper bound for one connection's handshake, reading and writing together: once it passes, retry
// in serve stops repeating, so a silent client holds the single server thread for at most ten
// seconds.
constexpr auto kConnectionLimit = std::chrono::seconds(10);

// Every set-up failure becomes an exception naming the step, so a bad certificate or socket aborts
// the test instead of leaving a half-built object behind.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test TLS set-up failed: ") + what);
}

EVP_PKEY* newKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  check(key != nullptr, "key");
  return key;
}

// Builds a v3 certificate. With issuer null, the subject also serves as the issuer name and the
// certificate is signed with its own key. Otherwise the issuer's subject and issuerKey are used.
// isCa chooses between CA extensions and server-leaf extensions, and altNames is read only for a
// leaf.
X509* newCert(EVP_PKEY* key, const std::string& cn, X509* issuer, EVP_PKEY* issuerKey, bool isCa,
              const std::string& altNames) {
  X509* cert = X509_new();
  check(cert != nullptr, "certificate");
  X509_set_version(cert, 2);
  unsigned char serial[8];
  // Eight random bytes form the serial, and clearing the top bit keeps that DER integer positive.
  RAND_bytes(serial, sizeof serial);
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
  BN_free(bn);
  // Back-dating by 3600 s tolerates small clock differences between this process and the verifier,
  // and notAfter lies 86400 s ahead.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1,
                             0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  // The issuer is passed to the extension context so that keyid:always can find the issuer's
  // subject key identifier; a self-issued certificate acts as its own issuer.
  X509V3_set_ctx(&v3, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
  // Each extension is parsed from its configuration string, copied into cert by X509_add_ext and
  // then freed; a string OpenSSL cannot parse throws through check.
  auto addExt = [&](int nid, const std::string& value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value.c_str());
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  };
  if (isCa) {
    addExt(NID_basic_constraints, "critical,CA:TRUE");
    addExt(NID_key_usage, "critical,keyCertSign,cRLSign");
    addExt(NID_subject_key_identifier, "hash");
  } else {
    addExt(NID_basic_constraints, "critical,CA:FALSE");
    addExt(NID_key_usage, "critical,digitalSignature");
    addExt(NID_ext_key_usage, "serverAuth");
    addExt(NID_subject_alt_name, altNames);
    // Only a CA-issued leaf gets an authority key identifier, which points at the CA's subject key
    // identifier added above.
    if (issuer) addExt(NID_authority_key_identifier, "keyid:always");
  }
  check(X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "sign");
  return cert;
}

// Lowers byte by byte for header-name comparison, and the unsigned char parameter keeps tolower
// defined for bytes above 127.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// Oracle encodings, kept apart from the library's own.
std::string pctEncode(const std::string& s) {
  // Keeps letters, digits and - . _ ~ and writes every other byte as %XX with upper-case hex. A
  // space becomes %20 and '&' becomes %26. buf holds the three characters plus the terminator.
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += char(c);
    } else {
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// Turns '+' into a space and a %XX with two hex digits into its byte, while a '%' not followed by
// two hex digits stays literal, so "a%2Bb+c" becomes "a+b c".
std::string formDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits on '&' and appends each non-empty piece as a decoded pair. A piece without '=' gets an
// empty value, "a=1&&b" skips its empty middle piece, and repeated names are all kept.
void addForm(const std::string& text, std::vector<std::pair<std::string, std::string>>& out) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(start, end - start);
    if (!piece.empty()) {
      const size_t eq = piece.find('=');
      out.emplace_back(formDecode(piece.substr(0, eq)),
                       eq == std::string::npos ? std::string() : formDecode(piece.substr(eq + 1)));
    }
    start = end + 1;
  }
}

}  // namespace

// Both frees accept null, and the move constructor nulls the source's pointers, so a moved-from
// object frees nothing.
KeyAndCert::~KeyAndCert() {
  X509_free(cert);
  EVP_PKEY_free(key);
}

TestCa::TestCa(const std::string& commonName) {
  ca_.key = newKey();
  ca_.cert = newCert(ca_.key, commonName, nullptr, nullptr, true, {});
}

// The new leaf is signed by this CA, and the caller owns the returned key and certificate.
KeyAndCert TestCa::issue(const std::string& altNames) const {
  KeyAndCert kc;
  kc.key = newKey();
  kc.cert = newCert(kc.key, "test server", ca_.cert, ca_.key, false, altNames);
  return kc;
}

// The leaf has no issuer and is signed by its own key, so only a client that trusts this exact
// certificate accepts it.
KeyAndCert selfSigned(const std::string& altNames) {
  KeyAndCert kc;
  kc.key = newKey();
  kc.cert = newCert(kc.key, "self-signed server", nullptr, nullptr, false, altNames);
  return kc;
}

// Writes only the certificate, never the key, to dir/fileName, replacing any existing file there.
std::string writeCertificatePem(const KeyAndCert& identity, const std::string& dir, const std::string& fileName) {
  const std::string path = dir + "/" + fileName;
  FILE* f = std::fopen(path.c_str(), "w");
  check(f != nullptr, "certificate file");
  PEM_write_X509(f, identity.cert);
  std::fclose(f);
  return path;
}

std::string TestCa::writePem(const std::string& dir, const std::string& fileName) const {
  return writeCertificatePem(ca_, dir, fileName);
}

// mkdtemp replaces the trailing XXXXXX in place and creates the folder; an unset or empty TMPDIR
// falls back to /tmp.
TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/corvane-services-XXXXXX";
  check(mkdtemp(templ.data()) != nullptr, "temporary folder");
  path_ = templ;
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// Scans the headers in arrival order and returns the first one whose name matches
// case-insensitively, so later duplicates are never seen.
std::string Request::header(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (lower(n) == lower(name)) return v;
  return {};
}

TlsTestServer::TlsTestServer(const KeyAndCert& identity, Handler handler) : handler_(std::move(handler)) {
  // A client that hangs up mid-answer must not end the test program.
  std::signal(SIGPIPE, SIG_IGN);
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  check(ctx != nullptr, "context");
  ctx_ = ctx;
  check(SSL_CTX_use_certificate(ctx, identity.cert) == 1, "server certificate");
  check(SSL_CTX_use_PrivateKey(ctx, identity.key) == 1, "server key");
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  check(listenFd_ >= 0, "socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, and getsockname below reads back the one it chose.
  addr.sin_port = 0;
  check(::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0, "bind");
  check(::listen(listenFd_, 8) == 0, "listen");
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // The thread is started last, once ctx_, listenFd_ and port_ are set, because run reads them on
  // the new thread.
  thread_ = std::thread([this] { run(); });
}

// stop_ must be set before the join: run and serve check it between 20 ms polls and 50 ms socket
// timeouts. The socket and context are released only once the thread no longer uses them.
TlsTestServer::~TlsTestServer() {
  stop_ = true;
  thread_.join();
  ::close(listenFd_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

// Returns a copy taken under the lock, so a test can read it while the server thread keeps
// appending.
std::vector<Request> TlsTestServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void TlsTestServer::run() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    // A 20 ms poll takes the place of a blocking accept so that the loop notices stop_.
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Short socket timeouts let every wait below look at the stop flag and the deadline.
    timeval tv{0, 50000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    serve(fd);
    ::close(fd);
  }
}

void TlsTestServer::serve(int fd) {
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
  SSL_set_fd(ssl, fd);
  const auto deadline = Clock::now() + kConnectionLimit;
  // A failed SSL call is repeated only when it wants more reading or writing, or when a socket
  // timeout produced EAGAIN, and only while the server runs and the deadline has not passed.
  auto retry = [&](int rc) {
    const int err = SSL_get_error(ssl, rc);
    return (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE ||
            (err == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK))) &&
           !stop_ && Clock::now() < deadline;
  };
  int rc;
  // A client that rejects the certificate aborts here, so it adds neither a handshake count nor a
  // recorded request.
  while ((rc = SSL_accept(ssl)) != 1) {
    if (!retry(rc)) {
      ERR_clear_error();
      SSL_free(ssl);
      return;
    }
  }
  ++handshakes_;
  std::string data;
  char buf[16384];
  size_t headEnd;
  // Appends the next decrypted chunk to data, or returns false once the peer closes, an error
  // occurs or retry gives up.
  auto readMore = [&]() {
    for (;;) {
      const int n = SSL_read(ssl, buf, sizeof buf);
      if (n > 0) {
        data.append(buf, size_t(n));
        return true;
      }
      if (!retry(n)) return false;
    }
  };
  // Reading continues until the blank line that ends the head, and a connection that closes before
  // that is dropped without being recorded.
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
    if (!readMore()) {
      ERR_clear_error();
      SSL_free(ssl);
      return;
    }
  }
  Request req;
  {
    const std::string head = data.substr(0, headEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    // The request line is split at its first and last spaces, so "GET /a?b HTTP/1.1" gives method
    // "GET" and target "/a?b".
    const size_t s1 = line.find(' '), s2 = line.rfind(' ');
    req.method = line.substr(0, s1);
    req.target = line.substr(s1 + 1, s2 - s1 - 1);
    // Each header line is split at its first colon and leading spaces of the value are skipped,
    // while lines without a colon are ignored. Adding 2 steps over each CRLF.
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
      size_t e = head.find("\r\n", pos);
      if (e == std::string::npos) e = head.size();
      const std::string h = head.substr(pos, e - pos);
      const size_t colon = h.find(':');
      if (colon != std::string::npos) {
        size_t v = colon + 1;
        while (v < h.size() && h[v] == ' ') ++v;
        req.headers.emplace_back(h.substr(0, colon), h.substr(v));
      }
      pos = e + 2;
    }
  }
  const std::string lengthText = req.header("Content-Length");
  const size_t length = lengthText.empty() ? 0 : std::stoul(lengthText);
  bool complete = true;
  // The body starts four bytes past headEnd: with headEnd 100 and Content-Length 10, data must
  // reach 114 bytes. A missing Content-Length means an empty body.
  while (data.size() < headEnd + 4 + length)
    if (!readMore()) {
      complete = false;
      break;
    }
  req.body = data.substr(headEnd + 4, length);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The request is recorded before the handler runs, so incomplete or stalled requests still
    // show up in requests().
    requests_.push_back(req);
  }
  // A body cut short is answered with 400 without calling the handler.
  const Reply reply = complete ? handler_(req) : Reply{400, "incomplete", Reply::kNormal, {}};
  // Loops because SSL_write may accept only part of the buffer, and returns false when retry gives
  // up.
  auto writeAll = [&](const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
      const int n = SSL_write(ssl, s.data() + off, int(s.size() - off));
      if (n > 0) {
        off += size_t(n);
      } else if (!retry(n)) {
        return false;
      }
    }
    return true;
  };
  if (reply.mode == Reply::kStall) {
    // Answer nothing until the client gives up (or the test ends).
    while (readMore()) {
    }
  } else if (reply.mode == Reply::kEndless) {
    // The head has no Content-Length, so the body has no declared end and only the client's own
    // cap or timeout stops reading.
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n";
    const std::string chunk(16384, 'x');
    bool ok = writeAll(head);
    for (int i = 0; ok && i < 4096; ++i) ok = writeAll(chunk);  // at most 64 MiB
  } else {
    // The reason phrase is always "Test", and each extraHeaders entry is inserted verbatim before
    // Content-Length.
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Test\r\nContent-Type: application/json\r\n";
    for (const std::string& h : reply.extraHeaders) head += h + "\r\n";
    head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    // close_notify is sent only after the whole answer went out.
    if (writeAll(head + reply.body)) SSL_shutdown(ssl);
  }
  // Empties this thread's OpenSSL error queue so that stale errors do not affect SSL_get_error on
  // the next connection.
  ERR_clear_error();
  SSL_free(ssl);
}

// Reads name="value" items after "OAuth ", skipping spaces and commas between them, and stops at
// the first item not in that quoted form. Values are form-decoded, so a value written "a%2Bb"
// yields "a+b".
std::vector<std::pair<std::string, std::string>> authorizationParameters(const std::string& header) {
  std::vector<std::pair<std::string, std::string>> out;
  if (header.rfind("OAuth ", 0) != 0) return out;
  size_t pos = 6;
  while (pos < header.size()) {
    while (pos < header.size() && (header[pos] == ' ' || header[pos] == ',')) ++pos;
    const size_t eq = header.find('=', pos);
    if (eq == std::string::npos || eq + 1 >= header.size() || header[eq + 1] != '"') break;
    const size_t close = header.find('"', eq + 2);
    if (close == std::string::npos) break;
    out.emplace_back(header.substr(pos, eq - pos), formDecode(header.substr(eq + 2, close - eq - 2)));
    pos = close + 1;
  }
  return out;
}

// Collects the oauth parameters other than oauth_signature and realm, then the query parameters,
// then the body parameters when the body is a form. It percent-encodes and sorts them and builds
// the base string and key from them.
bool signatureMatches(const Request& request, const std::string& baseUri, const std::string& consumerSecret,
                      const std::string& tokenSecret, std::string* why) {
  std::vector<std::pair<std::string, std::string>> params;
  std::string signature;
  for (auto& [n, v] : authorizationParameters(request.header("Authorization"))) {
    if (n == "oauth_signature")
      signature = v;
    else if (n != "realm")
      params.emplace_back(n, v);
  }
  addForm(request.query(), params);
  if (request.header("Content-Type") == "application/x-www-form-urlencoded") addForm(request.body, params);
  std::vector<std::pair<std::string, std::string>> encoded;
  for (auto& [n, v] : params) encoded.emplace_back(pctEncode(n), pctEncode(v));
  // Pairs sort by encoded name and then by encoded value for repeated names.
  std::sort(encoded.begin(), encoded.end());
  std::string joined;
  for (auto& [n, v] : encoded) joined += (joined.empty() ? "" : "&") + n + "=" + v;
  // The base string joins the method, the encoded URI without its query, and the encoded parameter
  // string with '&'.
  const std::string base =
      request.method + "&" + pctEncode(baseUri + request.path()) + "&" + pctEncode(joined);
  // An empty token secret leaves the key ending in '&', as in the request-token step.
  const std::string key = pctEncode(consumerSecret) + "&" + pctEncode(tokenSecret);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int macLength = 0;
  HMAC(EVP_sha1(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(base.data()), base.size(),
       mac, &macLength);
  // A SHA-1 MAC is 20 bytes, whose Base64 form is 28 characters plus the terminator, well within
  // 64.
  unsigned char b64[64];
  const int n = EVP_EncodeBlock(b64, mac, int(macLength));
  const std::string expected(reinterpret_cast<char*>(b64), size_t(n));
  if (why) *why = "base string " + base + "\nexpected " + expected + "\ncarried " + signature;
  // A request carrying no oauth_signature never matches, and why is filled either way for failure
  // messages.
  return !signature.empty() && expected == signature;
}

}  // namespace servicestest
