// The HTTP client on Linux: libcurl, one easy handle per request, limited to
// http and https, with the request's time-outs, proxy and size cap.
#pragma once

#include "support/http.h"

namespace tagwell {

class CurlHttpClient final : public HttpClient {
 public:
  HttpGetResult Get(const HttpGetRequest& request) override;
};

}  // namespace tagwell
