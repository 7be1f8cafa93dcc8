// The page around the player: loads the show's files, decodes the music,
// shows the title card, starts the show on the viewer's click (browsers let
// sound start only after a gesture), feeds Web Audio (an AudioWorklet), says
// on the card how the show ended and, for scripts/web-render.sh, hands the
// rendered files to the local server.
//
// Query parameters: render=1&from=S&to=S&fps=N renders those frames without
// a click, as the desktop's --render does (overlay=1: with the author's
// overlay; music=URL names the WAV to use instead of the Ogg/Opus music);
// autostart=1 plays without a click where the browser allows sound without
// a gesture, stats=1 prints how the clock runs; for tests, slow=MS draws
// every frame MS later and audio=script feeds the sound from the page's
// thread instead of the audio thread (tap=1: its silence measured on the
// audio thread).
'use strict';

var params = new URLSearchParams(location.search);
var rendering = params.get('render') === '1';
var RATE = 44100;
var card = document.getElementById('card');
var statusLine = document.getElementById('status');
var canvas = document.getElementById('canvas');

function say(text) { statusLine.textContent = text; }

// ------------------------------------------------------------ Web Audio output

// Both outputs take the player's sound (write), answer how many of the
// frames written have reached the output (heard: monotonic, never more than
// were played; frames thrown away by a drop count as heard), drop what they
// hold, and count the silence played because nothing was queued (stats).

// Where the context is heard now, in context frames: the output timestamp
// carried forward to this moment, else the context's time less its latency.
function outputFrame(context) {
    if (context.getOutputTimestamp) {
        var t = context.getOutputTimestamp();
        if (t.contextTime > 0 && t.performanceTime > 0) {
            var ahead = Math.max(0, performance.now() - t.performanceTime) / 1000;
            return (t.contextTime + ahead) * context.sampleRate;
        }
    }
    return (context.currentTime - (context.outputLatency || context.baseLatency || 0)) * context.sampleRate;
}

// Frames heard by now from segments {frame, first, count}: stream frames
// first.. played one per context frame from context frame `frame` on.
function heardFrom(segments, now) {
    var heard = 0;
    for (var i = 0; i < segments.length; i++) {
        var s = segments[i];
        if (s.frame > now) break;
        heard = Math.max(heard, s.first + Math.min(s.count, Math.floor(now - s.frame)));
    }
    return heard;
}

// The segments reported, the last one carried on through the frames the
// worklet then still held: the audio thread plays those one per context
// frame as the output clock runs, whether or not its next report has
// reached a page busy drawing.
function withQueued(segments, report) {
    var last = segments[segments.length - 1];
    if (!report || !last || report.queued <= 0 || last.frame + last.count !== report.end) return segments;
    return segments.slice(0, -1).concat([{frame: last.frame, first: last.first, count: last.count + report.queued}]);
}

// The player's sound on the audio thread (worklet.js), posted in batches:
// the page only has to post enough ahead of the next frame.
function WorkletOutput(context, node) {
    var written = 0, floor = 0, last = 0;
    var segments = [];  // the last ones the worklet reported
    var report = null;  // its last report
    var counts = {kind: 'worklet', frames: 0, starved: 0, run: 0, queued: 0, dropouts: []};
    node.port.onmessage = function(e) {
        var m = e.data;
        for (var i = 0; i < m.segments.length; i++) segments.push(m.segments[i]);
        if (segments.length > 64) segments.splice(0, segments.length - 64);
        report = m;
        counts.frames = m.frames;
        counts.starved = m.starved;
        counts.run = m.run;
        counts.queued = m.queued;
        for (var j = 0; j < m.dropouts.length; j++) counts.dropouts.push(m.dropouts[j]);
        if (counts.dropouts.length > 4096) counts.dropouts.splice(0, 1024);
    };
    node.connect(context.destination);

    this.write = function(samples, frames) {
        var left = new Float32Array(frames), right = new Float32Array(frames);
        for (var i = 0; i < frames; i++) {
            left[i] = samples[2 * i] / 32768;
            right[i] = samples[2 * i + 1] / 32768;
        }
        node.port.postMessage({type: 'pcm', first: written, left: left, right: right}, [left.buffer, right.buffer]);
        written += frames;
    };
    this.heard = function() {
        last = Math.max(last, floor, heardFrom(withQueued(segments, report), outputFrame(context)));
        return last;
    };
    this.drop = function() {
        floor = written;
        report = null;
        node.port.postMessage({type: 'drop', upto: written});
    };
    this.stats = function() { return counts; };
}

