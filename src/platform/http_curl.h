// The HTTP client on Linux: libcurl, one easy handle per request, limited to
// http and https, with the request's time-outs, proxy and size cap. The
// library is loaded on the first request; when it cannot be, every request
// fails as one that could not be opened, saying why.
#pragma once

#include <string>

#include "support/http.h"

namespace tagwell {

class CurlHttpClient final : public HttpClient {
 public:
  // library: the shared object to load (another name lets tests see a
  // missing or unusable libcurl).
  explicit CurlHttpClient(std::string library = "libcurl.so.4");
  HttpGetResult Get(const HttpGetRequest& request) override;

 private:
  std::string library_;
};

}  // namespace tagwell
