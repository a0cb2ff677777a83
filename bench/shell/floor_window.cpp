// The cost floor of the window shell on this machine: a bare GTK 3 window with
// one WebKitWebView and one reply-capable script message handler that answers
// every message at once with null. Whatever the program spends beyond this
// (start-up, memory, per-call overhead) is its own.
//
//   tovira-floor URL
//
// Page script calls window.webkit.messageHandlers.floor.postMessage(value),
// which returns a Promise resolved with null.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

gboolean answer_at_once(WebKitUserContentManager*, JSCValue* message,
                        WebKitScriptMessageReply* reply, gpointer) {
  JSCContext* context = jsc_value_get_context(message);
  JSCValue* null_value = jsc_value_new_null(context);
  webkit_script_message_reply_return_value(reply, null_value);
  g_object_unref(null_value);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 2;
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "tovira-floor: cannot open a display\n");
    return 101;
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::floor", G_CALLBACK(answer_at_once),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "floor", nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 850);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  // The view takes its own reference to the content manager; the window owns the view.
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  g_object_unref(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);

  gtk_main();
  return 0;
}
