#include "host/shell/bridge_script.h"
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

// Per view: the hooks and which document may call the host.
struct view_state {
    web_view_hooks* hooks;
    document_gate gate;
};

std::string fresh_key() {
    gchar* key = g_uuid_string_random();
    std::string out(key);
    g_free(key);
    return out;
}

void admit(WebKitWebView* view, const std::optional<std::string>& key) {
    if (!key) return;
    const std::string script = admission_script(*key);
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* message_reply,
                    gpointer data) {
    auto* state = static_cast<view_state*>(data);
    auto pending = std::make_shared<pending_reply>(message_reply, jsc_value_get_context(value));
    try {
        if (!jsc_value_is_string(value)) {
            send(pending, std::unexpected("invalid call: not JSON"));
            return TRUE;
        }
        char* raw = jsc_value_to_string(value);
        const std::string text(raw);
        g_free(raw);
        // Judged now, on arrival: a key handed out before a load started no
        // longer counts, whatever the view's URI says.
        const auto [key, json] = split_call(text);
        state->hooks->on_call(std::string(json), state->gate.origin_for(key),
                              [pending](reply r) { send(pending, r); });
    } catch (...) {
        send(pending, std::unexpected("invalid call"));
    }
    return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* state = static_cast<view_state*>(data);
    web_view_hooks* hooks = state->hooks;
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        state->gate.load_started();
        if (hooks->on_load_started) hooks->on_load_started();
        break;
    case WEBKIT_LOAD_COMMITTED: {
        const char* uri = webkit_web_view_get_uri(view);
        admit(view, state->gate.committed(uri != nullptr ? uri : "", fresh_key()));
        break;
    }
    case WEBKIT_LOAD_FINISHED:
        // Handed over again once loaded: a document that missed its key at
        // commit still gets it, and one that has it just takes it again.
        if (auto key = state->gate.finished(fresh_key())) {
            admit(view, key);
        } else if (state->gate.admitted()) {
            admit(view, state->gate.key());
        }
        // The test hook's script runs in the app's own documents only.
        if (state->gate.admitted() && hooks->on_load_finished) hooks->on_load_finished();
        break;
    default:
        break;
    }
}

// Every frame's navigation comes here. Only the app's own documents (and the
// blank ones frames start with) are shown; a link the user clicks to the web,
// mail or a phone number goes to the desktop through the link opener; a
// script, a form or a dropped file or link never replaces the page.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* state = static_cast<view_state*>(data);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool user_link =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        webkit_navigation_action_is_user_gesture(action);
    const navigation_verdict verdict = uri != nullptr ? judge_navigation(uri, user_link) : navigation_verdict::refuse;
    if (verdict == navigation_verdict::follow) return FALSE;
    webkit_policy_decision_ignore(decision);
    if (verdict == navigation_verdict::open_outside) {
        // The host's own call, through the opener's URL scope like the page's.
        const nlohmann::json call = {{"cmd", "plugin:opener|open_url"}, {"args", {{"url", uri}}}};
        const std::string url(uri);
        state->hooks->on_call(call.dump(), std::string(app_origin), [url](reply r) {
            if (!r) g_warning("cannot open %s: %s", url.c_str(), r.error().c_str());
        });
    }
    return TRUE;
}

// The shell takes files and links dropped on the window, so the web view
// never turns them into a navigation; the page offers nothing to drop them on.
// Capture phase: ahead of the web view's own drop target.
void refuse_dropped_files_and_links(GtkWidget* widget) {
    const char* mime_types[] = {"text/uri-list", "_NETSCAPE_URL", "text/x-moz-url", "application/x-kde4-urilist"};
    GdkContentFormatsBuilder* builder = gdk_content_formats_builder_new();
    for (const char* mime : mime_types) gdk_content_formats_builder_add_mime_type(builder, mime);
    gdk_content_formats_builder_add_gtype(builder, GDK_TYPE_FILE_LIST);
    gdk_content_formats_builder_add_gtype(builder, G_TYPE_FILE);
    GtkDropTargetAsync* target =
        gtk_drop_target_async_new(gdk_content_formats_builder_free_to_formats(builder),
                                  GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
    g_signal_connect(target, "drop", G_CALLBACK(+[](GtkDropTargetAsync*, GdkDrop* drop, double, double, gpointer) {
                         gdk_drop_finish(drop, GdkDragAction(0));
                         return TRUE;
                     }),
                     nullptr);
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(target));
}

}  // namespace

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
    // The bridge and every script of ours exist in the app's own documents
    // only (WebKit matches the document's URL as it starts).
    const std::string app_pages = std::string(app_origin) + "/*";
    const char* const allow[] = {app_pages.c_str(), nullptr};
    for (const std::string& source : scripts) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
        webkit_user_content_manager_add_script(manager, script);
        webkit_user_script_unref(script);
    }
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, script_channel.data(), nullptr);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "settings", settings,
                                              "user-content-manager", manager, nullptr));
    g_object_unref(session);
    g_object_unref(settings);

    auto* state = new view_state{hooks, {}};
    g_object_set_data_full(G_OBJECT(view), "quavrix-view-state", state,
                           [](gpointer p) { delete static_cast<view_state*>(p); });
    const std::string signal = "script-message-with-reply-received::" + std::string(script_channel);
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), state);
    g_object_unref(manager);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), state);
    refuse_dropped_files_and_links(GTK_WIDGET(view));
    return view;
}

}  // namespace quavrix::shell