// Where there is no AudioWorklet: a ring read by a ScriptProcessor, which
// runs on the page's main thread, so that a frame drawn for long can starve
// it. With a tap (worklet.js), its silence counts are the tap's.
function ScriptOutput(context, tap) {
    var SIZE = 1 << 18;  // 5.9 s, more than the player keeps ahead
    var left = new Float32Array(SIZE), right = new Float32Array(SIZE);
    var written = 0, read = 0, floor = 0, last = 0;
    var segments = [];
    var counts = {kind: 'script', frames: 0, starved: 0, run: 0, queued: 0, dropouts: []};
    var started = false, runFrame = 0;
    var node = context.createScriptProcessor(2048, 0, 2);
    node.onaudioprocess = function(e) {
        var l = e.outputBuffer.getChannelData(0), r = e.outputBuffer.getChannelData(1);
        var frame = Math.round(e.playbackTime * context.sampleRate), first = read, n = 0;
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
        if (n > 0) segments.push({frame: frame, first: first, count: n});
        if (segments.length > 64) segments.shift();
        if (!started || tap) return;
        counts.frames += l.length;
        if (n > 0 && counts.run > 0) {
            counts.dropouts.push({frame: runFrame, frames: counts.run, drop: false});
            counts.run = 0;
        }
        if (n < l.length) {
            if (counts.run === 0) runFrame = frame + n;
            counts.run += l.length - n;
            counts.starved += l.length - n;
        }
        counts.queued = written - read;
    };
    if (tap) {
        counts.kind = 'script+tap';
        tap.port.onmessage = function(e) {
            var m = e.data;
            counts.frames = m.frames;
            counts.starved = m.starved;
            counts.run = m.run;
            for (var j = 0; j < m.dropouts.length; j++) counts.dropouts.push(m.dropouts[j]);
        };
        node.connect(tap);
        tap.connect(context.destination);
    } else {
        node.connect(context.destination);
    }

    this.write = function(samples, frames) {
        for (var i = 0; i < frames && written - read < SIZE; i++, written++) {
            left[written % SIZE] = samples[2 * i] / 32768;
            right[written % SIZE] = samples[2 * i + 1] / 32768;
        }
        started = true;
    };
    this.heard = function() {
        last = Math.max(last, floor, heardFrom(segments, outputFrame(context)));
        return last;
    };
    this.drop = function() {
        floor = written;
        read = written;
    };
    this.stats = function() { return counts; };
}

// The AudioWorklet where the browser has one (audio=script forces the
// ScriptProcessor, for comparison; tap=1 then measures its silence on the
// audio thread).
function openOutput(context) {
    var script = function(tap) { return new ScriptOutput(context, tap); };
    var forced = params.get('audio') === 'script';
    if (!context.audioWorklet || typeof AudioWorkletNode === 'undefined')
        return Promise.resolve(script(null));
    if (forced && params.get('tap') !== '1')
        return Promise.resolve(script(null));
    return context.audioWorklet.addModule('worklet.js').then(function() {
        if (forced)
            return script(new AudioWorkletNode(context, 'oskav-tap', {outputChannelCount: [2]}));
        var node = new AudioWorkletNode(context, 'oskav-output',
                                        {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2]});
        return new WorkletOutput(context, node);
    }).catch(function(error) {
        console.log('no AudioWorklet (' + error + '): the sound runs on the page\'s thread');
        return script(null);
    });
}

