'use strict';
// The client against the real player: a clip with two audio tracks made with
// ffmpeg, served over loopback HTTP (with byte ranges, as libvlc asks), and a
// parent written as the README shows. VELMO_PLAYER names the binary; without
// a display the player draws offscreen.

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');

const { VelmoPlayer, CommandError, eventName } = require('..');

const binary = process.env.VELMO_PLAYER || path.join(__dirname, '../../../build/velmo-player');
const env = { ...process.env };
if (!env.DISPLAY) env.QT_QPA_PLATFORM = 'offscreen';

let folder;
let server;
let clipUrl;

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'velmo-node-'));
  const clip = path.join(folder, 'clip.mp4');
  execFileSync('ffmpeg', [
    '-nostdin', '-v', 'error', '-y',
    '-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=25:duration=4',
    '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=48000:duration=4',
    '-f', 'lavfi', '-i', 'sine=frequency=660:sample_rate=48000:duration=4',
    '-map', '0:v', '-map', '1:a', '-map', '2:a',
    '-c:v', 'libx264', '-preset', 'ultrafast', '-g', '25', '-pix_fmt', 'yuv420p',
    '-c:a', 'aac', '-b:a', '64k',
    '-metadata:s:a:0', 'language=fas', '-metadata:s:a:1', 'language=eng', clip,
  ]);
  const body = fs.readFileSync(clip);
  server = http.createServer((request, response) => {
    const range = /^bytes=(\d+)-(\d*)$/.exec(request.headers.range || '');
    const headers = { 'Content-Type': 'video/mp4', 'Accept-Ranges': 'bytes' };
    if (!range) {
      response.writeHead(200, { ...headers, 'Content-Length': body.length });
      response.end(request.method === 'HEAD' ? undefined : body);
      return;
    }
    const start = Number(range[1]);
    const end = range[2] ? Math.min(Number(range[2]), body.length - 1) : body.length - 1;
    if (start >= body.length) {
      response.writeHead(416, { 'Content-Range': `bytes */${body.length}` });
      response.end();
      return;
    }
    response.writeHead(206, {
      ...headers,
      'Content-Length': end - start + 1,
      'Content-Range': `bytes ${start}-${end}/${body.length}`,
    });
    response.end(request.method === 'HEAD' ? undefined : body.subarray(start, end + 1));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  clipUrl = `http://127.0.0.1:${server.address().port}/clip.mp4`;
});

after(() => {
  server.closeAllConnections();
  server.close();
  fs.rmSync(folder, { recursive: true, force: true });
});

// Every event the player wrote, in order; and a wait for one that `accept` takes.
function record(player) {
  const events = [];
  player.on('event', (event) => events.push(event));
  events.waitFor = (type, accept = () => true, ms = 20000) => new Promise((resolve, reject) => {
    const found = events.find((e) => e.type === type && accept(e));
    if (found) return resolve(found);
    const name = eventName(type);
    const timer = setTimeout(() => {
      player.off(name, listener);
      reject(new Error(`no ${type} within ${ms} ms; last events: ${JSON.stringify(events.slice(-5))}`));
    }, ms);
    const listener = (event) => {
      if (!accept(event)) return;
      clearTimeout(timer);
      player.off(name, listener);
      resolve(event);
    };
    player.on(name, listener);
  });
  return events;
}

test('a protocol 2 parent loads, pauses, switches the audio track and closes', async (t) => {
  const player = new VelmoPlayer({ binary, env });
  t.after(() => player.kill('SIGKILL'));
  const events = record(player);

  const hello = await player.start();
  assert.equal(hello.protocol, 2);
  assert.ok(hello.commands.includes('setAudioTrack'));

  await assert.rejects(player.load({ url: '' }), (error) => {
    assert.ok(error instanceof CommandError);
    assert.equal(error.code, 'empty-url');
    return true;
  });
  assert.equal(events.find((e) => e.type === 'error').code, 'empty-url');

  const reply = await player.load({
    title: 'node', url: clipUrl, sources: [{ url: clipUrl, quality: '240p' }],
  });
  assert.equal(reply.ok, true);
  const tracks = await events.waitFor('tracks', (e) => e.audio.length === 2);
  assert.deepEqual(tracks.qualities, [{ index: 0, name: '240p', selected: true }]);
  await events.waitFor('progress', (e) => e.position > 0.3 && !e.paused);

  // The reply to "pause" comes once the player has paused.
  await player.pause();
  const replyAt = events.findLastIndex((e) => e.type === 'reply');
  assert.ok(events.slice(0, replyAt).some((e) => e.type === 'progress' && e.paused),
    JSON.stringify(events.slice(-4)));

  const other = tracks.audio.find((track) => !track.selected);
  assert.ok(other, JSON.stringify(tracks));
  await player.setAudioTrack(other.id);
  await events.waitFor('tracks',
    (e) => e.audio.some((track) => track.id === other.id && track.selected));
  await assert.rejects(player.setAudioTrack(999), { code: 'no-such-choice' });

  const state = await player.getState();
  assert.equal(state.paused, true);
  assert.equal(state.tracks.audio.find((track) => track.id === other.id).selected, true);

  const closed = await player.close();
  assert.equal(closed.reason, 'command');
  const exit = await player.exited;
  assert.deepEqual([exit.code, exit.signal], [0, null]);
  assert.equal(events.at(-1).type, 'closed');
});

test('a protocol 1 parent gets the stream without replies, codes or reasons', async (t) => {
  const player = new VelmoPlayer({ binary, env, protocol: 1 });
  t.after(() => player.kill('SIGKILL'));
  const events = record(player);
  assert.equal(await player.start(), null);
  assert.equal(await player.load({ url: '' }), undefined);
  assert.deepEqual(await events.waitFor('error'),
    { type: 'error', message: 'آدرس پخش معتبر نیست.' });
  const closed = await player.close();
  assert.deepEqual(closed, { type: 'closed', position: 0, duration: 0 });
  assert.equal((await player.exited).code, 0);
  assert.ok(!events.some((e) => e.type === 'reply' || e.type === 'hello'));
});

test('an exit is reported, and commands after it are refused', async () => {
  const player = new VelmoPlayer({ binary, env });
  await player.start();
  const exit = await player.kill('SIGTERM');
  assert.equal(exit.signal === 'SIGTERM' || exit.code !== null, true, JSON.stringify(exit));
  await assert.rejects(player.pause(), { code: 'not-running' });

  const missing = new VelmoPlayer({ binary: path.join(folder, 'no-such-player'), env });
  await assert.rejects(missing.start(), { code: 'ENOENT' });
  assert.equal((await missing.exited).error.code, 'ENOENT');
});
