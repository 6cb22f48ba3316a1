/*
 * Keeps the OAuth access-token pair in the credential store, falling back to process memory when
 * the store refuses it, and applies the microblog settings and page opener to a client. A single
 * SessionState, reached through session() and guarded by its mutex, holds the memory copy of the
 * pair and any URL opener set by setUrlOpener. loadToken prefers the store; storeToken clears the
 * memory copy on success and fills it on failure, which is what tokenIsSessionOnly reports.
 */
#include "MicroblogAccount.h"

#include <mutex>

#include "AppBridge.h"
#include "CredentialStore.h"
#include "UrlOpener.h"
#include "settings_keys.h"
#include "sgLog.h"

namespace MicroblogAccount {

namespace {

struct SessionState {
  std::mutex lock;
  std::optional<Token> token;  // set only while the store would not take it
  TwitterClient::UrlOpener opener;
};

// Function-local static, so the state is built on first use and not during static initialisation.
SessionState& session() {
  static SessionState s;
  return s;
}

}  // namespace

std::optional<Token> loadToken() {
  const auto key = CredentialStore::read(kTokenKeyName);
  const auto secret = CredentialStore::read(kTokenSecretName);
  // Both halves must be present and non-empty; otherwise the memory copy, possibly empty, answers.
  if (key && secret && !key->empty() && !secret->empty()) return Token{*key, *secret};
  std::lock_guard<std::mutex> guard(session().lock);
  return session().token;
}

bool storeToken(const Token& token) {
  if (token.key.empty() || token.secret.empty()) return false;
  std::string error;
  if (CredentialStore::write(kTokenKeyName, token.key, &error) &&
      CredentialStore::write(kTokenSecretName, token.secret, &error)) {
    std::lock_guard<std::mutex> guard(session().lock);
    // The store now holds the pair, so tokenIsSessionOnly turns false.
    session().token.reset();
    return true;
  }
  // Half a pair is worse than none.
  CredentialStore::remove(kTokenKeyName);
  CredentialStore::remove(kTokenSecretName);
  sg2d::sgLog("MicroblogAccount: the sign-in is kept for this run only (credential store: %s)", error.c_str());
  std::lock_guard<std::mutex> guard(session().lock);
  // loadToken finds the pair here for the rest of this run.
  session().token = token;
  return false;
}

void removeToken() {
  CredentialStore::remove(kTokenKeyName);
  CredentialStore::remove(kTokenSecretName);
  std::lock_guard<std::mutex> guard(session().lock);
  session().token.reset();
}

bool tokenIsSessionOnly() {
  std::lock_guard<std::mutex> guard(session().lock);
  return session().token.has_value();
}

void configureClient(TwitterClient& client) {
  const std::string host = userDefaultsGetString(settings::kMicroblogApiHost.name);
  // An empty setting leaves the client's own host untouched.
  if (!host.empty() && !client.setApiHost(host)) sg2d::sgLog("MicroblogAccount: the API host setting is not a host name");
  client.setCaFile(userDefaultsGetString(settings::kMicroblogCaFile.name));
  client.getOAuthSigner().setConsumerKey(userDefaultsGetString(settings::kMicroblogConsumerKey.name));
  client.getOAuthSigner().setConsumerSecret(userDefaultsGetString(settings::kMicroblogConsumerSecret.name));
  TwitterClient::UrlOpener opener;
  {
    std::lock_guard<std::mutex> guard(session().lock);
    // Copied under the lock and handed to the client after it is released.
    opener = session().opener;
  }
  // With no opener set (or after a null one), the default opens the page through openUrl.
  client.setUrlOpener(opener ? opener : TwitterClient::UrlOpener([](const std::string& url) { return openUrl(url); }));
}

void setUrlOpener(TwitterClient::UrlOpener opener) {
  std::lock_guard<std::mutex> guard(session().lock);
  session().opener = std::move(opener);
}

}  // namespace MicroblogAccount
