// TLS with Schannel, the system's own: its protocols and ciphers, and its
// certificate store (or the authorities of a PEM file, or a pinned
// fingerprint), checked here after the handshake, before a byte of the
// caller's goes out. The socket is non-blocking under the records so that
// every wait is the caller's bounded, sliced one.
//
// Schannel resumes a session when the new context uses the same credentials
// handle and the same target name: a session that resumes another shares
// its credentials.
// Before the system's headers, whose macros have the names of their constants.
#include "platform/TlsSession.h"
#include "platform/WideText.h"
#include "platform/WinFile.h"

#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>
#include <wininet.h>
#define SECURITY_WIN32
#define SCHANNEL_USE_BLACKLISTS  // SCH_CREDENTIALS
#include <subauth.h>
#include <schannel.h>
#include <security.h>
#include <sspi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vorn {

namespace {

using Clock = std::chrono::steady_clock;

constexpr ULONG kRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                           ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_MANUAL_CRED_VALIDATION;

// The statuses a handshake or a record can end with, in words; the system's
// own texts would come in the workstation's language.
std::string Describe(long code) {
  switch (code) {
    case SEC_E_ILLEGAL_MESSAGE:
    case SEC_E_INVALID_TOKEN:
      return "the server's message is not valid TLS";
    case SEC_E_ALGORITHM_MISMATCH:
      return "the server and this computer have no protocol or cipher in common";
    case SEC_E_UNSUPPORTED_FUNCTION:
      return "the server asked for something this computer does not support";
    case SEC_E_DECRYPT_FAILURE:
    case SEC_E_MESSAGE_ALTERED:
      return "a record was altered on the way";
    case SEC_E_NO_CREDENTIALS:
    case SEC_E_UNKNOWN_CREDENTIALS:
    case SEC_E_SECPKG_NOT_FOUND:
      return "the system's TLS cannot be used";
    case SEC_E_INTERNAL_ERROR:
      return "the system's TLS failed";
    case static_cast<long>(CERT_E_UNTRUSTEDROOT):
      return "it is not signed by a trusted authority";
    case static_cast<long>(CERT_E_CHAINING):
      return "its chain of authorities is incomplete";
    case static_cast<long>(CERT_E_EXPIRED):
      return "it has expired or is not yet valid";
    case static_cast<long>(CERT_E_WRONG_USAGE):
      return "it is not meant for a server";
    case static_cast<long>(CERT_E_REVOKED):
      return "it has been revoked";
    case static_cast<long>(TRUST_E_CERT_SIGNATURE):
      return "its signature is not valid";
    default: {
      char text[64];
      std::snprintf(text, sizeof text, "the system's TLS reported error 0x%08lX", static_cast<unsigned long>(code));
      return text;
    }
  }
}

// The first fault of a chain's error status, in words.
std::string ChainRefusal(DWORD errors) {
  if (errors & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)) return Describe(CERT_E_UNTRUSTEDROOT);
  if (errors & CERT_TRUST_IS_NOT_TIME_VALID) return Describe(CERT_E_EXPIRED);
  if (errors & CERT_TRUST_IS_NOT_SIGNATURE_VALID) return Describe(TRUST_E_CERT_SIGNATURE);
  if (errors & CERT_TRUST_IS_REVOKED) return Describe(CERT_E_REVOKED);
  if (errors & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) return Describe(CERT_E_WRONG_USAGE);
  return "it is not trusted";
}

[[noreturn]] void Fail(const std::string& what, long code) {
  throw TlsError("TLS " + what + " failed: " + Describe(code) + ".");
}

struct Credentials {
  CredHandle Handle{};
  bool Held = false;
  Credentials() = default;
  Credentials(const Credentials&) = delete;
  Credentials& operator=(const Credentials&) = delete;
  ~Credentials() {
    if (Held) FreeCredentialsHandle(&Handle);
  }
};

