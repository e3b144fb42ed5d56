// Types of the Velmo Player's control channel (PROTOCOL.md) and of this client.

import { ChildProcess } from 'node:child_process';
import { EventEmitter } from 'node:events';

/** The user's settings: sent inside "load", reported by "settings". */
export interface Settings {
  volume: number;
  rate: number;
  subtitleEnabled: boolean;
  subtitleFont: string;
  subtitleSize: number;
  subtitleColor: string;
  subtitleBackground: string;
  subtitleBackgroundOpacity: number;
}

export type SubtitleStyle = Partial<Omit<Settings, 'volume' | 'rate'>>;

export interface LoadRequest {
  title?: string;
  subtitle?: string;
  isLive?: boolean;
  settings?: Partial<Settings>;
  sources?: { url: string; quality?: string }[];
  subtitles?: { url: string; language?: string }[];
  url?: string;
  startTime?: number;
}

/** The fields of each command, by name. */
export interface Commands {
  load: LoadRequest;
  play: {};
  resume: {};
  pause: {};
  toggle: {};
  seek: { position?: number };
  setVolume: { volume?: number };
  setRate: { rate?: number };
  setSubtitle: { index?: number };
  setSubtitleStyle: SubtitleStyle;
  close: {};
  hello: { protocol: number };
  setAudioTrack: { track: number };
  setQuality: { index: number };
  setFullscreen: { fullscreen: boolean };
  getState: {};
}
export type CommandName = keyof Commands;

export type ErrorCode =
  | 'engine-missing'
  | 'engine-init-failed'
  | 'empty-url'
  | 'media-failed'
  | 'player-failed'
  | 'play-refused'
  | 'playback-failed';

export type ReplyErrorCode =
  | 'unknown-command'
  | 'bad-field'
  | 'no-media'
  | 'no-such-choice'
  | ErrorCode
  /** Given by this client: the player was not running, or exited before it answered. */
  | 'not-running';

export type CloseReason = 'command' | 'window' | 'key' | 'ended' | 'desktop' | 'parent-gone';

export interface TrackEntry {
  id: number;
  name: string;
  selected: boolean;
}
export interface QualityEntry {
  index: number;
  name: string;
  selected: boolean;
}
export interface Tracks {
  audio: TrackEntry[];
  subtitles: TrackEntry[];
  qualities: QualityEntry[];
}

export interface SettingsEvent extends Settings { type: 'settings' }
export interface ProgressEvent {
  type: 'progress';
  position: number;
  duration: number;
  paused: boolean;
  volume: number;
  rate: number;
}
export interface EndedEvent { type: 'ended'; position: number; duration: number }
export interface ErrorEvent {
  type: 'error';
  message: string;
  /** Protocol 2 only. */
  code?: ErrorCode;
}
export interface ClosedEvent {
  type: 'closed';
  position: number;
  duration: number;
  /** Protocol 2 only. */
  reason?: CloseReason;
}
export interface HelloEvent {
  type: 'hello';
  protocol: 2;
  version: string;
  commands: string[];
  events: string[];
}
export interface ReplyEvent {
  type: 'reply';
  id: string | number;
  ok: boolean;
  error?: ReplyErrorCode;
  detail?: string;
}
export interface TracksEvent extends Tracks { type: 'tracks' }
export interface BufferingEvent {
  type: 'buffering';
  stage: 'start' | 'percent' | 'end';
  percent: number;
}
export interface StalledEvent { type: 'stalled'; position: number }
export interface ResumedEvent { type: 'resumed'; position: number }
export interface StateEvent {
  type: 'state';
  loaded: boolean;
  live: boolean;
  position: number;
  duration: number;
  paused: boolean;
  ended: boolean;
  loading: boolean;
  buffering: boolean;
  stalled: boolean;
  fullscreen: boolean;
  subtitle: number;
  error: { code: ErrorCode; message: string } | null;
  settings: Settings;
  tracks: Tracks;
}

