// The web build's sound in headless Chromium, driven by puppeteer-core as a
// viewer would drive it (scripts/web/audio-check.sh starts the server and
// this). The page plays the show with every frame made slow (slow=MS, as
// SwiftShader's drawing is) and the checks are:
//   dropouts  silence played because the queue ran dry, counted by the
//             audio output itself over SECONDS of play: at most MAX % of
//             the time
//   seek      after the key Right (and after three quick ones) the show's
//             clock stands at the new event's start at once and runs on
//             from there, never ahead of the time since the key, and the
//             new sound follows within 0.3 s
//   pause     after Enter the clock holds still where the sound stopped;
//             after Enter again it runs on from there
// and the title card around the show:
//   starting  once the show is asked to start, the card says so, and the
//             page paints it (an animation frame comes) before start-up
//             holds the page
//   stopped   Escape ends the show early: the card says "stopped"
//   the end   on a second page, the show run to its end (Right from event
//             to event in the author's view): the card says "the end"
// Prints one line of figures per check, then "audio-check: ok" or the
// failures (exit status 1).
//
//   node audio-check.js URL [--seconds S] [--max-dropout PERCENT]
'use strict';

const puppeteer = require('puppeteer-core');

const RATE = 44100;
const kSeekLatencyS = 0.3;  // new sound after a jump, and slack of the clock's readings
const kToleranceFrames = RATE / 100;

const args = process.argv.slice(2);
const url = args[0];
let seconds = 25, maxDropout = 0.5;
for (let i = 1; i + 1 < args.length; i += 2) {
    if (args[i] === '--seconds') seconds = parseFloat(args[i + 1]);
    else if (args[i] === '--max-dropout') maxDropout = parseFloat(args[i + 1]);
    else throw new Error('unknown option ' + args[i]);
}