// No client certificate; the server's is checked here (manual validation).
std::shared_ptr<Credentials> AcquireCredentials() {
  auto credentials = std::make_shared<Credentials>();
  const DWORD flags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;
  wchar_t package[] = UNISP_NAME_W;
  // The newer form lets the system offer TLS 1.3; before Windows 10 1809
  // only the older one is known.
  SCH_CREDENTIALS current{};
  current.dwVersion = SCH_CREDENTIALS_VERSION;
  current.dwFlags = flags;
  SECURITY_STATUS r = AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &current, nullptr,
                                                nullptr, &credentials->Handle, nullptr);
  if (r != SEC_E_OK) {
    SCHANNEL_CRED older{};
    older.dwVersion = SCHANNEL_CRED_VERSION;
    older.dwFlags = flags;
    r = AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &older, nullptr, nullptr,
                                  &credentials->Handle, nullptr);
  }
  if (r != SEC_E_OK) Fail("setup", r);
  credentials->Held = true;
  return credentials;
}

class ContextBuffer {
 public:
  explicit ContextBuffer(void* buffer) : buffer_(buffer) {}
  ~ContextBuffer() {
    if (buffer_) FreeContextBuffer(buffer_);
  }
  ContextBuffer(const ContextBuffer&) = delete;
  ContextBuffer& operator=(const ContextBuffer&) = delete;

 private:
  void* buffer_;
};

struct CertificateFree {
  void operator()(const CERT_CONTEXT* certificate) const { CertFreeCertificateContext(certificate); }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFree>;

struct StoreClose {
  void operator()(void* store) const { CertCloseStore(store, 0); }
};
using Store = std::unique_ptr<void, StoreClose>;

struct ChainFree {
  void operator()(const CERT_CHAIN_CONTEXT* chain) const { CertFreeCertificateChain(chain); }
};
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree>;

Store MemoryStore() {
  Store store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr));
  if (!store) throw TlsError("TLS setup failed: a certificate store cannot be made.");
  return store;
}

// The certificates of a PEM file in a store of their own; none readable is
// an error, as on every host.
Store ReadAuthorities(const std::string& caFile) {
  const TlsError unreadable("TLS certificates cannot be read from " + caFile + ".");
  WinFile file;
  if (!file.TryOpen(caFile, FileOpen::Read)) throw unreadable;
  std::string text;
  char block[8192];
  for (int64_t n; (n = file.Read(block, sizeof block)) > 0;) {
    text.append(block, static_cast<size_t>(n));
    if (text.size() > (16u << 20)) throw unreadable;
  }
  Store store = MemoryStore();
  static constexpr char kBegin[] = "-----BEGIN CERTIFICATE-----", kEnd[] = "-----END CERTIFICATE-----";
  int added = 0;
  for (size_t at = text.find(kBegin); at != std::string::npos; at = text.find(kBegin, at)) {
    const size_t end = text.find(kEnd, at);
    if (end == std::string::npos) break;
    const std::string pem = text.substr(at, end + sizeof kEnd - 1 - at);
    at = end;
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr, &size,
                              nullptr, nullptr))
      continue;
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(), &size,
                              nullptr, nullptr))
      continue;
    if (CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der.data(), size, CERT_STORE_ADD_ALWAYS,
                                         nullptr))
      ++added;
  }
  if (added == 0) throw unreadable;
  return store;
}

// Whether the certificate names the address among its alternative names,
// as an address must be named (Schannel's name check is for host names).
bool NamesAddress(const CERT_CONTEXT* certificate, uint32_t ip) {
  const CERT_EXTENSION* extension = CertFindExtension(szOID_SUBJECT_ALT_NAME2, certificate->pCertInfo->cExtension,
                                                      certificate->pCertInfo->rgExtension);
  if (extension == nullptr) return false;
  CERT_ALT_NAME_INFO* names = nullptr;
  DWORD size = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData, extension->Value.cbData,
                           CRYPT_DECODE_ALLOC_FLAG, nullptr, &names, &size))
    return false;
  const BYTE wanted[4] = {static_cast<BYTE>(ip >> 24), static_cast<BYTE>(ip >> 16), static_cast<BYTE>(ip >> 8),
                          static_cast<BYTE>(ip)};
  bool found = false;
  for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
    const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
    found = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && entry.IPAddress.cbData == 4 &&
            std::memcmp(entry.IPAddress.pbData, wanted, 4) == 0;
  }
  LocalFree(names);
  return found;
}

