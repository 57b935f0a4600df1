#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace tavol_backend {

struct Mail {
  std::string to;
  std::string subject;
  std::string body;
};

// Sends the server's mails: by SMTP (a libcurl URL such as smtp://host:25 or smtps://user:pass@host)
// or, with no SMTP configured, as one .eml file per mail in a folder.
class Mailer {
 public:
  virtual ~Mailer() = default;
  // False with `error` set when the mail could not be handed on.
  virtual bool Send(const Mail& mail, std::string& error) = 0;
  // Removes the copies this server keeps of the mails to an address (any letter case), when its account is
  // deleted; how many. Mails handed to an SMTP server are out of its hands: none kept, none removed.
  virtual int ForgetAddress(const std::string& address) {
    (void)address;
    return 0;
  }
};

std::unique_ptr<Mailer> MakeSmtpMailer(std::string url, std::string from);
std::unique_ptr<Mailer> MakeFolderMailer(std::filesystem::path folder, std::string from);

}  // namespace tavol_backend
