// Holds the page's object mode for the length of a scope: realising an
// object for a rendering mode, or recording an image, changes it for the
// call only.
#pragma once

#include <cstdint>

#include <page_data.h>

class ObjectModeScope {
 public:
  explicit ObjectModeScope(PUBLICPAGEDATA* page) : page_(page), saved_(page ? page->objectMode : 0) {}
  ObjectModeScope(PUBLICPAGEDATA* page, int mode) : ObjectModeScope(page) {
    if (page_) page_->objectMode = uint16_t(mode);
  }
  ~ObjectModeScope() {
    if (page_) page_->objectMode = saved_;
  }
  ObjectModeScope(const ObjectModeScope&) = delete;
  ObjectModeScope& operator=(const ObjectModeScope&) = delete;

 private:
  PUBLICPAGEDATA* page_;
  uint16_t saved_;
};
