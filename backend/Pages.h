/*
 * Declares page builders that return their text as a string and take the values to show as plain
 * arguments. None of them receives a Store, so the caller gathers the rows first and passes them
 * in. StudentRow and PlayerProgress carry those rows to the teacher and family dashboards.
 */
#pragma once

#include <string>
#include <vector>

#include "backend/Store.h"

namespace tavol_backend {

// The server's own web pages: plain, accessible HTML in Spanish, with no script.
namespace Pages {
std::string Layout(const std::string& title, const std::string& body, bool wide = false);
std::string ChangePasswordForm(const std::string& message, bool success);
std::string ResetForm(const std::string& secret, const std::string& message, bool success, bool linkUsable);
std::string Privacy();
std::string NotFound();

struct StudentRow {
  std::string id;
  std::string name;
  std::string code;
  std::string lastUpdate;
  std::string reinforcement;  // "slot:curso ..."
};
// The two counts start at zero, so a player with nothing recorded still has defined numbers.
struct PlayerProgress {
  std::string name;
  int points = 0;
  int robotSessions = 0;
  std::string lastUpdate;
  std::vector<ProgressRow> slots;
};
std::string TeacherLogin(const std::string& message);
std::string TeacherDashboard(const std::string& teacher, const std::string& school,
                             const std::vector<StudentRow>& students, const std::string& message);
std::string FamilyLogin(const std::string& message);
std::string FamilyDashboard(const std::string& email, const std::vector<PlayerProgress>& players);
}  // namespace Pages

}  // namespace tavol_backend
