/*
 * Checks how text is read into commands: script lines into words, whole scripts into numbered
 * lines, and program arguments into calls of registered handlers. Bad input must be refused with a
 * message that says where or why, so the tests look at the error text as well as at the result.
 */
#include <gtest/gtest.h>

#include "engine/app/CommandLine.h"
#include "engine/app/ScriptParser.h"

namespace engine {
namespace {

TEST(ScriptParser, SplitsWordsQuotesAndComments) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  // A # starts a comment only outside quotes, \" inside quotes stands for a quote, and "" is kept
  // as an empty word, so that a command can be given an empty text.
  const Case cases[] = {
      {"tap Home/BtnPlay", {"tap", "Home/BtnPlay"}},
      {"  wait   0.5  # half a second", {"wait", "0.5"}},
      {"type Field \"Ana María\"", {"type", "Field", "Ana María"}},
      {"expect-text T \"dijo \\\"sí\\\" # no comment\"", {"expect-text", "T", "dijo \"sí\" # no comment"}},
      {"expect-text T \"\"", {"expect-text", "T", ""}},
      {"# only a comment", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> words;
    std::string error;
    ASSERT_TRUE(TokenizeScriptLine(c.line, words, error)) << error;
    EXPECT_EQ(words, c.words);
  }
  std::vector<std::string> words;
  std::string error;
  EXPECT_FALSE(TokenizeScriptLine("type Field \"open", words, error));
  EXPECT_NE(error.find("quote"), std::string::npos);
}

TEST(ScriptParser, KeepsLineNumbersAndReportsTheBadLine) {
  std::vector<ScriptLine> lines;
  std::string error;
  // Comment and blank lines yield no command but still count, so the commands carry the numbers 2
  // and 4. The \r before the last line end must not stick to "A/B".
  ASSERT_TRUE(ParseScript("# demo\nwait 1\n\ntap A/B\r\n", lines, error));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].number, 2);
  EXPECT_EQ(lines[1].number, 4);
  EXPECT_EQ(lines[1].command, "tap");
  EXPECT_EQ(lines[1].args, (std::vector<std::string>{"A/B"}));

  EXPECT_FALSE(ParseScript("wait 1\ntype X \"oops\n", lines, error));
  // Finding the text at position 0 means that the message starts with it.
  EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
}

TEST(CommandLine, ParsesOptionsFlagsAndRejectsUnknownOnes) {
  CommandLine cli;
  std::string dir;
  bool fullscreen = false;
  int width = 0;
  // The handlers write to this test's variables by reference, so those must live as long as the
  // parser is used.
  cli.AddOption("data-dir", "DIR", "data folder", [&](const std::string& v, std::string&) {
    dir = v;
    return true;
  });
  cli.AddOption("width", "N", "width", [&](const std::string& v, std::string& why) {
    try {
      width = std::stoi(v);
    } catch (...) {
      // A handler that refuses a value gives its reason here, and Parse passes it on in its own
      // error, as checked below for "abc".
      why = "not a number";
      return false;
    }
    return true;
  });
  cli.AddFlag("fullscreen", "fill the screen", [&] { fullscreen = true; });

  std::string error;
  // A value may follow as the next argument or after an equals sign.
  ASSERT_TRUE(cli.Parse({"--data-dir", "/tmp/x", "--fullscreen", "--width=300"}, error)) << error;
  EXPECT_EQ(dir, "/tmp/x");
  EXPECT_TRUE(fullscreen);
  EXPECT_EQ(width, 300);

  EXPECT_FALSE(cli.Parse({"--bogus"}, error));
  EXPECT_NE(error.find("--bogus"), std::string::npos);
  // The option is the last argument, so no value is left for it.
  EXPECT_FALSE(cli.Parse({"--data-dir"}, error));
  EXPECT_NE(error.find("missing value"), std::string::npos);
  EXPECT_FALSE(cli.Parse({"--width", "abc"}, error));
  EXPECT_NE(error.find("not a number"), std::string::npos);
  EXPECT_FALSE(cli.Parse({"stray"}, error));
  EXPECT_NE(cli.HelpText("usage").find("--data-dir DIR"), std::string::npos);
}

}  // namespace
}  // namespace engine
