/*
 * Builds the download server's settings from the given defaults, letting each set environment
 * variable replace one field after checking it. Variables are read in a fixed order (host, port,
 * user, password, site, TLS), and the first wrong value throws EInvalidSetting with an Italian
 * message naming the variable. The TLS pin is not read here: it is checked as it already stands in
 * the server passed in.
 */
#include "app/ServerSettings.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/TlsSession.h"

namespace vorn {

namespace {

// Keeps "unset" (nullopt) apart from "set but empty" (an empty string), since an empty
// VORN_FTP_SITE is accepted while an empty host or user is refused.
std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// The message reads, for example, Impostazione non valida: VORN_FTP_PORT="0" followed by the
// reason.
[[noreturn]] void Refuse(const char* name, const std::string& value, const std::string& why) {
  throw EInvalidSetting(std::string("Impostazione non valida: ") + name + "=\"" + value + "\" " + why);
}

// Line breaks and other control characters would end the FTP command that
// carries the value and start another.
void RefuseControlCharacters(const char* name, const std::string& value) {
  for (const char c : value) {
    // The cast keeps bytes of 0x80 and above from turning negative and counting as control
    // characters, so UTF-8 text passes.
    if (static_cast<unsigned char>(c) < ' ' || c == '\x7F') Refuse(name, value, "contiene caratteri di controllo");
  }
}

// Only spaces and tabs count, so an empty string is blank too.
bool Blank(const std::string& value) { return value.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

DownloadServer DownloadServerFromEnvironment(DownloadServer server) {
  if (const auto host = Variable("VORN_FTP_HOST")) {
    // The blank test comes first so an empty host gets the "empty" message, not the "spaces" one.
    if (Blank(*host)) Refuse("VORN_FTP_HOST", *host, "è vuoto: serve l'indirizzo del server");
    RefuseControlCharacters("VORN_FTP_HOST", *host);
    if (host->find(' ') != std::string::npos) Refuse("VORN_FTP_HOST", *host, "contiene spazi");
    server.Host = *host;
  }
  if (const auto port = Variable("VORN_FTP_PORT")) {
    // Decimal digits only: no sign, blanks or hexadecimal.
    unsigned long number = 0;
    // Capping at five digits keeps stoul from overflowing; "65536" passes this test and is then
    // refused by the range, "080" becomes 80, and "0" is refused.
    bool digits = !port->empty() && port->size() <= 5;
    for (const char c : *port) {
      if (c < '0' || c > '9') digits = false;
    }
    if (digits) number = std::stoul(*port);
    if (!digits || number < 1 || number > 65535) Refuse("VORN_FTP_PORT", *port, "non è una porta da 1 a 65535");
    server.Port = static_cast<uint16_t>(number);
  }
  if (const auto user = Variable("VORN_FTP_USER")) {
    if (Blank(*user)) Refuse("VORN_FTP_USER", *user, "è vuoto: serve il nome dell'utente");
    RefuseControlCharacters("VORN_FTP_USER", *user);
    server.Username = *user;
  }
  if (const auto password = Variable("VORN_FTP_PASSWORD")) {
    // Not repeated in the message: the box may be read over a shoulder.
    for (const char c : *password) {
      if (static_cast<unsigned char>(c) < ' ' || c == '\x7F')
        Refuse("VORN_FTP_PASSWORD", "...", "contiene caratteri di controllo");
    }
    server.Password = *password;
  }
  if (const auto site = Variable("VORN_FTP_SITE")) {
    RefuseControlCharacters("VORN_FTP_SITE", *site);
    // An empty value is allowed and replaces the default site folder.
    if (!site->empty() && site->front() != '/') Refuse("VORN_FTP_SITE", *site, "deve essere vuoto o iniziare con \"/\"");
    server.SiteFolder = *site;
  }
  if (const auto tls = Variable("VORN_FTP_TLS")) {
    // The match is exact and case-sensitive, so "Required" is refused.
    if (*tls != "off" && *tls != "required") Refuse("VORN_FTP_TLS", *tls, "deve essere off o required");
    server.TlsRequired = *tls == "required";
  }
  if (!server.TlsPin.empty() && !IsSha256Fingerprint(server.TlsPin))
    Refuse("VORN_FTP_TLS_PIN", server.TlsPin, "non è un'impronta SHA-256 (64 cifre esadecimali)");
  return server;
}

}  // namespace vorn
