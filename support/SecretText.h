// A text that holds a password: its bytes are wiped before its storage is freed, so no
// copy of the secret lingers in freed memory. Used for passwords and connect strings.
#pragma once

#include <string>
#include <string_view>

namespace rowhaul {

// What is shown in place of a secret wherever one would appear.
inline constexpr std::string_view kSecretMask = "***";

class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string text) : text_(std::move(text)) {}
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  SecretText(SecretText&& other) noexcept;
  SecretText& operator=(SecretText&& other) noexcept;
  ~SecretText() { wipe(); }

  const std::string& text() const { return text_; }
  std::string& text() { return text_; }
  const char* c_str() const { return text_.c_str(); }
  bool empty() const { return text_.empty(); }

  // Appends without letting the string reallocate behind an unwiped copy.
  void append(const char* piece);
  void append(const std::string& piece) { append(piece.c_str()); }
  void wipe();

 private:
  std::string text_;
};

}  // namespace rowhaul
