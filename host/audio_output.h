#pragma once
// The metronome's sound leaves through the bundle's own GStreamer output
// (host/audio/output_sink.c), which WebKit's web process finds on the plugin
// search path it inherits from us.
#include <filesystem>

namespace quavrix {

// Puts <bundle>/lib/gstreamer-1.0 in front of GST_PLUGIN_PATH when the bundle
// has it. True when the variable did not exist before (it is then ours alone,
// and programs we open for the user should not inherit it).
bool use_bundled_audio_output(const std::filesystem::path& bundle);

}  // namespace quavrix
