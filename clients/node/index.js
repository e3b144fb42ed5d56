'use strict';
// A parent of the Velmo Player: starts the player as a child process, writes
// commands on its standard input and reads events from its standard output, one
// JSON object per line. With protocol 2 (the default) every command carries an
// id and its promise settles with the player's reply; with protocol 1 nothing
// is answered and a command's promise settles once it has been written.

const { spawn } = require('node:child_process');
const { EventEmitter } = require('node:events');

/** A command the player refused (reply "ok":false), or one it never answered. */
class CommandError extends Error {
  constructor(command, code, detail) {
    super(`${command}: ${code}${detail ? ` (${detail})` : ''}`);
    this.name = 'CommandError';
    this.command = command;
    this.code = code;
    this.detail = detail;
  }
}

/** The name under which an event of this "type" is emitted. */
function eventName(type) {
  return type === 'error' ? 'playbackError' : type;
}

class VelmoPlayer extends EventEmitter {
  /**
   * @param {object} [options]
   * @param {string} [options.binary] the player program (default: velmo-player on PATH)
   * @param {string[]} [options.args] its arguments (Qt's own options, such as -platform)
   * @param {NodeJS.ProcessEnv} [options.env] its environment (default: this process's)
   * @param {1|2} [options.protocol] 2 (the default) says hello at start
   */
  constructor(options = {}) {
    super();
    this.binary = options.binary || 'velmo-player';
    this.args = options.args || [];
    this.env = options.env || process.env;
    this.protocol = options.protocol === 1 ? 1 : 2;
    this.child = null;
    this.hello = null;
    this.closed = false;
    this._nextId = 1;
    this._pending = new Map(); // id -> {command, resolve, reject}
    this._buffer = Buffer.alloc(0);
    this.exited = new Promise((resolve) => {
      this._resolveExit = resolve;
    });
  }

  /**
   * Starts the player. With protocol 2 resolves with its "hello" event once the
   * handshake is done; with protocol 1 once the process has started.
   * @returns {Promise<object|null>}
   */
  start() {
    if (this.child) return Promise.reject(new Error('the player was started already'));
    const child = spawn(this.binary, this.args, { env: this.env, stdio: ['pipe', 'pipe', 'pipe'] });
    this.child = child;
    child.stdout.on('data', (chunk) => this._read(chunk));
    child.stderr.on('data', (chunk) => this.emit('stderr', chunk));
    // A write after the player went away is no error of the parent's: the
    // pending promises are rejected on exit.
    child.stdin.on('error', () => {});
    const spawned = new Promise((resolve, reject) => {
      child.once('spawn', resolve);
      child.once('error', (error) => {
        this._finish({ code: null, signal: null, error });
        reject(error);
      });
    });
    // "close" comes once the process has exited and its output has been read
    // to the end: every event is delivered before the exit is reported.
    child.once('close', (code, signal) => this._finish({ code, signal }));
    if (this.protocol === 1) return spawned.then(() => null);
    return spawned
      .then(() => this.send('hello', { protocol: 2 }))
      .then(() => this.hello);
  }

  /**
   * Writes one command. Protocol 2: resolves with the reply when it is ok,
   * rejects with a CommandError when it is not (or the player exits first).
   * Protocol 1: resolves once the line has been handed to the pipe.
   * @param {string} command
   * @param {object} [fields]
   */
  send(command, fields = {}) {
    if (!this.child || this.child.exitCode !== null || this.child.signalCode !== null || this._exit) {
      return Promise.reject(new CommandError(command, 'not-running', 'the player is not running'));
    }
    const message = { ...fields, command };
    const speaks2 = this.protocol === 2 && (this.hello !== null || command === 'hello');
    if (!speaks2) {
      return new Promise((resolve, reject) => {
        this.child.stdin.write(JSON.stringify(message) + '\n', (error) =>
          error ? reject(new CommandError(command, 'not-running', error.message)) : resolve());
      });
    }
    const id = this._nextId++;
    message.id = id;
    return new Promise((resolve, reject) => {
      this._pending.set(id, { command, resolve, reject });
      this.child.stdin.write(JSON.stringify(message) + '\n');
    });
  }

  load(request) { return this.send('load', request); }
  play() { return this.send('play'); }
  resume() { return this.send('resume'); }
  pause() { return this.send('pause'); }
  toggle() { return this.send('toggle'); }
  seek(position) { return this.send('seek', { position }); }
  setVolume(volume) { return this.send('setVolume', { volume }); }
  setRate(rate) { return this.send('setRate', { rate }); }
  setSubtitle(index) { return this.send('setSubtitle', { index }); }
  setSubtitleStyle(style) { return this.send('setSubtitleStyle', style); }
  setAudioTrack(track) { return this.send('setAudioTrack', { track }); }
  setQuality(index) { return this.send('setQuality', { index }); }
  setFullscreen(fullscreen) { return this.send('setFullscreen', { fullscreen }); }

  /** Protocol 2: resolves with the "state" event that answers "getState". */
  getState() {
    const state = new Promise((resolve) => this.once('state', resolve));
    return this.send('getState').then(() => state);
  }

  /** Closes the window; resolves with the "closed" event. */
  close() {
    const closed = this.closed ? Promise.resolve(this.closed) : new Promise((resolve) => this.once('closed', resolve));
    return this.send('close').then(() => closed);
  }

  /** Ends the player at once, without "closed". */
  kill(signal = 'SIGTERM') {
    if (this.child && this.child.exitCode === null) this.child.kill(signal);
    return this.exited;
  }

  _read(chunk) {
    this._buffer = Buffer.concat([this._buffer, chunk]);
    for (let end = this._buffer.indexOf(10); end >= 0; end = this._buffer.indexOf(10)) {
      const line = this._buffer.subarray(0, end).toString('utf8');
      this._buffer = this._buffer.subarray(end + 1);
      let event;
      try {
        event = JSON.parse(line);
      } catch (error) {
        this.emit('protocolError', new Error(`not JSON: ${line}`));
        continue;
      }
      this._dispatch(event);
    }
  }

  _dispatch(event) {
    if (event.type === 'hello') this.hello = event;
    if (event.type === 'closed') this.closed = event;
    if (event.type === 'reply') {
      const pending = this._pending.get(event.id);
      if (pending) {
        this._pending.delete(event.id);
        if (event.ok) pending.resolve(event);
        else pending.reject(new CommandError(pending.command, event.error, event.detail));
      }
    }
    this.emit('event', event);
    // Node reserves "error" for failures of the emitter itself: the player's
    // "error" events are emitted as "playbackError".
    if (typeof event.type === 'string') this.emit(eventName(event.type), event);
  }

  _finish(exit) {
    if (this._exit) return;
    this._exit = exit;
    for (const [id, pending] of this._pending) {
      this._pending.delete(id);
      pending.reject(new CommandError(pending.command, 'not-running', 'the player exited before it answered'));
    }
    this.emit('exit', exit);
    this._resolveExit(exit);
  }
}

module.exports = { VelmoPlayer, CommandError, eventName };
