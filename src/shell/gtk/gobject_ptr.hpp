#pragma once

#include <glib-object.h>

#include <memory>

namespace tovira::shell::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Owns one reference to a GObject.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a new reference to an object the caller does not own.
template <class T>
GObjectPtr<T> ref_object(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};

// Owns a g_malloc'd C string.
using GCharsPtr = std::unique_ptr<char, GFree>;

}  // namespace tovira::shell::gtk
