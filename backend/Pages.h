#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "backend/Catalogue.h"
#include "backend/Store.h"

namespace tavol_backend {

// The server's own web pages: plain, accessible HTML in Spanish, with no script.
namespace Pages {
std::string Layout(const std::string& title, const std::string& body, bool wide = false);
std::string ChangePasswordForm(const std::string& message, bool success);
std::string ResetForm(const std::string& secret, const std::string& message, bool success, bool linkUsable);
std::string Privacy();
std::string NotFound();

// The signed-in pages speak Spanish, Valencian or English.
enum class Lang { Es, Va, En };
struct Tr {
  std::string_view es, va, en;
};
std::string_view T(Lang lang, const Tr& text);
// The language of an "lang" switch value ("es", "va", "en"), else of an Accept-Language header; Spanish when
// neither names one of the three.
Lang ChooseLang(const std::string& chosen, const std::string& acceptLanguage);
const char* LangCode(Lang lang);  // "es", "va", "en" (the switch's values)

// "MM/dd/yyyy HH:mm:ss" as the game sends it (the device's local time) to "dd/mm/aaaa HH:mm"; the game's
// "never" and anything malformed to "".
std::string ShowDate(const std::string& gameDate);

// What frames every portal page: its language, its own path (for the language switch), and when signed in
// the form token and where signing out returns.
struct Frame {
  Lang lang = Lang::Es;
  std::string path;
  std::string token;  // empty when signed out
  std::string side;   // "profesorado" or "familia"
};
std::string PortalPage(const Frame& frame, const std::string& title, const std::string& body,
                       bool wide = false);
std::string Message(const std::string& text, bool success);
std::string Forbidden(const Frame& frame);

// One unit's progress for one student.
struct UnitProgress {
  const CatalogueUnit* unit = nullptr;
  int stars = 0;
  bool practised = false;
  bool mistakes = false;    // failed in a robot session
  bool reinforced = false;  // set by the teacher
};
// A student's line in the class list and the head of the student's page.
struct StudentSummary {
  std::string id;
  std::string name;
  std::string surname;
  std::string code;
  int points = 0;
  std::string level;         // the robot level's name, or ""
  std::string lastActivity;  // "dd/mm/aaaa HH:mm" or ""
  int completed = 0;
  int practised = 0;
  int reinforcements = 0;
};
// One unit across the class.
struct ClassUnit {
  const CatalogueUnit* unit = nullptr;
  int practised = 0, completed = 0, mistakes = 0, reinforced = 0;
  long starsSum = 0;
};

std::string TeacherLoginPage(const Frame& frame, const std::string& message);
std::string ClassPage(const Frame& frame, const std::string& teacher, const std::string& school,
                      const std::vector<StudentSummary>& students, const std::vector<ClassUnit>& units,
                      const std::string& message, bool success);
std::string StudentPage(const Frame& frame, const StudentSummary& student,
                        const std::vector<UnitProgress>& units, const Catalogue& catalogue,
                        const std::string& message, bool success);
std::string CodeCards(const Frame& frame, const std::string& school,
                      const std::vector<StudentSummary>& students);
std::string ClassCsv(const std::vector<StudentSummary>& students);
std::string OwnPasswordPage(const Frame& frame, const std::string& message, bool success);
std::string ForgottenPage(const Frame& frame, const std::string& message, bool sent);

struct ChildProgress {
  StudentSummary summary;
  std::vector<UnitProgress> units;  // the units practised
  int robotSessions = 0;
};
std::string FamilyLoginPage(const Frame& frame, const std::string& message);
std::string FamilyPage(const Frame& frame, const std::string& email,
                       const std::vector<ChildProgress>& children, const std::string& message, bool success);
std::string AccountDeletedPage(const Frame& frame);
}  // namespace Pages

}  // namespace tavol_backend
