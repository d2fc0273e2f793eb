#pragma once

#include <string>
#include <string_view>

// Password settings are stored protected: AES-256-GCM under a key derived
// from this machine's identity, so every account on the machine can read them
// and no other machine can. Stored form: kProtectedMarker + Base64(nonce ||
// ciphertext || tag). An empty password is stored empty.
inline constexpr std::string_view kProtectedMarker = "HVXP1:";

std::string ProtectValue(std::string_view plain);
// A value without the marker is a plain password from an older file and is
// returned unchanged; one that cannot be unprotected reads as empty.
std::string UnprotectValue(std::string_view stored);

// The file that identifies the machine (default /etc/machine-id, then
// /var/lib/dbus/machine-id); HALVORIX_MACHINE_ID_FILE overrides it.
std::string MachineIdFile();

std::string Base64Encode(std::string_view bytes);
bool Base64Decode(std::string_view text, std::string& out);
