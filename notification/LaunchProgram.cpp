/*
 * Starts the program an alert names, never through a shell. LaunchProgram splits the settings text
 * with SplitProgramPath, resolves the program with FindExecutable and turns the parameter text
 * into arguments with SplitShellWords. An executable is started directly; anything else is started
 * through xdg-open. Spawn gives each child its own session with standard input on /dev/null, and
 * ReapInBackground collects its exit status on a detached thread so that no caller waits.
 */
#include "LaunchProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "TextUtils.h"

extern char** environ;

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The executable a program text names, or empty when it names none.
std::string FindExecutable(const std::string& program) {
  // A name holding "/" is used as given, relative to the working directory, and is never searched
  // for.
  if (program.find('/') != std::string::npos) return IsExecutableFile(program) ? program : "";
  const char* path = std::getenv("PATH");
  // An unset PATH falls back to this list; a set but empty PATH searches nothing.
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!dirs.empty()) {
    size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    // An empty entry stands for the current directory, so "/bin::/usr/bin" tries "/bin", "." and
    // "/usr/bin"; a trailing colon adds no entry.
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return "";
}

// Collects the child's exit status so that no zombie is left behind; waits
// for this child only, never for children that other code waits for.
void ReapInBackground(pid_t pid) {
  try {
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the child stays a zombie until this process ends.
  }
}

bool Spawn(const std::string& executable, const std::vector<std::string>& args, bool searchPath) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // The program runs on its own: its own session, no descriptor of ours but
  // the standard output and error, default signal handling, nothing blocked.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

  pid_t pid = -1;
  // posix_spawnp searches PATH for the bare name "xdg-open"; a path from FindExecutable goes to
  // posix_spawn unsearched.
  int rc = searchPath ? ::posix_spawnp(&pid, executable.c_str(), &actions, &attr, argv.data(), environ)
                      : ::posix_spawn(&pid, executable.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  ReapInBackground(pid);
  return true;
}

}  // namespace

TProgramCommand SplitProgramPath(std::string_view path) {
  size_t p = path.find(" /");
  if (p == std::string_view::npos) return TProgramCommand{std::string(path), ""};
  // "backup /q now" splits at its first " /" into the program "backup" and the parameters " q
  // now".
  return TProgramCommand{std::string(path.substr(0, p)), ReplaceAll(path.substr(p), " /", " ")};
}

std::vector<std::string> SplitShellWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  // inWord marks that a word has begun even while it is still empty, so a quoted '' yields an
  // empty argument while bare blanks yield none.
  bool inWord = false;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      ++i;
    } else if (c == '\'') {
      inWord = true;
      size_t end = text.find('\'', i + 1);
      // An unterminated single quote takes the rest of the text; i then passes the end and the
      // loop stops.
      if (end == std::string_view::npos) end = text.size();
      word.append(text.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == '"') {
      inWord = true;
      ++i;
      while (i < text.size() && text[i] != '"') {
        // Inside double quotes a backslash quotes only these characters.
        if (text[i] == '\\' && i + 1 < text.size() && std::string_view("$`\"\\\n").find(text[i + 1]) != std::string_view::npos) {
          if (text[i + 1] != '\n') word += text[i + 1];
          i += 2;
        } else {
          word += text[i++];
        }
      }
      ++i;
    } else if (c == '\\') {
      // Outside quotes a backslash takes the next character literally; before a line break both
      // vanish without starting a word, and a lone backslash at the very end is kept.
      if (i + 1 < text.size()) {
        if (text[i + 1] != '\n') {
          word += text[i + 1];
          inWord = true;
        }
        i += 2;
      } else {
        word += c;
        inWord = true;
        ++i;
      }
    } else {
      word += c;
      inWord = true;
      ++i;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

bool LaunchProgram(std::string_view path) {
  TProgramCommand command = SplitProgramPath(path);
  if (command.Program.empty()) return false;
  std::string executable = FindExecutable(command.Program);
  if (!executable.empty()) {
    std::vector<std::string> args{command.Program};
    for (std::string& w : SplitShellWords(command.Parameters)) args.push_back(std::move(w));
    return Spawn(executable, args, false);
  }
  // Anything that is not an executable, such as a document or URL, goes to xdg-open; the parameter
  // text is not passed on in that case.
  return Spawn("xdg-open", {"xdg-open", command.Program}, true);
}

void RunAlertProgram(std::string_view path) { LaunchProgram(Trim(path)); }
