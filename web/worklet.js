// The show's sound on the browser's audio thread (an AudioWorklet), so that
// a page busy drawing does not starve it. The page posts the player's sound
// as batches of frames ({type: 'pcm', first, left, right}: frames first,
// first + 1, ... of the stream the player gives, in order) and drops what is
// queued with {type: 'drop', upto}: every frame before upto is thrown away.
//
// It reports back, about every 8 render quanta (23 ms at 44.1 kHz):
//   segments  [{frame, first, count}]: stream frames first .. first+count-1
//             were played from context frame `frame` on, one per frame
//   frames    context frames rendered since the first batch arrived
//   starved   of those, frames played as silence because the queue was dry
//   dropouts  [{frame, frames, drop}]: each stretch of silence that has
//             ended (drop: it followed a drop, and lasted until new sound)
//   run       frames of the stretch of silence going on now (0: none)
//   queued    frames waiting in the queue
//   end       the context frame after the last one rendered
'use strict';

const kReportQuanta = 8;

class OskavOutput extends AudioWorkletProcessor {
    constructor() {
        super();
        this.batches = [];  // posted and not yet played through, in order
        this.offset = 0;    // frames of batches[0] already played
        this.queued = 0;
        this.started = false;
        this.frames = 0;
        this.starved = 0;
        this.run = 0;          // frames of the silence going on
        this.runFrame = 0;     // its first context frame
        this.runDrop = false;  // it began with a drop
        this.dropouts = [];
        this.segments = [];
        this.quanta = 0;
        this.port.onmessage = (e) => this.receive(e.data);
    }

    receive(m) {
        if (m.type === 'pcm') {
            this.batches.push(m);
            this.queued += m.left.length;
            this.started = true;
        } else if (m.type === 'drop') {
            while (this.batches.length) {
                const b = this.batches[0];
                if (b.first + b.left.length > m.upto)
                    break;
                this.queued -= b.left.length - this.offset;
                this.batches.shift();
                this.offset = 0;
            }
            // What is heard next is new sound: the silence until it comes
            // is the drop's.
            this.endRun();
            this.run = 0;
            this.runDrop = true;
        }
    }

    endRun() {
        if (this.run > 0)
            this.dropouts.push({frame: this.runFrame, frames: this.run, drop: this.runDrop});
        this.run = 0;
        this.runDrop = false;
    }

    process(inputs, outputs) {
        const out = outputs[0];
        const left = out[0], right = out.length > 1 ? out[1] : out[0];
        const n = left.length;
        let i = 0;
        while (i < n && this.batches.length) {
            const b = this.batches[0], length = b.left.length;
            const take = Math.min(n - i, length - this.offset);
            const first = b.first + this.offset, frame = currentFrame + i;
            left.set(b.left.subarray(this.offset, this.offset + take), i);
            right.set(b.right.subarray(this.offset, this.offset + take), i);
            const last = this.segments[this.segments.length - 1];
            if (last && last.frame + last.count === frame && last.first + last.count === first)
                last.count += take;
            else
                this.segments.push({frame: frame, first: first, count: take});
            i += take;
            this.offset += take;
            this.queued -= take;
            if (this.offset >= length) {
                this.batches.shift();
                this.offset = 0;
            }
        }
        if (i > 0 && this.run > 0)
            this.endRun();
        else if (i > 0)
            this.runDrop = false;
        if (i < n) {
            left.fill(0, i);
            right.fill(0, i);
            if (this.started) {
                if (this.run === 0)
                    this.runFrame = currentFrame + i;
                this.run += n - i;
                this.starved += n - i;
            }
        }
        if (this.started)
            this.frames += n;
        if (++this.quanta % kReportQuanta === 0 || this.dropouts.length) {
            this.port.postMessage({
                segments: this.segments, frames: this.frames, starved: this.starved,
                dropouts: this.dropouts, run: this.run, queued: this.queued, end: currentFrame + n,
            });
            this.segments = [];
            this.dropouts = [];
        }
        return true;
    }
}

registerProcessor('oskav-output', OskavOutput);

// For measuring an output that cannot count its own silence (the
// ScriptProcessor, whose blocks the audio thread plays as silence when the
// page's thread is late): passes its input through and reports, as above,
// frames, starved, dropouts and run, taking as silence every run of 32 or
// more zero frames at the end of a quantum (the music has none) once sound
// has come.
class OskavTap extends AudioWorkletProcessor {
    constructor() {
        super();
        this.started = false;
        this.frames = 0;
        this.starved = 0;
        this.run = 0;
        this.runFrame = 0;
        this.dropouts = [];
        this.quanta = 0;
    }

    process(inputs, outputs) {
        const input = inputs[0], out = outputs[0];
        const n = out[0].length;
        const left = input.length ? input[0] : null, right = input.length > 1 ? input[1] : left;
        for (let c = 0; c < out.length; c++) {
            if (input.length) out[c].set(input[Math.min(c, input.length - 1)]);
            else out[c].fill(0);
        }
        let zeros = 0;
        if (left)
            while (zeros < n && left[n - 1 - zeros] === 0 && right[n - 1 - zeros] === 0) zeros++;
        else
            zeros = n;
        if (zeros < n) this.started = true;
        if (this.started) {
            this.frames += n;
            const silent = zeros >= 32 ? zeros : 0;
            if (zeros < n && this.run > 0) {
                this.dropouts.push({frame: this.runFrame, frames: this.run, drop: false});
                this.run = 0;
            }
            if (silent) {
                if (this.run === 0) this.runFrame = currentFrame + n - silent;
                this.run += silent;
                this.starved += silent;
            }
        }
        if (++this.quanta % kReportQuanta === 0) {
            this.port.postMessage({frames: this.frames, starved: this.starved, dropouts: this.dropouts, run: this.run});
            this.dropouts = [];
        }
        return true;
    }
}

registerProcessor('oskav-tap', OskavTap);