// For tests: slow=MS burns that many milliseconds in every animation frame,
// as a slow machine's drawing does.
function burnFrames(ms) {
    (function burn() {
        var end = performance.now() + ms;
        while (performance.now() < end) { /* a slow frame */ }
        requestAnimationFrame(burn);
    })();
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
    // Start-up (shaders, pictures) holds the page for a while: the card says
    // so until the first frame replaces it.
    say('starting\u2026');
    card.classList.add('starting');
    // The worklet needs no more than the audio thread's own latency; the
    // ScriptProcessor, on the page's thread, asks for a longer one.
    var worklet = typeof AudioWorkletNode !== 'undefined' && params.get('audio') !== 'script';
    var context = new AudioContext({sampleRate: RATE, latencyHint: worklet ? 'interactive' : 'playback'});
    context.resume();
    openOutput(context).then(function(output) {
        Module.oskavAudio = output;
        Module.oskavContext = context;
        play(context);
    });
}

function play(context) {
    if (params.get('stats') === '1') {
        setInterval(function() {
            var t = context.getOutputTimestamp ? context.getOutputTimestamp() : {};
            var s = Module.oskavAudio.stats();
            console.log('web audio output=' + s.kind + ' state=' + context.state + ' time=' +
                        context.currentTime.toFixed(3) + ' output_time=' + (t.contextTime || 0).toFixed(3) +
                        ' heard=' + Module.oskavAudio.heard() + ' queued=' + s.queued + ' starved=' +
                        s.starved + ' base_latency=' + (context.baseLatency || 0) +
                        ' output_latency=' + (context.outputLatency || 0));
        }, 2000);
    }
    var slow = parseFloat(params.get('slow') || '0');
    if (slow > 0) burnFrames(slow);
    // Start-up blocks the page: it runs once the card saying so has been
    // painted (an animation frame comes before the paint, a task after it).
    requestAnimationFrame(function() {
        setTimeout(function() {
            document.body.classList.add('playing');
            canvas.focus();
            Module.callMain(params.get('stats') === '1' ? ['play', 'stats'] : ['play']);
            // The show runs unless it ended at once (it could not start).
            if (!ended) card.classList.add('hidden');
        }, 0);
    });
}

// The render server's copy of a file the player wrote, which the page then
// deletes.
function handOver(path) {
    post('/file/' + encodeURIComponent(path.replace(/^.*\//, '')), Module.FS.readFile(path));
    Module.FS.unlink(path);
}

var ended = false;
var RENDER_FOLDER = '/frames';

var Module = {
    canvas: canvas,
    preRun: [loadMusic],
    print: function(text) { console.log(text); },
    printErr: function(text) { console.error(text); },
    // Each frame file as the player writes it; the rest of the render
    // folder (audio.wav) when the player is done.
    oskavFile: handOver,
    oskavEnded: function(status, stopped) {
        ended = true;
        document.body.classList.remove('playing');
        if (document.fullscreenElement) document.exitFullscreen();
        if (rendering) {
            try {
                if (status === 0) {
                    Module.FS.readdir(RENDER_FOLDER).forEach(function(name) {
                        if (name !== '.' && name !== '..') handOver(RENDER_FOLDER + '/' + name);
                    });
                }
            } catch (e) {
                console.error('cannot hand over the rendered files: ' + e);
                status = 1;
            }
            try { post('/done/' + status, ''); } catch (e) { /* the server has what it needs */ }
            return;
        }
        say(status !== 0 ? 'the show could not start'
            : stopped ? 'stopped \u2014 click to watch again'
            : 'the end \u2014 click to watch again');
        card.classList.remove('starting');
        card.classList.remove('hidden');
        card.addEventListener('click', function() { location.reload(); });
    },
    onRuntimeInitialized: function() {
        if (rendering) {
            var args = ['--render', RENDER_FOLDER, '--from', params.get('from') || '0',
                        '--to', params.get('to') || '0', '--fps', params.get('fps') || '60'];
            if (params.get('overlay') === '1') args.push('--overlay');
            Module.callMain(args);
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
