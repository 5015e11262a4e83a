#include "host/shell/asset_server.h"
#include "host/shell/gtk_parts.h"

#include <libsoup/soup.h>

namespace quavrix::shell {

namespace {

void finish(WebKitURISchemeRequest* request, int status, const std::string& type, std::vector<std::uint8_t> body) {
    const gsize size = body.size();
    auto* heap = new std::vector<std::uint8_t>(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(heap->data(), heap->size(),
                                               [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
                                               heap);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    // WebKitGTK: without the header as well, fetch() sees no content type.
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto* bundle = static_cast<const asset_bundle*>(data);
    try {
        const std::string path = request_path(webkit_uri_scheme_request_get_uri(request));
        auto served = serve_asset(*bundle, path, [](const std::string& line) { g_debug("%s", line.c_str()); });
        if (served) {
            finish(request, 200, served->content_type, std::move(served->body));
        } else {
            // A real response, not finish_error: WebKit shows error pages oddly.
            const std::string& text = served.error();
            finish(request, 404, "text/plain", std::vector<std::uint8_t>(text.begin(), text.end()));
        }
    } catch (...) {
        const std::string text = "internal error";
        finish(request, 500, "text/plain", std::vector<std::uint8_t>(text.begin(), text.end()));
    }
}

}  // namespace

void register_app_scheme(const asset_bundle* bundle) {
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, app_scheme.data(), on_request, const_cast<asset_bundle*>(bundle),
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme.data());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme.data());
}

}  // namespace quavrix::shell
