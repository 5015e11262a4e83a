#include "host/journal_files.h"

#include "host/shell/args.h"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

namespace quavrix {

namespace {

constexpr const char* default_name = "quavrix-journal.csv";

// One dialog at a time: a second call while one is open is refused rather
// than stacking dialogs over the window.
bool g_dialog_open = false;

struct pending {
    shell::responder respond;
    std::string text;  // what a save writes
};

GtkWindow* parent_window() {
    GApplication* app = g_application_get_default();
    return app != nullptr ? gtk_application_get_active_window(GTK_APPLICATION(app)) : nullptr;
}

void add_csv_filter(GtkFileChooser* chooser) {
    GtkFileFilter* csv = gtk_file_filter_new();
    gtk_file_filter_set_name(csv, "CSV");
    gtk_file_filter_add_pattern(csv, "*.csv");
    gtk_file_filter_add_pattern(csv, "*.CSV");
    gtk_file_filter_add_mime_type(csv, "text/csv");
    gtk_file_chooser_add_filter(chooser, csv);
    g_object_unref(csv);
    GtkFileFilter* any = gtk_file_filter_new();
    gtk_file_filter_set_name(any, "All files");
    gtk_file_filter_add_pattern(any, "*");
    gtk_file_chooser_add_filter(chooser, any);
    g_object_unref(any);
}

std::string error_text(GError* error) {
    std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return text;
}

shell::reply save_to(GFile* file, const std::string& text) {
    GError* error = nullptr;
    // Written beside the target and renamed over it: a failed save leaves
    // any earlier file whole.
    if (!g_file_replace_contents(file, text.data(), text.size(), nullptr, FALSE, G_FILE_CREATE_NONE, nullptr,
                                 nullptr, &error)) {
        return std::unexpected("could not save the journal: " + error_text(error));
    }
    char* path = g_file_get_path(file);
    nlohmann::json where = path != nullptr ? nlohmann::json(path) : nlohmann::json("");
    g_free(path);
    return where;
}

shell::reply read_from(GFile* file) {
    GError* error = nullptr;
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME,
                                        G_FILE_QUERY_INFO_NONE, nullptr, &error);
    if (info == nullptr) return std::unexpected("could not open the file: " + error_text(error));
    const auto size = static_cast<std::size_t>(g_file_info_get_size(info));
    std::string name = g_file_info_get_display_name(info);
    g_object_unref(info);
    if (size > journal_file_limit) return std::unexpected(std::string("the file is too large for a journal"));
    char* data = nullptr;
    gsize length = 0;
    if (!g_file_load_contents(file, nullptr, &data, &length, nullptr, &error)) {
        return std::unexpected("could not read the file: " + error_text(error));
    }
    std::string text(data, length);
    g_free(data);
    // The bridge carries JSON, which holds text only.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return std::unexpected(std::string("the file is not UTF-8 text"));
    }
    return nlohmann::json{{"name", std::move(name)}, {"text", std::move(text)}};
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
    std::unique_ptr<pending> job(static_cast<pending*>(data));
    const bool saving = gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)) == GTK_FILE_CHOOSER_ACTION_SAVE;
    shell::reply result = nlohmann::json(nullptr);
    if (response == GTK_RESPONSE_ACCEPT) {
        GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
        if (file == nullptr) {
            result = std::unexpected(std::string("no file was chosen"));
        } else {
            result = saving ? save_to(file, job->text) : read_from(file);
            g_object_unref(file);
        }
    }
    g_dialog_open = false;
    gtk_native_dialog_destroy(dialog);
    g_object_unref(dialog);
    job->respond(std::move(result));
}

void show_dialog(GtkFileChooserAction action, const char* title, const char* accept, std::string name,
                 std::unique_ptr<pending> job) {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title, parent_window(), action, accept, "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    add_csv_filter(GTK_FILE_CHOOSER(dialog));
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), job.release());
    g_dialog_open = true;
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace

std::string suggested_journal_name(std::string_view requested) {
    const auto slash = requested.find_last_of('/');
    std::string name(slash == std::string_view::npos ? requested : requested.substr(slash + 1));
    if (name.empty() || name == "." || name == ".." || !g_utf8_validate(name.data(), -1, nullptr) ||
        name.find('\0') != std::string::npos) {
        return default_name;
    }
    return name;
}

bool handle_journal_file_command(shell::invocation& inv, shell::app_handle&) {
    const bool save = inv.cmd == "journal_save_file";
    if (!save && inv.cmd != "journal_open_file") return false;
    if (g_dialog_open) {
        inv.respond(std::unexpected(std::string("a file dialog is already open")));
        return true;
    }
    auto job = std::make_unique<pending>();
    job->respond = inv.respond;
    if (!save) {
        show_dialog(GTK_FILE_CHOOSER_ACTION_OPEN, "Import practice journal", "_Open", {}, std::move(job));
        return true;
    }
    auto text = shell::require_string(inv.args, inv.cmd, "text");
    if (!text) {
        inv.respond(std::unexpected(text.error()));
        return true;
    }
    job->text = std::move(*text);
    std::string name = default_name;
    if (inv.args.contains("name") && inv.args["name"].is_string()) {
        name = suggested_journal_name(inv.args["name"].get<std::string>());
    }
    show_dialog(GTK_FILE_CHOOSER_ACTION_SAVE, "Export practice journal", "_Save", std::move(name), std::move(job));
    return true;
}

}  // namespace quavrix
