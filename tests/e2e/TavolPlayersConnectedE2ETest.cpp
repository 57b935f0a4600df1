// The player screens of the real tavol executable with a parent account connected and our REST server
// on loopback: the data folder is made by a first run, the account is then written into its database as
// a sign-in leaves it, and a second run renames the player and switches to another one.

#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/platform/Files.h"
#include "tests/support/TavolRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"

namespace {

using testsupport::RecordedRequest;
using testsupport::TestHttpResponse;

using testsupport::TavolRun;

TavolRun Tavol(const testsupport::TempDir& dir, const std::string& script, const std::string& serverUrl) {
  return testsupport::RunTavolScript(
      TAVOL_E2E_EXECUTABLE, std::filesystem::path(TAVOL_E2E_SCRIPTS) / script, dir.path(),
      {.screenshots = dir.path(),
       .extraArguments =
           serverUrl.empty() ? std::string() : "--server-url \"" + serverUrl + "\" --project-id proj"});
}

std::string Field(const RecordedRequest& request, const std::string& key) {
  for (const auto& [k, v] : request.FormFields()) {
    if (k == key) return v;
  }
  return "(missing)";
}

TEST(TavolPlayersConnectedE2E, RenameIsUploadedAndAPlayerChangeBringsTheServerDataFirst) {
  if (!std::filesystem::exists(std::filesystem::path(TAVOL_E2E_CATALOGUE) / "manifest.json")) {
    GTEST_SKIP() << "no built catalogue at " << TAVOL_E2E_CATALOGUE;
  }
  testsupport::TempDir dir;
  const TavolRun first = Tavol(dir, "prepare.script", "");
  ASSERT_EQ(first.status, 0) << first.log;
  {
    // What a parent sign-in leaves: the account and a server id for each player.
    SQLite::Database db((dir / "data" / "database.db").string(), SQLite::OPEN_READWRITE);
    db.exec(
        "INSERT INTO LoggedUser (idUser, email, token) VALUES ('parent-1', 'familia@example.org', NULL);");
    db.exec("UPDATE Users SET idUserAtServer = 'S-' || idUser;");
  }

  testsupport::TestHttpServer server;
  server.SetRoute("GET", "/", TestHttpResponse::Json(R"({"CODE":1})"));
  server.SetRoute("POST", "/*", TestHttpResponse::Json(R"({"CODE":1})"));
  // The first player's server data is old; the second player's is newer than the device's.
  server.SetHandler("GET", "/fenda/getLastUpdateDate/*", [](const RecordedRequest& request) {
    const bool second = request.path.find("/S-2") != std::string::npos;
    return TestHttpResponse::Json(std::string(R"({"CODE":1,"LastUpdate":")") +
                                  (second ? "01/01/2099 10:00:00" : "01/01/2001 10:00:00") + "\"}");
  });
  server.SetRoute("GET", "/fenda/getAllData/*", TestHttpResponse::Json(R"({"userData":{"studentId":"S-2",
      "points":3,"name":"Hugo Server","surname":"","lastUpdate":"01/01/2099 10:00:00","zurdo":0},"progres":[],
      "CostumesEquipedByUser":{"idUser":"S-2","cara":"item_cara_sonriente","cuerpo":"item_cuerpo_moreno",
      "pelo":"item_pelo_corto_castano","traje":"item_traje_camiseta_azul"}})"));

  const TavolRun second = Tavol(dir, "connected.script", server.BaseUrl());
  ASSERT_EQ(second.status, 0) << second.log;

  // The rename went up with its Spanish letters intact.
  bool renameSent = false;
  for (const RecordedRequest& request : server.RequestsTo("/fenda/saveAvatarData")) {
    if (Field(request, "studentId") == "S-1" && Field(request, "nombre") == "Lucía Ñu") renameSent = true;
  }
  EXPECT_TRUE(renameSent) << second.log;
  // The player change asked for the second player's date, then for its data.
  bool askedDate = false;
  for (const RecordedRequest& request : server.RequestsTo("/fenda/getLastUpdateDate/*")) {
    if (request.path.find("/S-2") != std::string::npos) askedDate = true;
  }
  EXPECT_TRUE(askedDate);
  EXPECT_FALSE(server.RequestsTo("/fenda/getAllData/*").empty());
}

}  // namespace
