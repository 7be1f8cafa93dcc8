// The page around the player: loads the show's files, decodes the music,
// shows the title card, starts the show on the viewer's click (browsers let
// sound start only after a gesture), feeds Web Audio and, for
// scripts/web-render.sh, hands rendered frames to the local server.
//
// Query parameters: render=1&from=S&to=S&fps=N renders those frames without
// a click (music=URL names the WAV to use instead of the Ogg/Opus music);
// autostart=1 plays without a click where the browser allows sound without
// a gesture, stats=1 prints how the clock runs.
'use strict';

var params = new URLSearchParams(location.search);
var rendering = params.get('render') === '1';
var RATE = 44100;
var card = document.getElementById('card');
var statusLine = document.getElementById('status');
var canvas = document.getElementById('canvas');

function say(text) { statusLine.textContent = text; }

// ------------------------------------------------------------ Web Audio output

// A ring of decoded frames fed by the player's pump once a frame and read by
// a ScriptProcessor. heard() answers how many of the frames written have
// reached the output, from the time each block is played
// (AudioProcessingEvent.playbackTime) and the context's output timestamp.
function WebAudioOutput(context) {
    var SIZE = 1 << 17;  // 3 s, more than the player keeps ahead
    var left = new Float32Array(SIZE), right = new Float32Array(SIZE);
    var written = 0, read = 0;
    var blocks = [];  // {time, first, count}: frames first..first+count-1 play from time on
    var node = context.createScriptProcessor(2048, 0, 2);
    node.onaudioprocess = function(e) {
        var l = e.outputBuffer.getChannelData(0), r = e.outputBuffer.getChannelData(1);
        var first = read, n = 0;
        for (var i = 0; i < l.length; i++) {
            if (read < written) {
                l[i] = left[read % SIZE];
                r[i] = right[read % SIZE];
                read++;
                n++;
            } else {
                l[i] = 0;
                r[i] = 0;
            }
        }
        blocks.push({time: e.playbackTime, first: first, count: n});
        if (blocks.length > 32) blocks.shift();
    };
    node.connect(context.destination);

    function outputTime() {
        if (context.getOutputTimestamp) {
            var t = context.getOutputTimestamp();
            if (t.contextTime > 0) return t.contextTime;
        }
        return context.currentTime - (context.outputLatency || context.baseLatency || 0);
    }
    this.write = function(samples, frames) {
        for (var i = 0; i < frames && written - read < SIZE; i++, written++) {
            left[written % SIZE] = samples[2 * i] / 32768;
            right[written % SIZE] = samples[2 * i + 1] / 32768;
        }
    };
    this.heard = function() {
        var now = outputTime(), heard = 0;
        for (var i = 0; i < blocks.length; i++) {
            var b = blocks[i];
            if (b.time > now) break;
            heard = b.first + Math.min(b.count, Math.floor((now - b.time) * context.sampleRate));
        }
        return heard;
    };
}

// ------------------------------------------------------------ the music

function wavFile(channels, frames) {
    var bytes = new ArrayBuffer(44 + frames * channels * 2), v = new DataView(bytes);
    function text(at, s) { for (var i = 0; i < s.length; i++) v.setUint8(at + i, s.charCodeAt(i)); }
    text(0, 'RIFF'); v.setUint32(4, 36 + frames * channels * 2, true); text(8, 'WAVEfmt ');
    v.setUint32(16, 16, true); v.setUint16(20, 1, true); v.setUint16(22, channels, true);
    v.setUint32(24, RATE, true); v.setUint32(28, RATE * channels * 2, true);
    v.setUint16(32, channels * 2, true); v.setUint16(34, 16, true); text(36, 'data');
    v.setUint32(40, frames * channels * 2, true);
    return bytes;
}

// The browser decodes the compressed music at the show's rate; the player
// reads it as the 16-bit PCM WAV file it always reads.
function decodeMusic(compressed) {
    var context = new OfflineAudioContext(2, RATE, RATE);
    return context.decodeAudioData(compressed).then(function(buffer) {
        var frames = buffer.length, bytes = wavFile(2, frames);
        var out = new Int16Array(bytes, 44), l = buffer.getChannelData(0);
        var r = buffer.numberOfChannels > 1 ? buffer.getChannelData(1) : l;
        for (var i = 0; i < frames; i++) {
            out[2 * i] = Math.max(-32768, Math.min(32767, Math.round(l[i] * 32768)));
            out[2 * i + 1] = Math.max(-32768, Math.min(32767, Math.round(r[i] * 32768)));
        }
        return new Uint8Array(bytes);
    });
}

function loadMusic() {
    Module.addRunDependency('music');
    var url = params.get('music') || 'oskav.opus';
    fetch(url).then(function(response) {
        if (!response.ok) throw new Error(url + ': ' + response.status);
        return response.arrayBuffer();
    }).then(function(bytes) {
        return /\.wav$/.test(url) ? new Uint8Array(bytes) : decodeMusic(bytes);
    }).then(function(wav) {
        try { Module.FS.mkdir('/show'); } catch (e) { /* the show's files made it already */ }
        Module.FS.writeFile('/show/oskav.wav', wav);
        Module.removeRunDependency('music');
    }).catch(function(error) {
        console.error('cannot load the music: ' + error);
        say('the music could not be loaded');
    });
}

// ------------------------------------------------------------ the show

function post(path, body) {
    var request = new XMLHttpRequest();
    request.open('POST', path, false);
    request.send(body);
}

function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(function() {});
}

function start() {
    card.removeEventListener('click', start);
    var context = new AudioContext({sampleRate: RATE, latencyHint: 'playback'});
    context.resume();
    Module.oskavAudio = new WebAudioOutput(context);
    if (params.get('stats') === '1') {
        setInterval(function() {
            var t = context.getOutputTimestamp ? context.getOutputTimestamp() : {};
            console.log('web audio state=' + context.state + ' time=' + context.currentTime.toFixed(3) +
                        ' output_time=' + (t.contextTime || 0).toFixed(3) + ' heard=' +
                        Module.oskavAudio.heard() + ' base_latency=' + (context.baseLatency || 0) +
                        ' output_latency=' + (context.outputLatency || 0));
        }, 2000);
    }
    card.classList.add('hidden');
    document.body.classList.add('playing');
    canvas.focus();
    Module.callMain(params.get('stats') === '1' ? ['play', 'stats'] : ['play']);
}

var Module = {
    canvas: canvas,
    preRun: [loadMusic],
    print: function(text) { console.log(text); },
    printErr: function(text) { console.error(text); },
    oskavFrame: function(number, png) {
        post('/frame/' + ('00000' + number).slice(-6), png);
    },
    oskavEnded: function(status) {
        document.body.classList.remove('playing');
        if (document.fullscreenElement) document.exitFullscreen();
        if (rendering) {
            try { post('/done/' + status, ''); } catch (e) { /* the server has what it needs */ }
            return;
        }
        say(status === 0 ? 'the end \u2014 click to watch again' : 'the show could not start');
        card.classList.remove('hidden');
        card.addEventListener('click', function() { location.reload(); });
    },
    onRuntimeInitialized: function() {
        if (rendering) {
            Module.callMain(['render', params.get('from') || '0', params.get('to') || '0',
                             params.get('fps') || '60']);
            return;
        }
        say('click to start');
        card.addEventListener('click', start);
        if (params.get('autostart') === '1') start();
    },
};

window.addEventListener('keydown', function(e) {
    if (e.key === 'f' || e.key === 'F') toggleFullScreen();
});
window.addEventListener('error', function(e) {
    if (rendering) post('/done/1', '');
});