/** Every event, by its "type". */
export interface Events {
  settings: SettingsEvent;
  progress: ProgressEvent;
  ended: EndedEvent;
  error: ErrorEvent;
  closed: ClosedEvent;
  hello: HelloEvent;
  reply: ReplyEvent;
  tracks: TracksEvent;
  buffering: BufferingEvent;
  stalled: StalledEvent;
  resumed: ResumedEvent;
  state: StateEvent;
}
export type PlayerEvent = Events[keyof Events];

/** Events as the player emits them: by their "type", except that the player's
 * "error" events are emitted as "playbackError" (Node reserves "error"). */
export type EmittedEvents = Omit<Events, 'error'> & { playbackError: ErrorEvent };
/** The name under which an event of this "type" is emitted. */
export function eventName(type: string): string;

export interface Exit {
  /** The exit status; null when a signal ended it or it never started. */
  code: number | null;
  signal: NodeJS.Signals | null;
  /** Why it could not be started. */
  error?: Error;
}

export interface PlayerOptions {
  /** The player program; default "velmo-player" on PATH. */
  binary?: string;
  /** Its arguments (Qt's own options, such as "-platform offscreen"). */
  args?: string[];
  /** Its environment; default this process's. */
  env?: NodeJS.ProcessEnv;
  /** 2 (the default): hello at start, a promise per reply. 1: no replies. */
  protocol?: 1 | 2;
}

/** A refused command (its reply's error and detail), or one never answered. */
export class CommandError extends Error {
  readonly command: CommandName;
  readonly code: ReplyErrorCode;
  readonly detail: string | undefined;
}

/** What a command's promise gives: the reply in protocol 2, nothing in protocol 1. */
export type Answer = ReplyEvent | void;

export class VelmoPlayer extends EventEmitter {
  constructor(options?: PlayerOptions);

  readonly binary: string;
  readonly protocol: 1 | 2;
  readonly child: ChildProcess | null;
  /** The answer to hello, once it came. */
  readonly hello: HelloEvent | null;
  /** The "closed" event, once it came; false before. */
  readonly closed: ClosedEvent | false;
  /** Settles when the process has exited and every event it wrote was emitted. */
  readonly exited: Promise<Exit>;

  /** Protocol 2: resolves with the hello event. Protocol 1: null once started. */
  start(): Promise<HelloEvent | null>;
  /** Rejects with a CommandError when the reply is not ok. */
  send<C extends CommandName>(command: C, fields?: Commands[C]): Promise<Answer>;

  load(request: LoadRequest): Promise<Answer>;
  play(): Promise<Answer>;
  resume(): Promise<Answer>;
  pause(): Promise<Answer>;
  toggle(): Promise<Answer>;
  seek(position: number): Promise<Answer>;
  setVolume(volume: number): Promise<Answer>;
  setRate(rate: number): Promise<Answer>;
  setSubtitle(index: number): Promise<Answer>;
  setSubtitleStyle(style: SubtitleStyle): Promise<Answer>;
  setAudioTrack(track: number): Promise<Answer>;
  setQuality(index: number): Promise<Answer>;
  setFullscreen(fullscreen: boolean): Promise<Answer>;
  /** Protocol 2: the "state" event that answers it. */
  getState(): Promise<StateEvent>;
  /** Resolves with the "closed" event. */
  close(): Promise<ClosedEvent>;
  /** Ends the process at once (no "closed"). */
  kill(signal?: NodeJS.Signals): Promise<Exit>;

  on<E extends keyof EmittedEvents>(event: E, listener: (event: EmittedEvents[E]) => void): this;
  on(event: 'event', listener: (event: PlayerEvent) => void): this;
  on(event: 'exit', listener: (exit: Exit) => void): this;
  on(event: 'stderr', listener: (chunk: Buffer) => void): this;
  on(event: 'protocolError', listener: (error: Error) => void): this;
  once<E extends keyof EmittedEvents>(event: E, listener: (event: EmittedEvents[E]) => void): this;
  once(event: 'event', listener: (event: PlayerEvent) => void): this;
  once(event: 'exit', listener: (exit: Exit) => void): this;
  once(event: 'stderr', listener: (chunk: Buffer) => void): this;
  once(event: 'protocolError', listener: (error: Error) => void): this;
}