const failures = [];
function check(ok, what) {
    if (!ok) failures.push(what);
    return ok;
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const ms = (frames) => (frames * 1000 / RATE).toFixed(0);

// What the page knows now: the show's clock and event, the output's
// counts, and when the page last handled a key (performance.now()).
async function sample(page) {
    return page.evaluate(() => {
        const s = Module.oskavAudio.stats();
        return {
            now: performance.now(), clock: Module._webshow_clock(), event: Module._webshow_event(),
            paused: Module._webshow_paused(), ahead: Module._webshow_ahead(), heard: Module.oskavAudio.heard(),
            kind: s.kind, frames: s.frames, starved: s.starved, run: s.run, dropouts: s.dropouts.slice(),
            keyAt: window.oskavKeyAt || 0, drawn: Module._webshow_frames(),
        };
    });
}

// Presses a key and waits until the page has taken it (keys wait for the
// frame being drawn); the sample then.
async function press(page, key) {
    const before = await page.evaluate(() => window.oskavKeys || 0);
    await page.keyboard.press(key);
    for (let i = 0; i < 100; i++) {
        if ((await page.evaluate(() => window.oskavKeys || 0)) > before) return sample(page);
        await sleep(20);
    }
    throw new Error('the page did not take the key ' + key);
}

async function measureDropouts(page) {
    const s0 = await sample(page);
    await sleep(seconds * 1000);
    const s1 = await sample(page);
    const frames = s1.frames - s0.frames, starved = s1.starved - s0.starved;
    const seen = s1.dropouts.slice(s0.dropouts.length);
    let stretches = seen.length, longest = 0;
    for (const d of seen) longest = Math.max(longest, d.frames);
    if (s1.run > 0) {
        stretches++;
        longest = Math.max(longest, s1.run);
    }
    const percent = frames > 0 ? 100 * starved / frames : 100;
    const wall = (s1.now - s0.now) / 1000, fps = (s1.drawn - s0.drawn) / wall;
    const clockRun = (s1.clock - s0.clock) / RATE;
    console.log(`audio-check: output=${s1.kind} played_s=${(frames / RATE).toFixed(1)} show_fps=${fps.toFixed(2)} ` +
                `ahead_ms=${ms(s1.ahead)} dropouts=${percent.toFixed(2)}% stretches=${stretches} ` +
                `longest_ms=${ms(longest)} clock_s=${clockRun.toFixed(2)} wall_s=${wall.toFixed(2)}`);
    check(frames > 0.8 * seconds * RATE, `the output played ${(frames / RATE).toFixed(1)} s in ${seconds} s`);
    check(percent <= maxDropout, `dropouts ${percent.toFixed(2)}% of the time (at most ${maxDropout}%)`);
    check(Math.abs(clockRun - wall) < 0.5, `the clock ran ${clockRun.toFixed(2)} s in ${wall.toFixed(2)} s`);
}

// Readings after a key taken at keyAt: the clock at target at once and
// never ahead of the time since the key.
async function followSeek(page, what, target, first, dropoutsBefore) {
    const readings = [first];
    for (let i = 0; i < 6; i++) {
        await sleep(250);
        readings.push(await sample(page));
    }
    const keyAt = first.keyAt;
    let worst = 0;
    for (const r of readings) {
        const since = (r.now - keyAt) * RATE / 1000;
        const off = r.clock - target;
        check(off >= -kToleranceFrames && off <= since + kToleranceFrames,
              `${what}: ${((r.now - keyAt) / 1000).toFixed(2)} s after the key the clock is ` +
                  `${(off / RATE).toFixed(3)} s from the event's start`);
        worst = Math.max(worst, off < 0 ? -off : Math.max(0, off - since));
    }
    const last = readings[readings.length - 1];
    const ran = (last.clock - target) / RATE, wall = (last.now - keyAt) / 1000;
    check(ran > wall - kSeekLatencyS - 0.1, `${what}: the clock ran ${ran.toFixed(2)} s in ${wall.toFixed(2)} s`);
    const silences = last.dropouts.slice(dropoutsBefore).filter((d) => d.drop);
    let silence = 0;
    for (const d of silences) silence = Math.max(silence, d.frames);
    check(silence <= kSeekLatencyS * RATE, `${what}: ${ms(silence)} ms of silence before the new sound`);
    console.log(`audio-check: ${what} event=${last.event} first_reading_s=${((first.now - keyAt) / 1000).toFixed(2)} ` +
                `clock_off_ms=${ms(first.clock - target)} worst_off_ms=${ms(worst)} silence_ms=${ms(silence)} ` +
                `ran_s=${ran.toFixed(2)} wall_s=${wall.toFixed(2)}`);
}

async function checkSeeks(page) {
    await press(page, 'Tab');  // the author's view: the keys that jump
    await sleep(500);
    let s = await sample(page);
    const e = s.event;
    let count = s.dropouts.length;
    s = await press(page, 'ArrowRight');
    check(s.event === e + 1, `Right: event ${s.event}, not ${e + 1}`);
    await followSeek(page, 'seek', await page.evaluate((i) => Module._webshow_eventstart(i), e + 1), s, count);

    // Three quick presses: each one counts, and the clock follows the last.
    count = (await sample(page)).dropouts.length;
    await page.keyboard.press('ArrowRight');
    await sleep(40);
    await page.keyboard.press('ArrowRight');
    await sleep(40);
    s = await press(page, 'ArrowRight');
    for (let i = 0; i < 20 && s.event !== e + 4; i++) {
        await sleep(50);
        s = await sample(page);
    }
    check(s.event === e + 4, `three quick Rights: event ${s.event}, not ${e + 4}`);
    await followSeek(page, 'quick_seeks', await page.evaluate((i) => Module._webshow_eventstart(i), e + 4), s,
                     count);
}

async function checkPause(page) {
    const before = await sample(page);
    const s = await press(page, 'Enter');
    check(s.paused === 1, 'Enter did not pause');
    // Where the sound stopped: the clock then, no later than the key.
    const atKey = before.clock + (s.keyAt - before.now) * RATE / 1000;
    check(s.clock <= atKey + kToleranceFrames && s.clock >= before.clock - kToleranceFrames,
          `pause: the clock stands at ${(s.clock / RATE).toFixed(3)} s, the key came at ${(atKey / RATE).toFixed(3)} s`);
    let moved = 0, heard = 0;
    for (let i = 0; i < 8; i++) {
        await sleep(250);
        const r = await sample(page);
        moved = Math.max(moved, Math.abs(r.clock - s.clock));
        heard = Math.max(heard, r.heard - s.heard);
    }
    check(moved === 0, `pause: the clock moved by ${ms(moved)} ms`);
    check(heard === 0, `pause: ${ms(heard)} ms of sound were heard after the pause took effect`);
    const resumed = await press(page, 'Enter');
    check(resumed.paused === 0, 'Enter did not resume');
    await sleep(1500);
    const r = await sample(page);
    const ran = (r.clock - s.clock) / RATE, wall = (r.now - resumed.keyAt) / 1000;
    check(ran >= 0 && ran <= wall + 0.01 && ran > wall - kSeekLatencyS - 0.1,
          `resume: the clock ran ${ran.toFixed(2)} s in the ${wall.toFixed(2)} s since the key`);
    console.log(`audio-check: pause moved_ms=${ms(moved)} heard_after_ms=${ms(heard)} ` +
                `resume_ran_s=${ran.toFixed(2)} wall_s=${wall.toFixed(2)}`);
}

// The card's texts as the page set them, each with the animation frames
// counted by then, and the frames counted when the card was hidden.
function watchCard() {
    window.oskavCard = {texts: [], frames: 0, hiddenAt: -1};
    (function count() {
        window.oskavCard.frames++;
        requestAnimationFrame(count);
    })();
    document.addEventListener('DOMContentLoaded', () => {
        const card = document.getElementById('card'), status = document.getElementById('status');
        new MutationObserver(() => {
            window.oskavCard.texts.push({text: status.textContent, frames: window.oskavCard.frames});
        }).observe(status, {childList: true, characterData: true, subtree: true});
        new MutationObserver(() => {
            if (card.classList.contains('hidden') && window.oskavCard.hiddenAt < 0)
                window.oskavCard.hiddenAt = window.oskavCard.frames;
        }).observe(card, {attributes: true, attributeFilter: ['class']});
    });
}

// Waits until the card is shown again; its text then.
async function endCard(page) {
    await page.waitForFunction(() => !document.getElementById('card').classList.contains('hidden'),
                               {timeout: 30000, polling: 100});
    return page.evaluate(() => document.getElementById('status').textContent);
}

async function checkStarting(page) {
    const card = await page.evaluate(() => window.oskavCard);
    const starting = card.texts.find((t) => /^starting/.test(t.text));
    if (!check(starting !== undefined, `the card never said the show is starting (${JSON.stringify(card.texts)})`))
        return;
    check(card.hiddenAt > starting.frames,
          `the card was hidden ${card.hiddenAt - starting.frames} animation frames after it said "starting"`);
    console.log(`audio-check: starting frames_before_startup=${card.hiddenAt - starting.frames}`);
}

async function checkStopped(page) {
    await page.keyboard.press('Escape');
    const text = await endCard(page);
    check(/^stopped/.test(text), `after Escape the card says "${text}"`);
    console.log(`audio-check: escape card="${text}"`);
}

// Waits until the show's clock runs; when it does not within 3 minutes,
// fails saying where the page stands.
async function waitForClock(page, which) {
    try {
        await page.waitForFunction(() => window.Module && Module.oskavAudio && Module._webshow_clock &&
                                       Module._webshow_clock() > 0, {timeout: 180000, polling: 200});
    } catch (error) {
        const state = await page.evaluate(() => ({
            card: document.getElementById('status').textContent,
            visible: document.visibilityState,
            runtime: !!(window.Module && Module._webshow_clock),
            audio: window.Module && Module.oskavContext ? Module.oskavContext.state : 'none',
            frames: window.Module && Module._webshow_frames ? Module._webshow_frames() : -1,
        })).catch(() => ({}));
        throw new Error(`${which}: the show's clock did not start in 180 s (${JSON.stringify(state)})`);
    }
}

async function checkTheEnd(browser) {
    const page = await browser.newPage();
    // Only the page in front gets animation frames, which start the show and run it.
    await page.bringToFront();
    page.on('pageerror', (error) => failures.push('page error (second page): ' + error.message));
    await page.evaluateOnNewDocument(watchCard);
    await page.goto(url);
    await waitForClock(page, 'the second page');
    await page.keyboard.press('Tab');
    let pressed = 0;
    for (; pressed < 40; pressed++) {
        if (await page.evaluate(() => !document.getElementById('card').classList.contains('hidden'))) break;
        await page.keyboard.press('ArrowRight');
        await sleep(300);
    }
    const text = await endCard(page);
    check(/^the end/.test(text), `at the show's end the card says "${text}"`);
    console.log(`audio-check: end rights=${pressed} card="${text}"`);
    await page.close();
}

async function main() {
    const browser = await puppeteer.launch({
        executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
        headless: true,
        args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
               '--autoplay-policy=no-user-gesture-required', '--no-first-run', '--window-size=1920,1080'],
        defaultViewport: {width: 1920, height: 1080},
    });
    // The browser runs in its own process group: the caller ends it by
    // that id if this script is stopped first.
    if (process.env.BROWSER_PID_FILE)
        require('fs').writeFileSync(process.env.BROWSER_PID_FILE, String(browser.process().pid));
    try {
        const page = await browser.newPage();
        page.on('pageerror', (error) => failures.push('page error: ' + error.message));
        // When the page takes each key.
        await page.evaluateOnNewDocument(() => {
            window.addEventListener('keydown', () => {
                window.oskavKeyAt = performance.now();
                window.oskavKeys = (window.oskavKeys || 0) + 1;
            }, true);
        });
        await page.evaluateOnNewDocument(watchCard);
        await page.goto(url);
        await waitForClock(page, 'the page');
        await sleep(3000);  // past the first frames, which compile and upload
        await measureDropouts(page);
        await checkSeeks(page);
        await checkPause(page);
        await checkStarting(page);
        await checkStopped(page);
        await page.close();
        await checkTheEnd(browser);
    } finally {
        await browser.close();
    }
}

main().then(() => {
    if (failures.length) {
        for (const f of failures) console.log('audio-check: FAIL ' + f);
        process.exit(1);
    }
    console.log('audio-check: ok');
}, (error) => {
    console.log('audio-check: FAIL ' + error.message);
    process.exit(1);
});
