// The server's configuration file: every option can be set there, faults are refused with their line, the
// command line wins over the file, and the real program serves and administers from it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "backend/ConfigFile.h"
#include "backend/ServerMain.h"
#include "backend/tests/ServerProcess.h"
#include "tests/support/TempDir.h"

namespace {

using backendtest::RunProgram;
using backendtest::ServerProcess;

std::string Write(const testsupport::TempDir& dir, const std::string& text) {
  const std::string file = (dir.path() / "tavol-server.conf").string();
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

// The options the arguments come to, or "refused: why".
std::string Options(std::vector<std::string> args) {
  args.insert(args.begin(), "tavol-server");
  std::string error;
  const auto described = tavol_backend::DescribeOptions(args, error);
  return described ? *described : "refused: " + error;
}

std::string Line(const std::string& described, const std::string& name) {
  std::istringstream in(described);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
  }
  return "<" + name + " missing>";
}

TEST(ConfigFile, EveryOptionSetInTheFileActsAsOnTheCommandLine) {
  struct Case {
    const char* key;
    const char* value;  // none: a switch
  };
  const Case cases[] = {
      {"host", "0.0.0.0"},
      {"port", "9123"},
      {"data-dir", "/var/lib/tavol"},
      {"database", "postgresql://tavol@db:5432/tavol"},
      {"durability", "full"},
      {"content", "/usr/share/tavol/catalogue"},
      {"public-url", "https://juego.example.org/"},
      {"smtp-url", "smtp://mail.example.org:25"},
      {"mail-from", "colegio@example.org"},
      {"mail-dir", "/var/lib/tavol/correo"},
      {"create-project", "tavol"},
      {"trusted-proxy", "10.0.0.10"},
      {"threads", "3"},
      {"hash-threads", "4"},
      {"io-threads", "2"},
      {"max-connections", "500"},
      {"header-timeout", "0.5"},
      {"body-timeout", "7"},
      {"idle-timeout", "2.5"},
      {"max-body", "2048"},
      {"bench-noop", nullptr},
  };
  // The table covers every key the file takes.
  const tavol_backend::ConfigKeys keys = tavol_backend::ServerConfigKeys();
  std::set<std::string> all = keys.withValue;
  all.insert(keys.switches.begin(), keys.switches.end());
  std::set<std::string> covered;
  for (const Case& c : cases) covered.insert(c.key);
  EXPECT_EQ(covered, all);

  testsupport::TempDir dir;
  const std::string defaults = Options({"--config", ""});
  for (const Case& c : cases) {
    const std::string file = Write(dir, std::string(c.key) + " = " + (c.value ? c.value : "true") + "\n");
    const std::string fromFile = Options({"--config", file});
    std::vector<std::string> cli = {"--config", "", std::string("--") + c.key};
    if (c.value) cli.push_back(c.value);
    EXPECT_EQ(fromFile, Options(cli)) << c.key;
    EXPECT_NE(Line(fromFile, c.key), Line(defaults, c.key)) << c.key << " left at its default";
  }
  // A switch set to false stays off.
  EXPECT_EQ(Line(Options({"--config", Write(dir, "bench-noop = false\n")}), "bench-noop"), "0");
}

TEST(ConfigFile, FaultsAreRefusedWithTheirLine) {
  struct Case {
    const char* text;
    const char* said;  // after "FILE:", the start of the message
  };
  const Case cases[] = {
      {"port = 8081\n\n# fine so far\ncolour = red\n", "4: clave desconocida: colour"},
      {"port 8081\n", "1: se espera clave = valor: port 8081"},
      {"host = ::1\n--port = 8081\n", "2: las claves van sin \"--\": --port"},
      {" = 8081\n", "1: falta la clave antes de '='"},
      {"bench-noop = maybe\n", "1: bench-noop es true o false"},
      {"config = /etc/other.conf\n", "1: clave desconocida: config"},
      {"help = true\n", "1: clave desconocida: help"},
      {"host = ::1\nport = 70000\n", "2: puerto no valido: 70000"},
      {"threads = 0\n", "1: --threads no valido"},
      {"durability = sometimes\n", "1: --durability es normal o full"},
      {"idle-timeout = 0.001\n", "1: --idle-timeout no valido"},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    const std::string file = Write(dir, c.text);
    const std::string expected = "refused: " + file + ":" + c.said;
    EXPECT_EQ(Options({"--config", file}).substr(0, expected.size()), expected) << c.text;
  }
  // The program itself says so and exits 2, serving or administering; nothing is made.
  const std::string file =
      Write(dir, "data-dir = " + (dir.path() / "data").string() + "\nport = 0\nsmtp = x\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--config", file},
        {"admin", "--config", file, "--create", "create-project", "p"}}) {
    std::string out, err;
    EXPECT_EQ(RunProgram(args, "", out, err), 2);
    EXPECT_NE(err.find(file + ":3: clave desconocida: smtp"), std::string::npos) << err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "data"));
  // A file named on the command line must be there; the default one only when it exists.
  EXPECT_EQ(Options({"--config", (dir.path() / "none.conf").string()}),
            "refused: no se puede leer el fichero de configuracion " + (dir.path() / "none.conf").string());
  if (!std::filesystem::exists("/etc/tavol/tavol-server.conf")) {
    EXPECT_EQ(Options({}), Options({"--config", ""}));
  }
}

