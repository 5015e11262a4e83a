#pragma once
// What the window may show and which document may call the host. The window
// shows only the app's own page: a link to the web opens in the user's
// browser, and nothing else (a script, a form, a dropped file or link) may
// put another page where the bridge could be reached.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quavrix::shell {

// The app-private origin itself, then a path, query or fragment; never a
// longer host ("localhost.example"), another host or a port.
bool on_app_origin(std::string_view uri);

enum class navigation_verdict {
    follow,        // the app's own page, or the blank documents frames start with
    open_outside,  // a link the user clicked: the desktop's handler opens it
    refuse,
};

// user_link: the user clicked a link (not a script, a form or a drop).
navigation_verdict judge_navigation(std::string_view uri, bool user_link);

// A call as the bridge sends it: "<document key>:<JSON>". Text without a key
// (it starts with the JSON) gives an empty key.
std::pair<std::string_view, std::string_view> split_call(std::string_view text);

// Which document may call the host. WebKit does not say which document posted
// a script message, and the view's URI names the next address as soon as a
// load starts, while the old document still runs. So each committed document
// of the app origin is handed a key of its own, and a call counts as coming
// from the app origin only with the key of the document on screen now. A
// document being replaced loses its key when the load starts; a document of
// any other origin never gets one. Main thread only.
class document_gate {
public:
    // A main-frame load starts: the document on screen is being replaced.
    void load_started();
    // The load committed at `uri`: the key to hand to the new document, or
    // nothing when it is not the app's.
    std::optional<std::string> committed(std::string_view uri, std::string fresh_key);
    // The load ended. Without a commit the old document stays: the key to
    // hand it back, when it is the app's.
    std::optional<std::string> finished(std::string fresh_key);
    // The origin a call carrying `key` is judged as coming from; "" for none.
    std::string origin_for(std::string_view key) const;
    // The document on screen is the app's and holds its key.
    bool admitted() const { return !m_key.empty(); }
    const std::string& key() const { return m_key; }

private:
    std::string m_key;          // of the document on screen; "" while none may call
    bool m_app_document = false;  // the last committed document is the app's
    bool m_loading = false;       // started, not committed yet
};

}  // namespace quavrix::shell
