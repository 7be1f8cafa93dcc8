// The page's side of the player's C functions (demo/main_web.cpp). The page
// (page.js) provides Module.oskavAudio, Module.oskavFile and
// Module.oskavEnded.
mergeInto(LibraryManager.library, {
    webaudio_write: function(samples, frames) {
        Module.oskavAudio.write(HEAP16.subarray(samples >> 1, (samples >> 1) + frames * 2), frames);
    },
    webaudio_heard: function() {
        return Module.oskavAudio.heard();
    },
    webaudio_drop: function() {
        Module.oskavAudio.drop();
    },
    webpage_file: function(path) {
        Module.oskavFile(UTF8ToString(path));
    },
    webpage_ended: function(status, stopped) {
        Module.oskavEnded(status, stopped !== 0);
    },
});
