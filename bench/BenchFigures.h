#pragma once

#include <sys/resource.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// CPU time of the whole process, user and system, in seconds.
inline double CpuSeconds() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// CPU time of the calling thread only, in seconds.
inline double ThreadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A memory figure of the process from /proc/self/status ("VmRSS:",
// "VmHWM:"), in KiB; 0 when the field is missing.
inline long ProcessStatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}

inline long ResidentKiB() { return ProcessStatusKiB("VmRSS:"); }
inline long PeakResidentKiB() { return ProcessStatusKiB("VmHWM:"); }
