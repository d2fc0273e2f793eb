/*
 * Runs the plain HTTP check on a THttpClient that the item owns from CreateClient to FreeClient.
 * CreateClient copies the settings into the client, ApplyProxy adds the proxy to it, and DoCheck
 * sends one request through RecordCheck while both keyword searches read the answer as it streams
 * in. WriteSettings and LoadFromIni keep the settings in the item's section, which is named by
 * Name.
 */
#include "UnithttpMonitorItem.h"

#include <exception>
#include <stdexcept>

#include "HttpText.h"

ThttpMonitorItem::ThttpMonitorItem() { ServiceType = 0; }

// The client takes the settings as they are now; a later change reaches the check only through a
// new CreateClient.
void ThttpMonitorItem::CreateClient() {
  Client = std::make_unique<THttpClient>();
  Client->SetFollowRedirects(http_HandleRedirects);
  Client->SetTimeouts(http_ConnectTimeout, http_ReadTimeout);
  Client->SetUserAgent(http_UserAgent);
  if (http_AuthRequire) Client->SetBasicAuth(http_AuthUser, http_AuthPass);
}

void ThttpMonitorItem::FreeClient() { Client.reset(); }

void ThttpMonitorItem::ApplyProxy() {
  TbaseMonitorItem::ApplyProxy();
  if (!Client) return;
  // A SOCKS proxy wins over the HTTP proxy setting; other proxy types set nothing on the client
  // here.
  if (ProxySocks) {
    Client->UseSocksProxy(*ProxySocks);
  } else if (Proxy.ProxyType == ProxyTypeHttp) {
    Client->UseHttpProxy(Proxy.ProxyServer, Proxy.ProxyPort, Proxy.ProxyUser, Proxy.ProxyPass);
  }
}

void ThttpMonitorItem::DoCheck() {
  // The correction is stored, so the cast below only ever sees 0, 1 or 2.
  if (http_Method > 2) http_Method = 0;
  RecordCheck([this] {
    if (!Client) throw std::logic_error("HTTP check without a client");
    const auto method = static_cast<THttpMethod>(http_Method);
    // Only the tests that are on look at the text; the body is never kept.
    TStreamSearch wanted(http_ShouldContain ? http_Keyword : std::string());
    TStreamSearch unwanted(http_ShouldNotContain ? http_NotKeyword : std::string());
    const auto onBody = [&](const char* data, size_t size) {
      wanted.Feed(data, size);
      unwanted.Feed(data, size);
    };
    const std::string postBody = method == THttpMethod::Post ? EncodePostBody(http_PostData) : std::string();
    const std::string statusLine = Client->Perform(Host, method, postBody, onBody);
    // A HEAD answer has no body, so the keyword tests look at the returned status line instead.
    if (method == THttpMethod::Head) onBody(statusLine.data(), statusLine.size());

    if (http_ShouldContain && !wanted.Found()) throw std::runtime_error("keyword not found");
    if (http_ShouldNotContain && unwanted.Found()) throw std::runtime_error("\"Shoud Not Contain keyword\" found");
    return statusLine;
  }, "HTTP check failed for an unknown reason");
}

void ThttpMonitorItem::WriteSettings(TMemIniFile& store) {
  TbaseMonitorItem::WriteSettings(store);
  const std::string& s = Name;
  store.WriteInteger(s, "http_Method", http_Method);
  store.WriteBool(s, "http_HandleRedirects", http_HandleRedirects);
  store.WriteString(s, "http_UserAgent", http_UserAgent);
  store.WriteInteger(s, "http_ConnectTimeout", http_ConnectTimeout);
  store.WriteInteger(s, "http_ReadTimeout", http_ReadTimeout);
  store.WriteBool(s, "http_AuthRequire", http_AuthRequire);
  store.WriteString(s, "http_AuthUser", http_AuthUser);
  WriteProtectedString(store, s, "http_AuthPass", http_AuthPass);
  store.WriteBool(s, "http_ShouldContain", http_ShouldContain);
  store.WriteString(s, "http_Keyword", http_Keyword);
  store.WriteBool(s, "http_ShouldNotContain", http_ShouldNotContain);
  store.WriteString(s, "http_NotKeyword", http_NotKeyword);
  store.WriteString(s, "http_PostData", http_PostData);
}

void ThttpMonitorItem::LoadFromIni(TMemIniFile& store) {
  TbaseMonitorItem::LoadFromIni(store);
  const std::string& s = Name;
  // The stored integer is cut to eight bits: 300 becomes 44, which DoCheck then resets to 0
  // (HEAD).
  http_Method = static_cast<uint8_t>(store.ReadInteger(s, "http_Method", 0));
  // These defaults differ from the constructor's zeros and apply only when a key is missing.
  http_HandleRedirects = store.ReadBool(s, "http_HandleRedirects", true);
  http_UserAgent = store.ReadString(s, "http_UserAgent", "Server Tovrin");
  http_ConnectTimeout = store.ReadInteger(s, "http_ConnectTimeout", 10);
  http_ReadTimeout = store.ReadInteger(s, "http_ReadTimeout", 10);
  http_AuthRequire = store.ReadBool(s, "http_AuthRequire", false);
  http_AuthUser = store.ReadString(s, "http_AuthUser", "");
  // Read back through the protected helper that WriteSettings used to store it.
  http_AuthPass = ReadProtectedString(store, s, "http_AuthPass");
  http_ShouldContain = store.ReadBool(s, "http_ShouldContain", false);
  http_Keyword = store.ReadString(s, "http_Keyword", "");
  http_ShouldNotContain = store.ReadBool(s, "http_ShouldNotContain", false);
  http_NotKeyword = store.ReadString(s, "http_NotKeyword", "");
  http_PostData = store.ReadString(s, "http_PostData", "");
}
