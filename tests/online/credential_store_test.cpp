// The credential store against a real Secret Service (a keyring daemon in the private D-Bus session the test
// wrapper starts), and without one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "CredentialStore.h"
#include "MicroblogAccount.h"

namespace {

TEST(CredentialStore, SecretsGoInComeBackAndGoAwayByName) {
  std::string error;
  ASSERT_TRUE(CredentialStore::write("alpha", "first secret", &error)) << error;
  ASSERT_TRUE(CredentialStore::write("beta", "line one\nline two \xC3\xA9\xE4\xB8\x96", &error)) << error;
  EXPECT_EQ(CredentialStore::read("alpha", &error).value_or("(none)"), "first secret") << error;
  EXPECT_EQ(CredentialStore::read("beta").value_or("(none)"), "line one\nline two \xC3\xA9\xE4\xB8\x96");
  // A second write replaces the value: one item per name.
  ASSERT_TRUE(CredentialStore::write("alpha", "second secret", &error)) << error;
  EXPECT_EQ(CredentialStore::read("alpha").value_or("(none)"), "second secret");

  EXPECT_TRUE(CredentialStore::remove("alpha", &error)) << error;
  error = "untouched";
  EXPECT_FALSE(CredentialStore::read("alpha", &error).has_value());
  EXPECT_EQ(error, "") << "missing is not a failure";
  EXPECT_EQ(CredentialStore::read("beta").value_or("(none)"), "line one\nline two \xC3\xA9\xE4\xB8\x96");
  EXPECT_TRUE(CredentialStore::remove("alpha")) << "removing what is not there succeeds";
  EXPECT_TRUE(CredentialStore::remove("beta"));
}

TEST(CredentialStore, AnEmptyNameIsRefused) {
  std::string error;
  EXPECT_FALSE(CredentialStore::write("", "x", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(CredentialStore::read("").has_value());
  EXPECT_FALSE(CredentialStore::remove(""));
}

TEST(CredentialStore, TheMicroblogPairIsStoredWholeOrNotAtAll) {
  ASSERT_TRUE(MicroblogAccount::storeToken({"key-1", "secret-1"}));
  EXPECT_FALSE(MicroblogAccount::tokenIsSessionOnly());
  EXPECT_EQ(CredentialStore::read(MicroblogAccount::kTokenKeyName).value_or(""), "key-1");
  EXPECT_EQ(CredentialStore::read(MicroblogAccount::kTokenSecretName).value_or(""), "secret-1");
  auto token = MicroblogAccount::loadToken();
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(token->key, "key-1");
  EXPECT_EQ(token->secret, "secret-1");
  // Half a pair is no pair.
  ASSERT_TRUE(CredentialStore::remove(MicroblogAccount::kTokenSecretName));
  EXPECT_FALSE(MicroblogAccount::loadToken().has_value());
  EXPECT_FALSE(MicroblogAccount::storeToken({"key-2", ""}));
  EXPECT_FALSE(MicroblogAccount::loadToken().has_value());
  MicroblogAccount::removeToken();
  EXPECT_FALSE(CredentialStore::read(MicroblogAccount::kTokenKeyName).has_value());
}

// Run without a Secret Service (the bus address names nothing): writing fails with a reason that never holds
// the secret, and the pair lives in memory for this run only.
TEST(CredentialStoreWithoutService, WritingFailsAndThePairStaysInMemoryOnly) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvane-no-bus", 1);
  unsetenv("DISPLAY");
  std::string error;
  EXPECT_FALSE(CredentialStore::write("alpha", "never-anywhere-7731", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(error.find("never-anywhere-7731"), std::string::npos);
  EXPECT_FALSE(CredentialStore::read("alpha", &error).has_value());
  EXPECT_FALSE(error.empty()) << "an unreachable service is a failure, not a missing secret";
  EXPECT_FALSE(CredentialStore::remove("alpha"));

  EXPECT_FALSE(MicroblogAccount::storeToken({"mem-key-5521", "mem-secret-5521"}));
  EXPECT_TRUE(MicroblogAccount::tokenIsSessionOnly());
  auto token = MicroblogAccount::loadToken();
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(token->key, "mem-key-5521");
  MicroblogAccount::removeToken();
  EXPECT_FALSE(MicroblogAccount::loadToken().has_value());
}

}  // namespace
