#pragma once

// Owners for GLib handles. Only for code that links GLib (the tovira_glib
// target): the configuration record's URL parser and the window shell.
#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace tovira {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GUriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

// Owns one reference to a GObject.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a new reference to an object the caller does not own.
template <class T>
GObjectPtr<T> ref_object(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

// Owns a g_malloc'd C string.
using GCharsPtr = std::unique_ptr<char, GFree>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

}  // namespace tovira
