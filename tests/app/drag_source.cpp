// A desktop program to drag a link or a file from, as a browser or a file
// manager would: a small window titled "qx-drag-source" whose whole area
// starts a drag of the URI given on the command line (text/uri-list). When the
// drag is over it prints one line and exits:
//   ended <action>      it ended over a target that offered the action (copy,
//                       move, link); whether the target then took the drop,
//                       the X11 backend does not tell the source
//   cancelled <reason>  no-target, user-cancelled or error
// and "ready" once the window is shown.
//   quavrix_drag_source <uri>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

std::string g_uri;
GMainLoop* g_loop = nullptr;

void finish(const char* what, const char* detail) {
    std::printf("%s %s\n", what, detail);
    std::fflush(stdout);
    g_main_loop_quit(g_loop);
}

GdkContentProvider* on_prepare(GtkDragSource*, double, double, gpointer) {
    const std::string list = g_uri + "\r\n";
    GBytes* bytes = g_bytes_new(list.data(), list.size());
    GdkContentProvider* provider = gdk_content_provider_new_for_bytes("text/uri-list", bytes);
    g_bytes_unref(bytes);
    return provider;
}

void on_end(GtkDragSource*, GdkDrag* drag, gboolean, gpointer) {
    const GdkDragAction action = gdk_drag_get_selected_action(drag);
    if (action == 0) return;  // drag-cancel reports it
    finish("ended", action == GDK_ACTION_MOVE ? "move" : action == GDK_ACTION_LINK ? "link" : "copy");
}

gboolean on_cancel(GtkDragSource*, GdkDrag*, GdkDragCancelReason reason, gpointer) {
    finish("cancelled", reason == GDK_DRAG_CANCEL_NO_TARGET        ? "no-target"
                      : reason == GDK_DRAG_CANCEL_USER_CANCELLED ? "user-cancelled"
                                                                 : "error");
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <uri>\n", argv[0]);
        return 2;
    }
    g_uri = argv[1];
    gtk_init();
    g_loop = g_main_loop_new(nullptr, FALSE);
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "qx-drag-source");
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    GtkWidget* label = gtk_label_new(argv[1]);
    gtk_window_set_child(GTK_WINDOW(window), label);
    GtkDragSource* source = gtk_drag_source_new();
    gtk_drag_source_set_actions(source, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_LINK));
    g_signal_connect(source, "prepare", G_CALLBACK(on_prepare), nullptr);
    g_signal_connect(source, "drag-end", G_CALLBACK(on_end), nullptr);
    g_signal_connect(source, "drag-cancel", G_CALLBACK(on_cancel), nullptr);
    gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(source));
    gtk_widget_set_hexpand(label, TRUE);
    gtk_widget_set_vexpand(label, TRUE);
    g_signal_connect(window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer) {
                         g_main_loop_quit(g_loop);
                         return FALSE;
                     }),
                     nullptr);
    gtk_window_present(GTK_WINDOW(window));
    std::printf("ready\n");
    std::fflush(stdout);
    g_main_loop_run(g_loop);
    return 0;
}
