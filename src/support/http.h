// The HTTP client the add-in uses for its CDDB requests: one GET with separate
// time-outs, an optional named proxy with optional credentials, a bounded wait
// and a cap on the answer's size. The platform layer supplies the implementation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tagwell {

struct HttpGetRequest {
  std::string url;
  // Time-outs in milliseconds: name resolution, connection, sending, receiving.
  int32_t resolveTimeoutMs = 60000;
  int32_t connectTimeoutMs = 60000;
  int32_t sendTimeoutMs = 60000;
  int32_t receiveTimeoutMs = 60000;
  // The longest the caller waits for the whole answer.
  int32_t waitMs = 60000;
  // Named proxy ("host:port"); empty for a direct connection. The request's
  // proxy is the only one: the environment's http_proxy and no_proxy are not used.
  std::string proxy;
  // Proxy credentials, used only with a proxy and a non-empty user name. They
  // are never printed or logged.
  std::string proxyUser;
  std::string proxyPassword;
  // Answers longer than this fail instead of growing without bound.
  size_t maxBodyBytes = size_t{4} << 20;
};

// Which step of a request failed.
enum class HttpFailure {
  kNone,       // an answer arrived
  kSetProxy,   // the proxy could not be set
  kOpen,       // the request could not be opened (unusable address)
  kTimeout,    // no complete answer within the time-outs
  kTransfer,   // connecting, sending or receiving failed
  kTooLarge,   // the answer exceeded maxBodyBytes
  kHttpStatus, // the server answered with an HTTP error status
};

struct HttpGetResult {
  HttpFailure failure = HttpFailure::kNone;
  int32_t httpStatus = 0;     // the HTTP status code when one arrived
  std::string body;           // the answer's bytes (when failure is kNone)
  std::string charset;        // the charset the answer declared, lower case; "" when none
  std::string description;    // what went wrong, readable; "" on success
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual HttpGetResult Get(const HttpGetRequest& request) = 0;
};

// The process's client (libcurl, which the platform layer installs when it is
// linked in).
HttpClient& Http();
// Replaces the client (tests); nullptr restores the default one.
void SetHttpClient(HttpClient* client);
void SetDefaultHttpClient(HttpClient& client);

}  // namespace tagwell
