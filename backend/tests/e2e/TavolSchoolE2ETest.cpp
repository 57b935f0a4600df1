// The real tavol executable, headless on virtual time, against the real tavol-server: a child types a
// school code on the home screen's school panel (in lower case), the device connects, and the course
// with a reinforcement slot set by the teacher shows its mark.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "backend/tests/ServerProcess.h"
#include "backend/tests/TestDatabase.h"
#include "tests/support/TempDir.h"

namespace {

TEST(TavolSchool, AStudentConnectsByCodeAndSeesTheReinforcementMark) {
  testsupport::TempDir dir;
  const std::string data = (dir / "server").string();
  // The database gets the same folder that the server receives as --data-dir, so with SQLite both
  // refer to the tavol.db inside it.
  backendtest::TestDatabase database(data);
  TAVOL_NEED_DATABASE(database);
  const std::vector<std::string> onDatabase = database.ServerArgs();
  auto admin = [&](std::vector<std::string> args) {
    args.insert(args.begin(), onDatabase.begin(), onDatabase.end());
    // This second insertion lands in front of the first, giving admin, --data-dir and its folder,
    // then any --database arguments, then the command itself.
    args.insert(args.begin(), {"admin", "--data-dir", data});
    std::string out, err;
    EXPECT_EQ(backendtest::RunProgram(args, "", out, err), 0) << err;
    return out;
  };
  // The project is created by command here, before the school that refers to it, because the
  // server below is started without --create-project.
  admin({"create-project", "tavol"});
  std::string school = admin({"create-school", "tavol", "CEIP Sol"});
  // Only the first line of the output is the school's id, which the next command needs without its
  // line break.
  school = school.substr(0, school.find('\n'));
  std::istringstream created(admin({"create-students", school, "Marta"}));
  std::string code;
  created >> code;
  // The 1 after the colon is the course. That is why the script waits for the mark on BtnCurso1
  // and expects the one on BtnCurso2 to be inactive.
  admin({"set-reinforcement", code, "slot_pri_ort_01:1"});

  // The server serves with the catalogue the build made, the one the game uses.
  backendtest::ServerProcess server;
  std::vector<std::string> serve = {"--port", "0", "--data-dir", data, "--content", TAVOL_E2E_CATALOGUE};
  serve.insert(serve.end(), onDatabase.begin(), onDatabase.end());
  ASSERT_TRUE(server.Start(serve, (dir / "server.log").string()));
  std::string typed = code;
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto script = dir / "school.script";
  // The stream is a temporary, so the script is flushed and closed at the end of this statement,
  // before the game opens it.
  std::ofstream(script) << "wait-scene Home 60\n"
                           "wait 2\n"
                           "tap Home/SafeArea/BtnSchool\n"
                           "wait-object Home/SchoolConnection/Canvas/PanelConnect 10\n"
                           "type Home/SchoolConnection/Canvas/PanelConnect/InputCode "
                        << typed
                        << "\n"
                           "tap Home/SchoolConnection/Canvas/PanelConnect/BtnConnect\n"
                           "wait-object Home/SafeArea/BtnSchool/ConnectedIcon 60\n"
                           "wait-object Home/SafeArea/Cursos/BtnCurso1/IconRefuerzo 60\n"
                           "expect-inactive Home/SafeArea/Cursos/BtnCurso2/IconRefuerzo\n"
                           "screenshot school_connected.png\n"
                           "quit\n";
  // The line goes through a shell, so paths are in single quotes to survive spaces. The SDL
  // variables let the game run without a display or sound device, and both output streams go to
  // game.log.
  const std::string command = std::string("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '") +
                              TAVOL_E2E_EXECUTABLE + "' --headless --time fast --size 1280x800 --data-dir '" +
                              (dir / "game").string() + "' --content '" + TAVOL_E2E_CATALOGUE +
                              "' --server-url '" + server.url() + "' --project-id tavol --script '" +
                              script.string() + "' --screenshots '" + (dir / "shots").string() + "' > '" +
                              (dir / "game.log").string() + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream log(dir / "game.log");
  std::stringstream text;
  text << log.rdbuf();
  // std::system returns a wait status, not an exit code, so WIFEXITED has to hold before
  // WEXITSTATUS means anything. The game's log becomes the failure message.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text.str();
  EXPECT_TRUE(std::filesystem::exists(dir / "shots" / "school_connected.png"));
  // The server must also end in order: SIGTERM has to lead to exit code 0.
  EXPECT_EQ(server.StopWith(SIGTERM), 0);
}

}  // namespace
