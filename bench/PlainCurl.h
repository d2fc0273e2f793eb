#pragma once

#include <curl/curl.h>
#include <string.h>

#include <string>
#include <utility>

// The baseline the HTTP check is measured against: one GET with a fresh
// libcurl handle, the options a check sets, and the same keyword search over
// the body. True on a 200 whose body holds the keyword.
inline bool PlainCurlRequest(const std::string& url, const std::string& keyword) {
  std::pair<const std::string*, bool> state{&keyword, false};
  auto search = +[](char* data, size_t size, size_t count, void* p) -> size_t {
    auto& [word, found] = *static_cast<std::pair<const std::string*, bool>*>(p);
    if (!found) found = ::memmem(data, size * count, word->data(), word->size()) != nullptr;
    return size * count;
  };
  CURL* h = curl_easy_init();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Server Tovrin");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, search);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
  long code = 0;
  const bool ok = curl_easy_perform(h) == CURLE_OK &&
                  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code == 200 && state.second;
  curl_easy_cleanup(h);
  return ok;
}
