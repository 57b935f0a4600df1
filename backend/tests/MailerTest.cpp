// Mail through SMTP (libcurl) against a minimal SMTP responder on loopback, and into a folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "backend/Mailer.h"
#include "tests/support/TempDir.h"

namespace {

// Accepts one SMTP session and records what the client sent after DATA.
class FakeSmtp {
 public:
  // The socket listens before the thread starts, so a client may connect as soon as the
  // constructor returns, even if Serve has not reached accept yet. Port 0 in the bind lets the
  // kernel choose, and getsockname finds the number for port().
  FakeSmtp() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen(listener_, 1);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeSmtp() {
    // Shutting the listener down wakes a Serve still blocked in accept, which then returns on the
    // negative result. Without that, join would wait forever in a test where no client ever
    // connected.
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  std::string data;
  // The command lines outside the message body, one per line, among them MAIL FROM and RCPT TO.
  std::string envelope;

 private:
  void Serve() {
    const int c = accept(listener_, nullptr, nullptr);
    if (c < 0) return;
    auto say = [c](const std::string& line) { (void)!write(c, line.data(), line.size()); };
    say("220 fake ESMTP\r\n");
    std::string buffer;
    bool inData = false;
    char chunk[4096];
    while (true) {
      const ssize_t n = read(c, chunk, sizeof(chunk));
      if (n <= 0) break;
      // TCP may split or join lines at any point, so bytes gather here and only complete lines are
      // taken out. After "DATA\r\nSubj" the loop handles "DATA" and leaves "Subj" for the next
      // read.
      buffer.append(chunk, static_cast<std::size_t>(n));
      std::size_t eol;
      while ((eol = buffer.find("\r\n")) != std::string::npos) {
        const std::string line = buffer.substr(0, eol);
        buffer.erase(0, eol + 2);
        if (inData) {
          // A line with a single dot ends the message; it gets the reply but is not stored. Other
          // body lines are kept as they arrive, with "\n" in place of "\r\n", and get no reply.
          if (line == ".") {
            inData = false;
            say("250 queued\r\n");
          } else {
            data += line + "\n";
          }
          continue;
        }
        envelope += line + "\n";
        // The greeting reply offers no extensions, so the client goes on without TLS or a login.
        if (line.rfind("EHLO", 0) == 0 || line.rfind("HELO", 0) == 0)
          say("250 fake\r\n");
        else if (line == "DATA") {
          inData = true;
          say("354 go on\r\n");
        } else if (line == "QUIT") {
          say("221 bye\r\n");
          close(c);
          return;
        } else {
          // MAIL FROM and RCPT TO end up here: every sender and recipient is accepted.
          say("250 ok\r\n");
        }
      }
    }
    close(c);
  }
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST(Mailer, SmtpSendsTheMailWithItsHeaders) {
  std::string data, envelope;
  {
    FakeSmtp smtp;
    auto mailer =
        tavol_backend::MakeSmtpMailer("smtp://127.0.0.1:" + std::to_string(smtp.port()), "no-reply@test");
    std::string error;
    ASSERT_TRUE(
        mailer->Send({"familia@example.org", "Tavol: cambia tu contraseña", "Hola:\r\nenlace"}, error))
        << error;
    // The session ends with QUIT once the handle is cleaned up.
    mailer.reset();
    // Copied out because smtp ends with this block, while the checks come after it.
    data = smtp.data;
    envelope = smtp.envelope;
  }
  EXPECT_NE(envelope.find("MAIL FROM:<no-reply@test>"), std::string::npos) << envelope;
  EXPECT_NE(envelope.find("RCPT TO:<familia@example.org>"), std::string::npos);
  EXPECT_NE(data.find("To: familia@example.org"), std::string::npos) << data;
  EXPECT_NE(data.find("Subject: =?UTF-8?B?"), std::string::npos);  // not ASCII: an encoded word
  EXPECT_NE(data.find("Date: "), std::string::npos);
  EXPECT_NE(data.find("enlace"), std::string::npos);
}

TEST(Mailer, HeaderInjectionAndUnreachableServersAreRefused) {
  auto mailer = tavol_backend::MakeSmtpMailer("smtp://127.0.0.1:1", "no-reply@test");
  std::string error;
  // The line break in the recipient would otherwise start a Bcc header of its own.
  EXPECT_FALSE(mailer->Send({"a@b.es\r\nBcc: x@y.es", "s", "b"}, error));
  // An ordinary mail this time, so the failure comes from the connection to port 1, and the mailer
  // has to report it in error.
  EXPECT_FALSE(mailer->Send({"a@b.es", "s", "b"}, error));
  EXPECT_FALSE(error.empty());
  testsupport::TempDir dir;
  auto folder = tavol_backend::MakeFolderMailer(dir / "mail", "no-reply@test");
  EXPECT_FALSE(folder->Send({"a@b.es", "s\nBcc: x@y.es", "b"}, error));
  // The same folder mailer accepts a one-line subject, which shows that the line break caused the
  // refusal above.
  EXPECT_TRUE(folder->Send({"a@b.es", "s", "b"}, error));
}

}  // namespace