TEST(ConfigFile, CommandLineWinsAndRepeatedKeysAddUp) {
  testsupport::TempDir dir;
  const std::string file = Write(dir,
                                 "host = 0.0.0.0\n"
                                 "port = 9000\n"
                                 "port = 9001\n"  // a single value: the last one counts
                                 "create-project = tavol\n"
                                 "create-project = escuela\n"
                                 "trusted-proxy = 10.0.0.10\n"
                                 "trusted-proxy = 10.0.0.11\n"
                                 "data-dir = /var/lib/tavol\n");
  struct Case {
    std::vector<std::string> cli;
    const char* option;
    const char* expected;
  };
  const Case cases[] = {
      {{}, "port", "9001"},
      {{}, "create-project", "tavol,escuela"},
      {{}, "trusted-proxy", "10.0.0.10,10.0.0.11"},
      {{"--port", "8080"}, "port", "8080"},
      {{"--port=8082"}, "port", "8082"},
      {{"--port", "8080"}, "host", "0.0.0.0"},
      // A repeatable option given on the command line replaces all of the file's values.
      {{"--trusted-proxy", "192.168.1.1"}, "trusted-proxy", "192.168.1.1"},
      {{"--create-project", "a", "--create-project", "b"}, "create-project", "a,b"},
      {{"--create-project", "a"}, "trusted-proxy", "10.0.0.10,10.0.0.11"},
      {{"--bench-noop"}, "bench-noop", "1"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--config", file};
    args.insert(args.end(), c.cli.begin(), c.cli.end());
    EXPECT_EQ(Line(Options(args), c.option), c.expected) << c.option;
    // --config may come after the options too.
    std::vector<std::string> after = c.cli;
    after.insert(after.end(), {"--config", file});
    EXPECT_EQ(Line(Options(after), c.option), c.expected) << c.option;
  }
  // The administration reads it too, and keeps its command and that command's arguments.
  const std::string admin =
      Options({"admin", "--config", file, "--data-dir", "/tmp/x", "list-students", "C1"});
  EXPECT_EQ(Line(admin, "data-dir"), "/tmp/x");
  EXPECT_EQ(Line(admin, "command"), "list-students,C1");
  EXPECT_EQ(Line(Options({"admin", "--config", file, "backup", "/tmp/b.db"}), "data-dir"), "/var/lib/tavol");
}

TEST(ConfigFile, CommentsBlanksAndSpacesAreIgnored) {
  testsupport::TempDir dir;
  const std::string file = Write(dir,
                                 "# the school's server\r\n"
                                 "\r\n"
                                 "   \t\n"
                                 "  # port = 1\n"
                                 "\thost   =   ::1  \r\n"
                                 "smtp-url = smtps://tavol:cl#ve@mail.example.org\n"
                                 "public-url =\n"
                                 "mail-from=a@b.c");  // no newline at the end
  const std::string o = Options({"--config", file});
  EXPECT_EQ(Line(o, "port"), "8080");
  EXPECT_EQ(Line(o, "host"), "::1");
  EXPECT_EQ(Line(o, "smtp-url"), "smtps://tavol:cl#ve@mail.example.org");
  EXPECT_EQ(Line(o, "public-url"), "");
  EXPECT_EQ(Line(o, "mail-from"), "a@b.c");
  // An empty file sets nothing.
  EXPECT_EQ(Options({"--config", Write(dir, "")}), Options({"--config", ""}));
}

TEST(ConfigFile, TheProgramServesAndAdministersFromIt) {
  testsupport::TempDir dir;
  const std::filesystem::path data = dir.path() / "datos";
  const std::string file =
      Write(dir, "# installed layout\nport = 0\nhost = 127.0.0.1\ndata-dir = " + data.string() +
                     "\ncreate-project = tavol\n");
  ServerProcess server;
  ASSERT_TRUE(server.Start({"--config", file}, (dir.path() / "err.log").string()));
  httplib::Client client("127.0.0.1", server.port());
  const auto probe = client.Get("/");
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->status, 200);
  EXPECT_EQ(server.StopWith(SIGTERM), 0);
  EXPECT_TRUE(std::filesystem::exists(data / "tavol.db"));
  // The administration finds the same database through the file: the project the server made is there.
  std::string out, err;
  EXPECT_EQ(RunProgram({"admin", "--config", file, "create-project", "tavol"}, "", out, err), 0) << err;
  EXPECT_EQ(out, "el proyecto ya existia: tavol\n");
  EXPECT_EQ(RunProgram({"admin", "--config", file, "create-school", "tavol", "CEIP Sorolla"}, "", out, err),
            0)
      << err;
}

}  // namespace
