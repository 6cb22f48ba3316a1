// Secrets of the application (the microblog access token) in the desktop's Secret Service, under a schema
// of our own: one item per name. Nothing here ever writes a secret to a file or a log; when no Secret
// Service answers, writing fails and the caller keeps the value in memory for the session only.
#pragma once

#include <optional>
#include <string>

namespace CredentialStore {

// The schema's name and its one attribute.
inline constexpr const char* kSchemaName = "org.corvane.Credential";
inline constexpr const char* kNameAttribute = "name";

// True once stored. False (with a reason that never holds the secret) when the service is missing, locked
// or refuses; an empty name is refused.
bool write(const std::string& name, const std::string& secret, std::string* error = nullptr);
// The stored secret; nullopt when there is none or the service cannot be reached (`error` then says why).
std::optional<std::string> read(const std::string& name, std::string* error = nullptr);
// True when no item of that name is left (also when there was none). False when the service cannot be reached.
bool remove(const std::string& name, std::string* error = nullptr);

}  // namespace CredentialStore
