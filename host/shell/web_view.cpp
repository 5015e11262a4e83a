#include "host/shell/gtk_parts.h"
#include "host/shell/main_loop.h"
#include "host/shell/navigation.h"

#include <filesystem>
#include <memory>

namespace quavrix::shell {

namespace {

// The reply object and its JS context belong to the main thread
// (WebKitGTK 6.0): they are replied to and released there only, even when a
// worker thread settles or drops the responder.
struct pending_reply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    pending_reply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
    pending_reply(const pending_reply&) = delete;
    pending_reply& operator=(const pending_reply&) = delete;
    ~pending_reply() {
        auto* r = reply;
        auto* c = context;
        post_to_main([r, c] {
            webkit_script_message_reply_unref(r);
            g_object_unref(c);
        });
    }
};

void send(const std::shared_ptr<pending_reply>& pending, const reply& result) {
    const std::string text = encode_reply(result);
    post_to_main([pending, text] {
        JSCValue* value = jsc_value_new_string(pending->context, text.c_str());
        webkit_script_message_reply_return_value(pending->reply, value);
        g_object_unref(value);
    });
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* message_reply,
                    gpointer data) {
    auto* hooks = static_cast<web_view_hooks*>(data);
    auto pending = std::make_shared<pending_reply>(message_reply, jsc_value_get_context(value));
    try {
        if (!jsc_value_is_string(value)) {
            send(pending, std::unexpected("invalid call: not JSON"));
            return TRUE;
        }
        char* raw = jsc_value_to_string(value);
        std::string text(raw);
        g_free(raw);
        const bool from_bridge = !hooks->call_key.empty() && text.starts_with(hooks->call_key);
        if (from_bridge) text.erase(0, hooks->call_key.size());
        hooks->on_call(std::move(text), from_bridge, [pending](reply r) { send(pending, r); });
    } catch (...) {
        send(pending, std::unexpected("invalid call"));
    }
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* hooks = static_cast<web_view_hooks*>(data);
    if (event == WEBKIT_LOAD_STARTED && hooks->on_load_started) hooks->on_load_started();
    if (event == WEBKIT_LOAD_FINISHED && hooks->on_load_finished) hooks->on_load_finished();
}

// A file dropped on the window arrives as a navigation to its file: URI; it
// and every other place outside the app and the web is refused so the page
// stays. New-window requests need nothing here: the link opener's click
// script takes the links the desktop should open.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri != nullptr && navigation_allowed(uri)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace

std::string origin_of(const char* uri) {
    if (uri == nullptr) return {};
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (parsed == nullptr) return {};
    std::string out;
    const char* host = g_uri_get_host(parsed);
    if (host != nullptr && *host != '\0') {
        out = std::string(g_uri_get_scheme(parsed)) + "://" + host;
        if (g_uri_get_port(parsed) > 0) out += ":" + std::to_string(g_uri_get_port(parsed));
    }
    g_uri_unref(parsed);
    return out;
}

WebKitWebView* create_web_view(const std::string& identifier, const std::vector<std::string>& scripts,
                               web_view_hooks* hooks, bool accelerated) {
    // Local storage and caches persist per application, so the page's
    // settings survive restarts.
    const auto data_dir = std::filesystem::path(g_get_user_data_dir()) / identifier;
    const auto cache_dir = std::filesystem::path(g_get_user_cache_dir()) / identifier;
    WebKitNetworkSession* session = webkit_network_session_new(data_dir.c_str(), cache_dir.c_str());

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(
        settings, accelerated ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_javascript(settings, TRUE);

    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    for (const std::string& source : scripts) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, script);
        webkit_user_script_unref(script);
    }
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, script_channel.data(), nullptr);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "settings", settings,
                                              "user-content-manager", manager, nullptr));
    g_object_unref(session);
    g_object_unref(settings);

    const std::string signal = "script-message-with-reply-received::" + std::string(script_channel);
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), hooks);
    g_object_unref(manager);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), hooks);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    return view;
}

}  // namespace quavrix::shell
