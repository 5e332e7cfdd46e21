// Registers the media items (sound, video, timer, property motion) and the
// embedded film item with the factory.
#pragma once

namespace vesk {
void RegisterMediaItems();
}  // namespace vesk
