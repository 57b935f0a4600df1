#include "backend/Mailer.h"

#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "backend/Crypto.h"
#include "backend/Dates.h"

namespace tavol_backend {

namespace {

// A header text outside ASCII as an RFC 2047 encoded word.
std::string EncodedWord(const std::string& text) {
  if (std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; })) return text;
  std::string out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return "=?UTF-8?B?" + out + "?=";
}

std::string DateHeader() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[64];
  std::strftime(text, sizeof(text), "%a, %d %b %Y %H:%M:%S +0000", &utc);
  return text;
}

std::string Message(const std::string& from, const Mail& mail) {
  return "Date: " + DateHeader() + "\r\nFrom: " + from + "\r\nTo: " + mail.to +
         "\r\nSubject: " + EncodedWord(mail.subject) +
         "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
         "Content-Transfer-Encoding: 8bit\r\n\r\n" +
         mail.body + "\r\n";
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Header injection: addresses and subjects never carry line breaks.
bool SafeHeader(const std::string& value) { return value.find_first_of("\r\n") == std::string::npos; }

class SmtpMailer final : public Mailer {
 public:
  SmtpMailer(std::string url, std::string from) : url_(std::move(url)), from_(std::move(from)) {}

  bool Send(const Mail& mail, std::string& error) override {
    if (!SafeHeader(mail.to) || !SafeHeader(mail.subject)) {
      error = "cabecera no valida";
      return false;
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
      error = "curl no disponible";
      return false;
    }
    struct Payload {
      std::string text;
      std::size_t pos = 0;
    } payload{Message(from_, mail)};
    curl_slist* recipients = curl_slist_append(nullptr, ("<" + mail.to + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + from_ + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_READDATA, &payload);
    curl_easy_setopt(
        curl, CURLOPT_READFUNCTION, +[](char* buffer, size_t size, size_t count, void* user) -> size_t {
          auto* p = static_cast<Payload*>(user);
          const size_t n = std::min(size * count, p->text.size() - p->pos);
          std::memcpy(buffer, p->text.data() + p->pos, n);
          p->pos += n;
          return n;
        });
    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) {
      error = curl_easy_strerror(code);
      return false;
    }
    return true;
  }

 private:
  std::string url_;
  std::string from_;
};

class FolderMailer final : public Mailer {
 public:
  FolderMailer(std::filesystem::path folder, std::string from)
      : folder_(std::move(folder)), from_(std::move(from)) {}

  bool Send(const Mail& mail, std::string& error) override {
    if (!SafeHeader(mail.to) || !SafeHeader(mail.subject)) {
      error = "cabecera no valida";
      return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    // Written under a temporary name and renamed, so a reader never sees half a mail.
    char sequence[16];
    std::snprintf(sequence, sizeof(sequence), "%06d", ++counter_);
    const std::string name =
        std::to_string(Dates::UnixNow()) + "-" + sequence + "-" + Crypto::NewId().substr(0, 8);
    const auto partial = folder_ / (name + ".part");
    {
      std::ofstream out(partial, std::ios::binary);
      out << Message(from_, mail);
      if (!out) {
        error = "no se puede escribir en " + folder_.string();
        return false;
      }
    }
    std::filesystem::rename(partial, folder_ / (name + ".eml"), ec);
    if (ec) {
      error = ec.message();
      return false;
    }
    return true;
  }

  int ForgetAddress(const std::string& address) override {
    const std::string wanted = "To: " + Lower(address);
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
      if (entry.path().extension() != ".eml") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::string line;
      bool match = false;
      // The headers, up to the empty line.
      while (std::getline(in, line) && line != "\r" && !line.empty()) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (Lower(line) == Lower(wanted)) match = true;
      }
      in.close();
      if (match && std::filesystem::remove(entry.path(), ec)) ++removed;
    }
    return removed;
  }

 private:
  std::filesystem::path folder_;
  std::string from_;
  std::atomic<int> counter_{0};
};

}  // namespace

std::unique_ptr<Mailer> MakeSmtpMailer(std::string url, std::string from) {
  return std::make_unique<SmtpMailer>(std::move(url), std::move(from));
}

std::unique_ptr<Mailer> MakeFolderMailer(std::filesystem::path folder, std::string from) {
  return std::make_unique<FolderMailer>(std::move(folder), std::move(from));
}

}  // namespace tavol_backend