// Building a chain may fetch from the network (an authority the server did
// not send, the system's list of roots): it runs on a thread of its own
// while the caller waits in slices; given up, the thread ends alone.
struct ChainJob {
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
  Certificate Leaf;
  Store More;
  const CERT_CHAIN_CONTEXT* Result = nullptr;
  ~ChainJob() {
    if (Result) CertFreeCertificateChain(Result);
  }
};

Chain BuildChain(const CERT_CONTEXT* leaf, HCERTSTORE more, bool limited, Clock::time_point deadline, TimeoutMs slice,
                 const std::function<void()>& betweenSlices) {
  auto job = std::make_shared<ChainJob>();
  job->Leaf.reset(CertDuplicateCertificateContext(leaf));
  job->More.reset(CertDuplicateStore(more));
  std::thread([job] {
    LPSTR usage[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usage;
    const CERT_CHAIN_CONTEXT* built = nullptr;
    if (!CertGetCertificateChain(nullptr, job->Leaf.get(), nullptr, job->More.get(), &para, 0, nullptr, &built))
      built = nullptr;
    const std::lock_guard<std::mutex> lock(job->Lock);
    job->Result = built;
    job->Finished = true;
    job->Done.notify_all();
  }).detach();
  const bool sliced = slice > 0 && betweenSlices;
  std::unique_lock<std::mutex> lock(job->Lock);
  for (;;) {
    auto wait = std::chrono::milliseconds(sliced ? slice : 60000);
    if (limited) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) throw TlsError("TLS handshake timed out.");
      wait = std::min(wait, left);
    }
    if (job->Done.wait_for(lock, wait, [&] { return job->Finished; }))
      return Chain(std::exchange(job->Result, nullptr));
    if (sliced) {
      lock.unlock();
      betweenSlices();
      lock.lock();
    }
  }
}

// Waits for the socket in one direction, in slices. False when the time ran out.
bool WaitSocket(SOCKET socket, bool writing, bool limited, Clock::time_point deadline, TimeoutMs slice,
                const std::function<void()>& betweenSlices) {
  for (;;) {
    long wait = -1;
    if (limited) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      wait = static_cast<long>(left);
    }
    const bool sliced = slice > 0 && betweenSlices;
    if (sliced && (wait < 0 || wait > slice)) wait = slice;
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(socket, &ready);
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(socket, &failed);
    timeval limit{wait / 1000, (wait % 1000) * 1000};
    const int r =
        select(0, writing ? nullptr : &ready, writing ? &ready : nullptr, &failed, wait < 0 ? nullptr : &limit);
    if (r > 0) return true;
    if (r == SOCKET_ERROR) throw SocketError(WSAGetLastError());
    if (sliced) betweenSlices();
  }
}

}  // namespace

