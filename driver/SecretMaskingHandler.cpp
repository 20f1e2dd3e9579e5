#include "driver/SecretMaskingHandler.h"

#include <algorithm>

namespace rowhaul {

bool SecretMaskingHandler::handle(const Message& message) {
  if (secrets_.empty()) return false;
  return console_.handle(Message{message.code, mask(message.text)});
}

void SecretMaskingHandler::hide(std::vector<SecretText> secrets) {
  for (SecretText& secret : secrets) {
    if (!secret.empty()) secrets_.push_back(std::move(secret));
  }
  std::stable_sort(secrets_.begin(), secrets_.end(), [](const SecretText& a, const SecretText& b) {
    return a.text().size() > b.text().size();
  });
}

std::string SecretMaskingHandler::mask(std::string text) const {
  for (const SecretText& secret : secrets_) {
    const std::string& value = secret.text();
    for (size_t at = text.find(value); at != std::string::npos;
         at = text.find(value, at + kSecretMask.size())) {
      text.replace(at, value.size(), kSecretMask);
    }
  }
  return text;
}

}  // namespace rowhaul
