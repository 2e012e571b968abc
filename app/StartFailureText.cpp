#include "app/StartFailureText.h"

#include "platform/ShellStart.h"

namespace vorn {

namespace {

std::string Cause(const std::string& file, int error) {
  switch (error) {
    case 2:     // the file
    case 3:     // or its folder is missing
      return "file non trovato " + file;
    case 1223:  // the elevation prompt was answered No
      return "autorizzazione di amministratore negata";
    case 740:   // elevation needed and not asked for
      return "servono i diritti di amministratore";
    case 1260:  // a software restriction or AppLocker rule
      return "bloccata dai criteri di sicurezza del sistema";
    case 577:   // the image's signature is refused
    case 4551:  // an application control policy
      return "bloccata dal controllo delle applicazioni";
    case 225:   // the antivirus found it infected
    case 226:   // or removed it
      return "bloccata dall'antivirus";
    default: return StartErrorText(error);
  }
}

}  // namespace

std::string EngineSetupNotStartedLine(const std::string& file, int error) {
  return " Installazione DBE non avviata: " + Cause(file, error) + " (codice " + std::to_string(error) + ")";
}

}  // namespace vorn
