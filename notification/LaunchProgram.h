#pragma once

#include <string>
#include <string_view>
#include <vector>

// A program path as the alert settings hold it, split into the program and
// its parameter text.
struct TProgramCommand {
  std::string Program;
  std::string Parameters;
};

// Splits at the first " /": the program is the text before it; the
// parameters are the rest with every " /" turned into a single space. Without
// " /" the whole text, spaces included, is the program.
TProgramCommand SplitProgramPath(std::string_view path);

// Splits text into words as a POSIX shell does (blanks separate; single and
// double quotes and backslashes quote), without any expansion: "$HOME", "*"
// and "~" stay as they are. An unterminated quote runs to the end.
std::vector<std::string> SplitShellWords(std::string_view text);

// Starts the program of path: an executable file (a name without "/" is
// searched on PATH) directly, with the parameters as its arguments and never
// through a shell; anything else (a document, a folder, a URL) with
// xdg-open. Nothing waits for it; the child is reaped in the background.
// Returns whether a process was started.
bool LaunchProgram(std::string_view path);

// LaunchProgram after removing blanks and control characters around path.
// A failure to start is ignored.
void RunAlertProgram(std::string_view path);
