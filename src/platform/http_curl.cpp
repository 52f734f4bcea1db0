// libcurl behind the HttpClient interface. The connect time-out covers name
// resolution and connection; a stalled transfer ends after the receive
// time-out; the whole request never outlasts the caller's wait. libcurl (with
// its TLS, Kerberos and LDAP libraries) is loaded on the first request, so a
// start of the program never maps it.

#include "platform/http_curl.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>

namespace tagwell {
namespace {

struct Sink {
  std::string* body;
  size_t cap;
  bool overflow = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  Sink* sink = static_cast<Sink*>(user);
  const size_t bytes = size * count;
  if (sink->body->size() + bytes > sink->cap) {
    sink->overflow = true;
    return 0;  // makes curl stop with a write error
  }
  sink->body->append(data, bytes);
  return bytes;
}

// The charset parameter of a Content-Type value, lower case; "" when none.
std::string CharsetOf(const char* contentType) {
  if (contentType == nullptr) return {};
  std::string type(contentType);
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  const size_t at = type.find("charset=");
  if (at == std::string::npos) return {};
  std::string value = type.substr(at + 8);
  value = value.substr(0, value.find(';'));
  value.erase(std::remove_if(value.begin(), value.end(), [](char c) { return c == '"' || c == ' ' || c == '\''; }),
              value.end());
  return value;
}

// The libcurl functions a request uses, resolved from the loaded library.
struct CurlApi {
  std::string error;  // why the library is unusable; "" when every function was found
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
};

template <typename Function>
bool Resolve(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

CurlApi LoadCurl(const std::string& library) {
  CurlApi api;
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    api.error = "The HTTP library " + library + " could not be loaded" + (why ? std::string(": ") + why : "") + ".";
    return api;
  }
  // The library stays loaded for the life of the process.
  if (!Resolve(handle, "curl_global_init", api.global_init) || !Resolve(handle, "curl_easy_init", api.easy_init) ||
      !Resolve(handle, "curl_easy_cleanup", api.easy_cleanup) ||
      !Resolve(handle, "curl_easy_setopt", api.easy_setopt) ||
      !Resolve(handle, "curl_easy_perform", api.easy_perform) ||
      !Resolve(handle, "curl_easy_getinfo", api.easy_getinfo) ||
      !Resolve(handle, "curl_easy_strerror", api.easy_strerror)) {
    api.error = "The HTTP library " + library + " lacks a function this program uses.";
    return api;
  }
  if (api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    api.error = "The HTTP library " + library + " could not be initialised.";
  }
  return api;
}

// Each library name is loaded and initialised once per process.
const CurlApi& Curl(const std::string& library) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<CurlApi>> loaded;
  const std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<CurlApi>& api = loaded[library];
  if (!api) api = std::make_unique<CurlApi>(LoadCurl(library));
  return *api;
}

}  // namespace

CurlHttpClient::CurlHttpClient(std::string library) : library_(std::move(library)) {}

HttpGetResult CurlHttpClient::Get(const HttpGetRequest& request) {
  HttpGetResult result;
  const CurlApi& curl = Curl(library_);
  if (!curl.error.empty()) {
    result.failure = HttpFailure::kOpen;
    result.description = curl.error;
    return result;
  }
  const auto curl_easy_setopt = curl.easy_setopt;
  const auto curl_easy_getinfo = curl.easy_getinfo;
  const auto curl_easy_strerror = curl.easy_strerror;
  const auto cleanup = [&curl](CURL* handle) { curl.easy_cleanup(handle); };
  std::unique_ptr<CURL, decltype(cleanup)> easy(curl.easy_init(), cleanup);
  if (!easy) {
    result.failure = HttpFailure::kOpen;
    result.description = "The HTTP library could not create a request.";
    return result;
  }
  CURL* h = easy.get();
  char errorText[CURL_ERROR_SIZE] = {};
  Sink sink{&result.body, request.maxBodyBytes};

  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(request.resolveTimeoutMs) + static_cast<long>(request.connectTimeoutMs));
  // A transfer that moves nothing for the receive (or send) time-out is stalled.
  const long stallSeconds = std::max<long>(1, std::max(request.receiveTimeoutMs, request.sendTimeoutMs) / 1000);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stallSeconds);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.waitMs));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "tagwell/1.0.0");

  // The request's proxy is the only one: an empty one is a direct connection,
  // never a proxy that libcurl would take from http_proxy, https_proxy or
  // all_proxy in the environment, and no_proxy does not bypass a named one.
  if (curl_easy_setopt(h, CURLOPT_PROXY, request.proxy.c_str()) != CURLE_OK ||
      curl_easy_setopt(h, CURLOPT_NOPROXY, "") != CURLE_OK) {
    result.failure = HttpFailure::kSetProxy;
    result.description = "The proxy server could not be set.";
    return result;
  }
  if (curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK ||
      curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") != CURLE_OK ||
      curl_easy_setopt(h, CURLOPT_URL, request.url.c_str()) != CURLE_OK) {
    result.failure = HttpFailure::kOpen;
    result.description = "The address is not usable.";
    return result;
  }
  if (!request.proxy.empty() && !request.proxyUser.empty()) {
    // Given as separate options, so no character of them is read as URL syntax.
    curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, request.proxyUser.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, request.proxyPassword.c_str());
  }

  const CURLcode code = curl.easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  result.httpStatus = static_cast<int32_t>(status);
  if (code != CURLE_OK) {
    result.body.clear();
    if (sink.overflow) {
      result.failure = HttpFailure::kTooLarge;
      result.description = "The answer is larger than " + std::to_string(request.maxBodyBytes >> 10) + " KiB.";
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
      result.failure = HttpFailure::kTimeout;
      result.description = errorText[0] ? errorText : curl_easy_strerror(code);
    } else if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL) {
      result.failure = HttpFailure::kOpen;
      result.description = errorText[0] ? errorText : curl_easy_strerror(code);
    } else {
      result.failure = HttpFailure::kTransfer;
      result.description = errorText[0] ? errorText : curl_easy_strerror(code);
    }
    return result;
  }
  if (status < 200 || status > 299) {
    result.body.clear();
    result.failure = HttpFailure::kHttpStatus;
    result.description = "The server answered with HTTP status " + std::to_string(status) + ".";
    return result;
  }
  char* contentType = nullptr;
  curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType);
  result.charset = CharsetOf(contentType);
  return result;
}

namespace {

// The process's client; libcurl is set up on the first request, not at start.
class DefaultHttpClient final : public HttpClient {
 public:
  HttpGetResult Get(const HttpGetRequest& request) override {
    static CurlHttpClient client;
    return client.Get(request);
  }
};

DefaultHttpClient g_defaultClient;

// Loading the library makes libcurl the process's HTTP client.
const bool g_installed = [] {
  SetDefaultHttpClient(g_defaultClient);
  return true;
}();

}  // namespace

}  // namespace tagwell
