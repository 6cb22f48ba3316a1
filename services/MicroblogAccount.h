// The microblog account the sign-in leaves behind for the achievements screen: the OAuth access-token pair in
// the credential store, and the service's settings applied to a client. When no Secret Service answers the
// pair is kept in memory for this run only, never in a file.
#pragma once

#include <optional>
#include <string>

#include "twitter_client.h"

namespace MicroblogAccount {

inline constexpr const char* kTokenKeyName = "twitterClient_token_key.txt";
inline constexpr const char* kTokenSecretName = "twitterClient_token_secret.txt";

struct Token {
  std::string key;
  std::string secret;
};

// The pair when both halves are there (the store first, then this run's memory).
std::optional<Token> loadToken();
// Keeps the pair. True when the credential store holds it; false when it is kept for this run only.
bool storeToken(const Token& token);
// Forgets the pair everywhere.
void removeToken();
// True while the pair lives only in memory.
bool tokenIsSessionOnly();

// API host, trusted certificates, consumer credentials (settings) and the page opener.
void configureClient(TwitterClient& client);
// Where the authorisation page goes (the desktop's browser by default; tests take it). Null restores it.
void setUrlOpener(TwitterClient::UrlOpener opener);

}  // namespace MicroblogAccount
