#pragma once

#include <string>

namespace tavol_backend {

// The server's own web pages: plain, accessible HTML in Spanish, with no script.
namespace Pages {
std::string Layout(const std::string& title, const std::string& body);
std::string ChangePasswordForm(const std::string& message, bool success);
std::string ResetForm(const std::string& secret, const std::string& message, bool success, bool linkUsable);
std::string Privacy();
std::string NotFound();
}  // namespace Pages

}  // namespace tavol_backend
