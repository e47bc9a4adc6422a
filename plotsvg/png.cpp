#include "plotsvg/png.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdio>

namespace plotsvg {
namespace {

// What went wrong, kept for the caller's message.
char problem[160];

const char* Problem(const char* text) {
  std::snprintf(problem, sizeof problem, "%s", text);
  return problem;
}

cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
  auto* png = static_cast<PodArray<char>*>(closure);
  return png->Append(reinterpret_cast<const char*>(data), length) ? CAIRO_STATUS_SUCCESS
                                                                   : CAIRO_STATUS_NO_MEMORY;
}

// The objects of one drawing, released in reverse order.
struct Drawing {
  GInputStream* stream = nullptr;
  RsvgHandle* handle = nullptr;
  cairo_surface_t* surface = nullptr;
  cairo_t* context = nullptr;
  GError* error = nullptr;

  Drawing() = default;
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;
  ~Drawing() {
    if (context != nullptr) cairo_destroy(context);
    if (surface != nullptr) cairo_surface_destroy(surface);
    if (handle != nullptr) g_object_unref(handle);
    if (stream != nullptr) g_object_unref(stream);
    if (error != nullptr) g_error_free(error);
  }

  const char* Failed() {
    return Problem(error != nullptr && error->message != nullptr ? error->message : "librsvg refused the picture");
  }
};

}  // namespace

const char* RenderPng(const char* svg, std::size_t size, PictureSize picture, PodArray<char>& png) {
  png.Clear();
  if (picture.width < 1 || picture.height < 1 || picture.width > 32767 || picture.height > 32767) {
    return Problem("picture too large");
  }
  Drawing d;
  // Steps: 1. the SVG, without librsvg's limits on the size of an
  // attribute (a curve of a million points is one); 2. an image surface of
  // the picture's size; 3. the document drawn on it, its viewport the whole
  // surface; 4. the surface encoded as PNG.
  d.stream = g_memory_input_stream_new_from_data(svg, static_cast<gssize>(size), nullptr);
  d.handle = rsvg_handle_new_from_stream_sync(d.stream, nullptr, RSVG_HANDLE_FLAG_UNLIMITED, nullptr, &d.error);
  if (d.handle == nullptr) return d.Failed();
  rsvg_handle_set_dpi(d.handle, 96);
  d.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(picture.width),
                                         static_cast<int>(picture.height));
  if (cairo_surface_status(d.surface) != CAIRO_STATUS_SUCCESS) return Problem("out of memory");
  d.context = cairo_create(d.surface);
  if (cairo_status(d.context) != CAIRO_STATUS_SUCCESS) return Problem("out of memory");
  RsvgRectangle viewport{0, 0, static_cast<double>(picture.width), static_cast<double>(picture.height)};
  if (!rsvg_handle_render_document(d.handle, d.context, &viewport, &d.error)) return d.Failed();
  cairo_surface_flush(d.surface);
  cairo_status_t status = cairo_surface_write_to_png_stream(d.surface, AppendPng, &png);
  if (status == CAIRO_STATUS_NO_MEMORY) return Problem("out of memory");
  if (status != CAIRO_STATUS_SUCCESS) return Problem(cairo_status_to_string(status));
  return nullptr;
}

}  // namespace plotsvg
