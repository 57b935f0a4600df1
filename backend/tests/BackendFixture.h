#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backend/Api.h"
#include "backend/Catalogue.h"
#include "backend/HttpServer.h"
#include "backend/Mailer.h"
#include "backend/Store.h"
#include "backend/WebPortal.h"
#include "backend/tests/TestDatabase.h"
#include "tests/support/TempDir.h"

namespace backendtest {

// A small built catalogue: two default players, their items and two slots.
void WriteTestCatalogue(const std::filesystem::path& folder);

// Form fields in order, URL-encoded.
using Fields = std::vector<std::pair<std::string, std::string>>;
std::string EncodeForm(const Fields& fields);

struct Answer {
  int status = 0;
  std::string body;
  nlohmann::json json;  // null when the body is not JSON
  httplib::Headers headers;
  int Code() const { return json.is_object() ? json.value("CODE", 0) : 0; }
  std::string Message() const { return json.is_object() ? json.value("MESSAGE", "") : ""; }
};

// One call to a server running as a program (or behind a load balancer); status -1 when no answer came.
struct Reply {
  int status = -1;
  nlohmann::json json;
  int Code() const { return json.is_object() ? json.value("CODE", 0) : 0; }
};
Reply Call(httplib::Client& client, const std::string& method, const std::string& path,
           const Fields& fields = {});
// The same on a new connection to 127.0.0.1:port, waiting at most 10 s for the answer.
Reply Call(int port, const std::string& method, const std::string& path, const Fields& fields = {});

// The real server on loopback (port 0), with a real database of the store under test (see TestDatabase.h),
// a test catalogue and a mail folder in a temporary folder, serving on a thread of the test. Project
// "proj-1" and "proj-2" exist. A fixture whose database could not be made skips or fails in Start, so
// subclasses check Ready() after BackendFixture::SetUp.
class BackendFixture : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }
  void TearDown() override { Stop(); }
  static bool Ready() { return !IsSkipped() && !HasFatalFailure(); }

  void Start(tavol_backend::ApiSettings settings = {});
  void Stop();
  // Restarts the server on the same database (a new Store object).
  void Restart();

  Answer Get(const std::string& target);
  Answer Post(const std::string& path, const Fields& fields);
  Answer PostRaw(const std::string& path, const std::string& body,
                 const std::string& contentType = "application/x-www-form-urlencoded");
  // GET with extra headers (content hosting).
  Answer GetWith(const std::string& target, const httplib::Headers& headers);

  // Registers an account in proj-1 and returns the registration answer.
  Answer Register(const std::string& email, const std::string& password = "secreto123",
                  const std::string& project = "proj-1");
  // One of the account's player ids.
  std::string FirstPlayer(const Answer& registration);
  std::vector<std::filesystem::path> Mails() const;
  std::string LastMailText() const;

  // The fields of an upload the game would send for a student.
  static Fields ProgressFields(const std::string& student, const std::string& date, int stars = 3,
                               const std::string& slot = "slot_a", const std::string& project = "proj-1");

  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

  testsupport::TempDir dir;
  std::unique_ptr<TestDatabase> database;  // made once, kept across Restart
  std::unique_ptr<tavol_backend::Store> store;
  tavol_backend::Catalogue catalogue;
  std::unique_ptr<tavol_backend::Mailer> mailer;
  std::unique_ptr<tavol_backend::Api> api;
  std::unique_ptr<tavol_backend::WebPortal> portal;
  std::unique_ptr<tavol_backend::HttpServer> server;
  std::ostringstream log;
  std::thread thread;
  int port = 0;
  tavol_backend::ApiSettings lastSettings;
  // Changes the HTTP settings of the next Start (short deadlines, small pools...).
  std::function<void(tavol_backend::HttpSettings&)> tuneHttp;
};

}  // namespace backendtest
