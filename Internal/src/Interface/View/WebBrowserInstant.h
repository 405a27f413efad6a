#pragma once
// What the application adds to the in-app web browser: opening a page at once.
#include <functional>
#include <memory>
#include <string>

#include "Platform/ui/view_controller.h"

// Presents, modally and animated over `parent`, a navigation stack whose root is a browser of
// `url` without progress display or sharing; `presented` runs once the presentation has finished.
void initWithURLInstant(const std::string& url,
                        const std::shared_ptr<platform::ViewController>& parent,
                        std::function<void()> presented = nullptr);
