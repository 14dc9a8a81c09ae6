#pragma once

namespace ordel {

/// The two sounds of the application: a run that ended well, and one that ended in errors.
enum class SoundEvent { completion, error };

/// The freedesktop sound-theme event id of a sound: "complete" or "dialog-error".
const char* soundEventId(SoundEvent event);

/// Plays the sound through libcanberra without waiting for it. Without a sound server or
/// theme nothing is heard; that is logged once, never reported as an error.
void playSound(SoundEvent event);

} // namespace ordel