struct TlsSession::State {
  std::shared_ptr<Credentials> Shared;  // with the session this one resumes
  CtxtHandle Context{};
  bool HaveContext = false;
  SOCKET Socket = INVALID_SOCKET;
  std::wstring Target;
  SecPkgContext_StreamSizes Sizes{};
  std::vector<char> In;     // received, not yet decrypted
  std::vector<char> Plain;  // decrypted, from PlainAt on not yet taken
  size_t PlainAt = 0;
  bool Closed = false;  // the peer said goodbye or closed
  bool Resumed = false;
  Store Authorities;  // a PEM file's, in place of the system's

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (HaveContext) DeleteSecurityContext(&Context);
    if (Socket != INVALID_SOCKET) {
      u_long blocking = 0;
      ioctlsocket(Socket, FIONBIO, &blocking);
    }
  }

  // Every byte out, waiting as the caller allows.
  void SendRaw(const char* data, size_t size, bool limited, Clock::time_point deadline, TimeoutMs slice,
               const std::function<void()>& betweenSlices) {
    while (size > 0) {
      const int n = send(Socket, data, static_cast<int>(std::min<size_t>(size, 1 << 20)), 0);
      if (n > 0) {
        data += n;
        size -= static_cast<size_t>(n);
        continue;
      }
      const int error = WSAGetLastError();
      if (error != WSAEWOULDBLOCK && error != WSAEINTR) throw SocketError(error);
      if (!WaitSocket(Socket, true, limited, deadline, slice, betweenSlices))
        throw TlsError("TLS handshake timed out.");
    }
  }

  // What has come appended to In: the count, 0 at the peer's close, -1 when nothing has.
  int ReadSome() {
    const size_t held = In.size();
    In.resize(held + 17 * 1024);
    const int n = recv(Socket, In.data() + held, static_cast<int>(In.size() - held), 0);
    In.resize(held + static_cast<size_t>(std::max(n, 0)));
    if (n >= 0) return n;
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK || error == WSAEINTR) return -1;
    throw SocketError(error);
  }

  // One call of the handshake with what In holds (nothing on the first);
  // its token goes out, what it did not use stays in In.
  SECURITY_STATUS Step(bool withInput, bool limited, Clock::time_point deadline, TimeoutMs slice,
                       const std::function<void()>& betweenSlices) {
    SecBuffer input[2]{{static_cast<unsigned long>(In.size()), SECBUFFER_TOKEN, In.data()},
                       {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc inputs{SECBUFFER_VERSION, 2, input};
    SecBuffer output[1]{{0, SECBUFFER_TOKEN, nullptr}};
    SecBufferDesc outputs{SECBUFFER_VERSION, 1, output};
    ULONG attributes = 0;
    const SECURITY_STATUS r =
        InitializeSecurityContextW(&Shared->Handle, HaveContext ? &Context : nullptr, Target.data(), kRequest, 0, 0,
                                   withInput ? &inputs : nullptr, 0, &Context, &outputs, &attributes, nullptr);
    ContextBuffer token(output[0].pvBuffer);
    if (!HaveContext && (r == SEC_E_OK || r == SEC_I_CONTINUE_NEEDED || r == SEC_I_INCOMPLETE_CREDENTIALS))
      HaveContext = true;
    if (r == SEC_E_INCOMPLETE_MESSAGE) return r;
    if (withInput) {
      if (input[1].BufferType == SECBUFFER_EXTRA && input[1].cbBuffer > 0 && input[1].cbBuffer <= In.size())
        In.erase(In.begin(), In.end() - input[1].cbBuffer);
      else
        In.clear();
    }
    if (FAILED(r)) return r;
    if (output[0].pvBuffer && output[0].cbBuffer > 0)
      SendRaw(static_cast<const char*>(output[0].pvBuffer), output[0].cbBuffer, limited, deadline, slice,
              betweenSlices);
    return r;
  }

  // The handshake to its end: from the start, or (resuming) from a message
  // of the server's already in In.
  void Handshake(bool fromStart, bool limited, Clock::time_point deadline, TimeoutMs slice,
                 const std::function<void()>& betweenSlices) {
    SECURITY_STATUS r = Step(!fromStart, limited, deadline, slice, betweenSlices);
    for (;;) {
      if (r == SEC_E_OK) return;
      if (r == SEC_I_CONTINUE_NEEDED && !In.empty()) {
        r = Step(true, limited, deadline, slice, betweenSlices);
        continue;
      }
      if (r == SEC_I_CONTINUE_NEEDED || r == SEC_E_INCOMPLETE_MESSAGE) {
        for (;;) {
          const int n = ReadSome();
          if (n > 0) break;
          if (n == 0) throw TlsError("TLS handshake failed: the server closed the connection.");
          if (!WaitSocket(Socket, false, limited, deadline, slice, betweenSlices))
            throw TlsError("TLS handshake timed out.");
        }
        r = Step(true, limited, deadline, slice, betweenSlices);
        continue;
      }
      // The server asked for a certificate of ours: there is none to give.
      if (r == SEC_I_INCOMPLETE_CREDENTIALS) {
        r = Step(!In.empty(), limited, deadline, slice, betweenSlices);
        continue;
      }
      Fail("handshake", r);
    }
  }

  // Why the server's certificate is refused; empty when it is accepted.
  std::string Refusal(const TlsTrust& trust, const std::string& hostName, bool limited, Clock::time_point deadline,
                      TimeoutMs slice, const std::function<void()>& betweenSlices) {
    const CERT_CONTEXT* received = nullptr;
    if (QueryContextAttributesW(&Context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &received) != SEC_E_OK || !received)
      return "the server sent no certificate";
    const Certificate certificate(received);
    if (!trust.PinSha256.empty()) {
      unsigned char digest[32];
      DWORD size = sizeof digest;
      if (!CryptHashCertificate2(BCRYPT_SHA256_ALGORITHM, 0, nullptr, certificate->pbCertEncoded,
                                 certificate->cbCertEncoded, digest, &size) ||
          size != sizeof digest)
        return "its fingerprint cannot be computed";
      return PinRefusal(digest, trust.PinSha256);
    }
    // The certificates the server sent, and the PEM file's authorities, help
    // build the chain; with the file, its root must be one of them.
    const Store& authorities = Authorities;
    Store more(CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
    if (!more) return "its chain cannot be built";
    if (certificate->hCertStore) CertAddStoreToCollection(more.get(), certificate->hCertStore, 0, 0);
    if (authorities) CertAddStoreToCollection(more.get(), authorities.get(), 0, 0);
    const Chain chain = BuildChain(certificate.get(), more.get(), limited, deadline, slice, betweenSlices);
    if (!chain) return "its chain cannot be built";
    uint32_t ip = 0;
    const bool address = ParseDottedQuad(hostName, ip);
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.fdwChecks =
        (address ? SECURITY_FLAG_IGNORE_CERT_CN_INVALID : 0) | (authorities ? SECURITY_FLAG_IGNORE_UNKNOWN_CA : 0);
    ssl.pwszServerName = address ? nullptr : Target.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.dwFlags = authorities ? CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG : 0;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status))
      return "its chain cannot be checked";
    if (status.dwError == static_cast<DWORD>(CERT_E_CN_NO_MATCH)) return "it is not for " + hostName;
    if (status.dwError != 0) return Describe(static_cast<long>(status.dwError));
    // The chain's own verdict too: not every version of the policy reads all of it.
    DWORD errors = chain->TrustStatus.dwErrorStatus;
    if (authorities) errors &= ~static_cast<DWORD>(CERT_TRUST_IS_UNTRUSTED_ROOT);
    if (errors != 0 && !(authorities && (errors & CERT_TRUST_IS_PARTIAL_CHAIN))) return ChainRefusal(errors);
    if (address && !NamesAddress(certificate.get(), ip)) return "it is not for " + hostName;
    if (authorities) {
      const CERT_SIMPLE_CHAIN* first = chain->cChain > 0 ? chain->rgpChain[0] : nullptr;
      const CERT_CONTEXT* root =
          first && first->cElement > 0 ? first->rgpElement[first->cElement - 1]->pCertContext : nullptr;
      const CERT_CONTEXT* ours =
          root ? CertFindCertificateInStore(authorities.get(), X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, root, nullptr)
               : nullptr;
      if (ours == nullptr) return "it is not signed by an authority of " + trust.CaFile;
      CertFreeCertificateContext(ours);
    }
    return {};
  }

  // One record of In into Plain; what follows it stays in In.
  SECURITY_STATUS Decrypt() {
    SecBuffer buffers[4]{{static_cast<unsigned long>(In.size()), SECBUFFER_DATA, In.data()},
                         {0, SECBUFFER_EMPTY, nullptr},
                         {0, SECBUFFER_EMPTY, nullptr},
                         {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc message{SECBUFFER_VERSION, 4, buffers};
    constexpr char kAlert = 21;  // a record's content type, in the clear up to TLS 1.2
    const bool alert = In[0] == kAlert;
    SECURITY_STATUS r = DecryptMessage(&Context, &message, 0, nullptr);
    if (r == SEC_E_INCOMPLETE_MESSAGE) return r;
    const SecBuffer* extra = nullptr;
    bool data = false;
    for (const SecBuffer& b : buffers) {
      if (b.BufferType == SECBUFFER_DATA && b.cbBuffer > 0) {
        const char* bytes = static_cast<const char*>(b.pvBuffer);
        Plain.assign(bytes, bytes + b.cbBuffer);
        PlainAt = 0;
        data = true;
      }
      if (b.BufferType == SECBUFFER_EXTRA && b.cbBuffer > 0) extra = &b;
    }
    // Windows reports the peer's goodbye as the context's end; wine's
    // Schannel as an empty record. A server that waits for this side's
    // goodbye in turn (vsftpd) would wait until the transfer stalls.
    if (r == SEC_E_OK && alert && !data) r = SEC_I_CONTEXT_EXPIRED;
    if (extra) {
      std::memmove(In.data(), extra->pvBuffer, extra->cbBuffer);
      In.resize(extra->cbBuffer);
    } else {
      In.clear();
    }
    return r;
  }
};

bool TlsAvailable() { return true; }

TlsSession::TlsSession(Socket& socket, const TlsTrust& trust, const std::string& hostName, const TlsSession* resume,
                       TimeoutMs timeout, TimeoutMs slice, const std::function<void()>& betweenSlices)
    : socket_(socket), state_(std::make_unique<State>()) {
  State& s = *state_;
  // The file is read before a byte goes out, as on every host.
  if (trust.PinSha256.empty() && !trust.CaFile.empty()) s.Authorities = ReadAuthorities(trust.CaFile);
  s.Shared = resume ? resume->state_->Shared : AcquireCredentials();
  // The name the certificate must bear and the session cache's key; an
  // address is never sent as the server's name.
  s.Target = Widen(hostName);
  const SOCKET handle = static_cast<SOCKET>(socket.Handle().Value());
  u_long nonBlocking = 1;
  if (ioctlsocket(handle, FIONBIO, &nonBlocking) != 0) throw SocketError(WSAGetLastError());
  s.Socket = handle;

  const bool limited = timeout > 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeout : 0);
  s.Handshake(true, limited, deadline, slice, betweenSlices);
  // Schannel says whether it resumed; a version that cannot tell (wine's)
  // does not resume either. A resumed session was checked when it was made.
  SecPkgContext_SessionInfo session{};
  s.Resumed = resume && QueryContextAttributesW(&s.Context, SECPKG_ATTR_SESSION_INFO, &session) == SEC_E_OK &&
              (session.dwFlags & SSL_SESSION_RECONNECT) != 0;
  if (!s.Resumed) {
    const std::string refusal = s.Refusal(trust, hostName, limited, deadline, slice, betweenSlices);
    if (!refusal.empty()) throw TlsError("TLS certificate refused: " + refusal + ".");
  }
  const SECURITY_STATUS r = QueryContextAttributesW(&s.Context, SECPKG_ATTR_STREAM_SIZES, &s.Sizes);
  if (r != SEC_E_OK) Fail("handshake", r);
}

TlsSession::~TlsSession() = default;

bool TlsSession::Resumed() const { return state_->Resumed; }

bool TlsSession::Pending() const {
  const State& s = *state_;
  if (s.PlainAt < s.Plain.size()) return true;
  // A whole record waiting to be decrypted counts: the socket may have nothing more.
  if (s.In.size() < 5) return false;
  const size_t length =
      (static_cast<size_t>(static_cast<unsigned char>(s.In[3])) << 8) | static_cast<unsigned char>(s.In[4]);
  return s.In.size() >= 5 + length;
}

void TlsSession::SendAll(const void* data, size_t size) {
  State& s = *state_;
  const auto* p = static_cast<const char*>(data);
  const SecPkgContext_StreamSizes& z = s.Sizes;
  std::vector<char> record(z.cbHeader + z.cbMaximumMessage + z.cbTrailer);
  while (size > 0) {
    const unsigned long n = static_cast<unsigned long>(std::min<size_t>(size, z.cbMaximumMessage));
    std::memcpy(record.data() + z.cbHeader, p, n);
    SecBuffer buffers[4]{{z.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
                         {n, SECBUFFER_DATA, record.data() + z.cbHeader},
                         {z.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + z.cbHeader + n},
                         {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc message{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS r = EncryptMessage(&s.Context, 0, &message, 0);
    if (r != SEC_E_OK) Fail("record", r);
    s.SendRaw(record.data(), buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer, false, Clock::now(), 0,
              {});
    p += n;
    size -= n;
  }
}

int64_t TlsSession::ReceiveNow(void* buffer, size_t size) {
  State& s = *state_;
  for (;;) {
    if (s.PlainAt < s.Plain.size()) {
      const size_t n = std::min(size, s.Plain.size() - s.PlainAt);
      std::memcpy(buffer, s.Plain.data() + s.PlainAt, n);
      s.PlainAt += n;
      return static_cast<int64_t>(n);
    }
    if (s.Closed) return 0;
    if (!s.In.empty()) {
      const SECURITY_STATUS r = s.Decrypt();
      if (r == SEC_E_OK) continue;
      if (r == SEC_I_CONTEXT_EXPIRED) {
        s.Closed = true;
        continue;
      }
      // New session tickets (TLS 1.3) or a new handshake the server asks for.
      if (r == SEC_I_RENEGOTIATE) {
        s.Handshake(false, true, Clock::now() + std::chrono::seconds(60), 0, {});
        continue;
      }
      if (r != SEC_E_INCOMPLETE_MESSAGE) Fail("record", r);
    }
    const int n = s.ReadSome();
    if (n > 0) continue;
    if (n < 0) return -1;
    // A peer that closes without saying goodbye: the FTP reply tells
    // whether everything came.
    s.Closed = true;
  }
}

void TlsSession::Bye() noexcept {
  State& s = *state_;
  DWORD type = SCHANNEL_SHUTDOWN;
  SecBuffer control{sizeof type, SECBUFFER_TOKEN, &type};
  SecBufferDesc controls{SECBUFFER_VERSION, 1, &control};
  if (ApplyControlToken(&s.Context, &controls) != SEC_E_OK) return;
  SecBuffer output{0, SECBUFFER_TOKEN, nullptr};
  SecBufferDesc outputs{SECBUFFER_VERSION, 1, &output};
  ULONG attributes = 0;
  const SECURITY_STATUS r = InitializeSecurityContextW(&s.Shared->Handle, &s.Context, s.Target.data(), kRequest, 0, 0,
                                                       nullptr, 0, &s.Context, &outputs, &attributes, nullptr);
  ContextBuffer alert(output.pvBuffer);
  // One try, no wait: the peer may be gone.
  if (!FAILED(r) && output.pvBuffer && output.cbBuffer > 0)
    send(s.Socket, static_cast<const char*>(output.pvBuffer), static_cast<int>(output.cbBuffer), 0);
}

}  // namespace vorn
