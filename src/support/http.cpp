// The process's HTTP client: a slot that the platform layer fills with its
// libcurl client when it is linked in, and that tests override.

#include "support/http.h"

#include "support/service_slot.h"

namespace tagwell {
namespace {

ServiceSlot<HttpClient> g_http("HTTP");

}  // namespace

HttpClient& Http() { return g_http.Get(); }
void SetHttpClient(HttpClient* client) { g_http.Override(client); }
void SetDefaultHttpClient(HttpClient& client) { g_http.SetDefault(client); }

}  // namespace tagwell
