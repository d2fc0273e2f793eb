// Item-file store against plain file I/O of the same bytes: load, random
// lookups and save of a file of many sections.
//   storage_bench [sections=10000] [keys=45] [lookups=100000]
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "UnitMultiLineMemIni.h"

namespace {

using Clock = std::chrono::steady_clock;

// Converts a duration to milliseconds as a double.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Runs f the given number of times and returns the fastest run in milliseconds. The minimum leaves
// out runs slowed by cold caches or scheduling. With zero runs it returns 1e300.
template <typename F>
double Best(int runs, F&& f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    f();
    best = std::min(best, Ms(Clock::now() - t0));
  }
  return best;
}

// Builds CRLF text with a blank line after each section. With sections=10000 and keys=45 that is
// 450000 key lines.
std::string MakeFile(int sections, int keys) {
  std::string text;
  for (int s = 0; s < sections; ++s) {
    text += "[Item number " + std::to_string(s) + "]\r\n";
    for (int k = 0; k < keys; ++k)
      text += "Key" + std::to_string(k) + "=value of key " + std::to_string(k) + " in item " + std::to_string(s) + "\r\n";
    text += "\r\n";
  }
  return text;
}

std::string PlainRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

// With sync set, fsync runs before close, so the time includes flushing to disk. Both ways are
// measured so UpdateFile can be set beside each.
void PlainWrite(const std::string& path, const std::string& text, bool sync) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::perror("write");
  if (sync) ::fsync(fd);
  ::close(fd);
}

// Nanoseconds per ReadString over random (section, key) pairs.
double LookupNs(TMemIniFile& ini, int sections, int keys, int lookups) {
  // The fixed seed makes the lookup sequence the same on every run.
  std::mt19937 rng(42);
  std::vector<std::pair<std::string, std::string>> names;
  names.reserve(static_cast<size_t>(lookups));
  // The names are formatted before timing, so building strings is not counted as lookup cost.
  for (int i = 0; i < lookups; ++i)
    names.emplace_back("Item number " + std::to_string(rng() % static_cast<unsigned>(sections)),
                       "key" + std::to_string(rng() % static_cast<unsigned>(keys)));
  // Summing the value lengths gives the lookups a visible result that the loop depends on.
  size_t sink = 0;
  double ms = Best(3, [&] {
    for (const auto& [s, k] : names) sink += ini.ReadString(s, k, "").size();
  });
  if (sink == 0) std::puts("(no values found)");
  // Converts the best run to nanoseconds per lookup. For example, 5 ms over 100000 lookups is 50
  // ns.
  return ms * 1e6 / lookups;
}

}  // namespace

int main(int argc, char** argv) {
  const int sections = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int keys = argc > 2 ? std::atoi(argv[2]) : 45;
  const int lookups = argc > 3 ? std::atoi(argv[3]) : 100000;
  const auto dir = std::filesystem::temp_directory_path() / ("halvorix-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "MonitorItems.txt").string();
  const std::string text = MakeFile(sections, keys);
  // The file is written and synced once before any timing, so every load reads the same bytes.
  PlainWrite(path, text, true);

  const double plainRead = Best(5, [&] { PlainRead(path); });
  // Each run constructs and destroys the store, so teardown is timed along with parsing.
  const double load = Best(5, [&] { TMultiLineMemIniFile ini(path); });
  TMultiLineMemIniFile ini(path);
  const double lookupNs = LookupNs(ini, sections, keys, lookups);
  const std::string small = (dir / "small.txt").string();
  // The second file has a tenth of the sections. A ratio near 1 means the lookup cost does not
  // grow with the number of sections.
  PlainWrite(small, MakeFile(sections / 10, keys), true);
  TMultiLineMemIniFile smallIni(small);
  const double lookupSmallNs = LookupNs(smallIni, sections / 10, keys, lookups);
  const std::string out = (dir / "out.txt").string();
  const double plainWrite = Best(5, [&] { PlainWrite(out, text, false); });
  const double plainWriteSync = Best(5, [&] { PlainWrite(out, text, true); });
  // Saving is timed on the store already used for lookups, rewriting the same path on each run.
  const double save = Best(5, [&] { ini.UpdateFile(); });

  std::printf("item file: %d sections x %d keys, %.1f MB\n", sections, keys, text.size() / 1e6);
  std::printf("%-44s %10s %10s %8s %8s\n", "figure", "value", "baseline", "ratio", "target");
  std::printf("%-44s %8.1fms %8.1fms %8.2f %8s\n", "load vs plain read", load, plainRead, load / plainRead, "<=3");
  std::printf("%-44s %8.1fms %8.1fms %8.2f %8s\n", "UpdateFile vs plain write+fsync", save, plainWriteSync,
              save / plainWriteSync, "<=3");
  std::printf("%-44s %8.1fms %8.1fms %8.2f %8s\n", "UpdateFile vs plain write (no fsync)", save, plainWrite,
              save / plainWrite, "info");
  std::printf("%-44s %8.0fns %8.0fns %8.2f %8s\n", "ReadString, 10x sections vs 1x", lookupNs, lookupSmallNs,
              lookupNs / lookupSmallNs, "~1");
  std::filesystem::remove_all(dir);
  return 0;
}
