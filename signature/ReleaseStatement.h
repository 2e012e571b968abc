// The release statement: one signed text naming a release of the maker's
// and every package of it, served as "release.sig" beside the packages and
// fetched before them. A package is good only when the statement that
// names it is good (TrustCheck.h) and the file matches its entry there.
//
// UTF-8, each line ended by LF (CR LF is read too), these lines in this
// order and nothing else:
//   format: vorn-release 1
//   release: 7                 1 to 2^63-1, decimal, no leading zero
//   expires: 2027-03-31        the last day (UTC) the statement is good
//   name: dbe_2018.zip         then, for each package (1 to 8, names
//   size: 48213                distinct): its file name, its size in bytes
//   sha512: 3f9a...            and its SHA-512 (128 lower-case hex digits)
//   name: ZAV.ZIP
//   size: ...
//   sha512: ...
//   key: 5a1c...               the signing key (64 lower-case hex digits)
//   signature: 9a0c...         Ed25519 by that key of all the lines above
// At most kReleaseStatementLimit bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "signature/PackageSignature.h"

namespace vorn {

constexpr size_t kReleaseStatementLimit = 4096;
constexpr size_t kMaxReleasePackages = 8;

struct PackageEntry {
  std::string Name;
  int64_t Size = 0;
  Digest Sha512{};
  bool operator==(const PackageEntry&) const = default;
};

struct ReleaseStatement {
  int64_t Release = 0;
  int64_t Expires = 0;  // days since 1970-01-01
  std::vector<PackageEntry> Packages;
  PublicKey SigningKey{};
  Signature Sig{};
  bool operator==(const ReleaseStatement&) const = default;

  // The entry of that name, or null.
  const PackageEntry* Find(const std::string& name) const;
};

// The signed lines (all but the signature line).
std::string ReleaseText(const ReleaseStatement& statement);
// Signs the statement with the secret key (SigningKey and Sig are set) and
// returns the whole file; raises ESignatureError for a statement that
// cannot be written in the form above.
std::string SignRelease(const SecretKey& secret, ReleaseStatement& statement);
// Reads the form above strictly; raises ESignatureError saying what is
// wrong. The signature is not checked here.
ReleaseStatement ReadReleaseStatement(const std::string& text);

// The outcome of a package's check against its release statement.
enum class PackageVerdict {
  Good,
  NotInRelease,  // the statement names no package of that name
  WrongSize,
  WrongDigest,
  Unreadable,  // the package cannot be read
};

struct PackageCheck {
  PackageVerdict Verdict = PackageVerdict::NotInRelease;
  std::string Reason;  // English, for the tool and the tests
  bool Good() const { return Verdict == PackageVerdict::Good; }
};

// Checks the open package, downloaded under name, against the statement's
// entry of that name: size first (it costs nothing), then SHA-512, read from
// the file's start through this same open file, which the caller goes on
// to use.
PackageCheck CheckPackage(const ReleaseStatement& statement, const std::string& name, WinFile& package,
                          const KeepAlive& keepAlive = {});

// The entry of a package file on disk, named by its file name.
PackageEntry EntryOf(const std::string& packagePath);

}  // namespace vorn
