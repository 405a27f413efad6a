#pragma once
// The application's four nibs as layouts bound by name: "MiniVoicePlayer", "MiniVoicePlayerArray",
// "ProfileTopCell" and "QenImagePicker", and the classes of this program that they create and
// bind. A class not built yet is reported by its nib and made as its platform base class.
namespace NibLayouts {
// Registers the layouts and the classes (idempotent).
void registerAll();
}  // namespace NibLayouts
