/*
 * Stores, looks up and clears named secrets through libsecret's synchronous password calls, all
 * keyed by one static schema whose only attribute is the name. Each public call first refuses an
 * empty name, then passes a GError out-parameter and turns any error into a message through take,
 * which also frees it.
 */
#include "CredentialStore.h"

#include <libsecret/secret.h>

namespace CredentialStore {

namespace {

// Built once on the first call as a function-local static, so every call hands libsecret the same
// schema pointer; the attribute list ends with a null-named entry.
const SecretSchema* schema() {
  static const SecretSchema kSchema = {
      kSchemaName,
      SECRET_SCHEMA_NONE,
      {{kNameAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &kSchema;
}

// Takes the GError's message (about the service, never the secret) and frees it.
void take(GError* e, std::string* error, const char* fallback) {
  // A null error pointer means the caller wants no reason; a GError without a message gets the
  // fallback text.
  if (error != nullptr) *error = e != nullptr && e->message != nullptr ? e->message : fallback;
  if (e != nullptr) g_error_free(e);
}

bool validName(const std::string& name, std::string* error) {
  if (!name.empty()) return true;
  if (error != nullptr) *error = "a secret needs a name";
  return false;
}

}  // namespace

bool write(const std::string& name, const std::string& secret, std::string* error) {
  if (!validName(name, error)) return false;
  GError* e = nullptr;
  // The label is the item's visible name in the keyring, e.g. name "token" gives "corvane: token";
  // lookups go by the name attribute, not the label.
  const std::string label = "corvane: " + name;
  const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                                 nullptr, &e, kNameAttribute, name.c_str(), nullptr);
  // Success needs both a true result and no error set; anything else goes through take with the
  // fallback reason.
  if (ok && e == nullptr) return true;
  take(e, error, "the secret service refused the secret");
  return false;
}

std::optional<std::string> read(const std::string& name, std::string* error) {
  if (!validName(name, error)) return std::nullopt;
  GError* e = nullptr;
  gchar* value = secret_password_lookup_sync(schema(), nullptr, &e, kNameAttribute, name.c_str(), nullptr);
  // An error outranks any value returned, which is freed before the failure is reported.
  if (e != nullptr) {
    if (value != nullptr) secret_password_free(value);
    take(e, error, "the secret service cannot be reached");
    return std::nullopt;
  }
  // No error and no value means no item of that name: nullopt with the error text emptied, so
  // callers can tell absence from failure.
  if (value == nullptr) {
    if (error != nullptr) error->clear();
    return std::nullopt;
  }
  std::string out = value;
  secret_password_free(value);  // wipes the copy libsecret made
  return out;
}

bool remove(const std::string& name, std::string* error) {
  if (!validName(name, error)) return false;
  GError* e = nullptr;
  // The call's own result is ignored: only an error counts as failure, so clearing a name that has
  // no item still returns true.
  secret_password_clear_sync(schema(), nullptr, &e, kNameAttribute, name.c_str(), nullptr);
  if (e == nullptr) return true;
  take(e, error, "the secret service cannot be reached");
  return false;
}

}  // namespace CredentialStore
