#pragma once

#include <memory>
#include <string>

#include "SmtpPeer.h"
#include "TestCA.h"
#include "UnitPublicFunctions.h"

// A server certificate for 127.0.0.1 and "localhost", signed by a CA made once
// per test process; SSL_CERT_FILE points at that CA from the first call on.
const TestCA::Leaf& TrustedServerCert();

// An aiosmtpd peer on 127.0.0.1 that offers STARTTLS with TrustedServerCert
// and AUTH LOGIN for the user "alert" with the password "s3cret-pw".
std::unique_ptr<SmtpPeer> StartTlsPeer(const std::string& folder, SmtpPeer::Options options = {});

inline constexpr const char* kPeerUser = "alert";
inline constexpr const char* kPeerPassword = "s3cret-pw";

// Writes the SMTP options (section "SMTP") that send through host:port with
// SSL on (STARTTLS, or TLS from the start on 465) and the sender address.
void WriteSmtpOptions(const std::string& host, int port, bool ssl = true, bool authed = false,
                      const std::string& user = "", const std::string& password = "");

// A random address of 127.0.0.0/8 other than 127.0.0.1, for a server that
// must listen on a fixed port such as 25 without meeting another test's.
std::string RandomLoopbackAddress();
// Binding ports below 1024 needs root.
bool CanBindPrivilegedPorts();
