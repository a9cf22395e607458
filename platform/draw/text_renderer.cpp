/*
 * Hands out the plugged-in renderer, or a bitmap font built on first need when none is set.
 */
#include "platform/draw/text_renderer.h"

#include <atomic>

#include "platform/draw/bitmap_font.h"

namespace plat {
namespace {

const BitmapFontRenderer& DefaultRenderer() {
    static const BitmapFontRenderer renderer;
    return renderer;
}

std::atomic<const TextRenderer*> g_current{nullptr};

}  // namespace

const TextRenderer& CurrentTextRenderer() {
    // Acquire pairs with the release store, so a thread that sees the pointer also sees the
    // finished renderer.
    const TextRenderer* current = g_current.load(std::memory_order_acquire);
    return current ? *current : DefaultRenderer();
}

void SetTextRenderer(const TextRenderer* renderer) {
    g_current.store(renderer, std::memory_order_release);
}

}  // namespace plat
