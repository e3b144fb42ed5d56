// Compiled, never run: the declarations accept what a parent writes and refuse
// its mistakes (each @ts-expect-error must meet an error).
import { CommandError, StateEvent, TracksEvent, VelmoPlayer } from '..';

async function parent(): Promise<void> {
  const player = new VelmoPlayer({ binary: '/usr/bin/velmo-player', protocol: 2 });
  const hello = await player.start();
  if (hello) console.log(hello.version, hello.commands.length);

  player.on('progress', (e) => console.log(e.position.toFixed(1), e.paused));
  player.on('tracks', (e: TracksEvent) => console.log(e.audio.map((t) => `${t.id} ${t.name} ${t.selected}`)));
  player.on('playbackError', (e) => console.log(e.code, e.message));
  player.on('exit', ({ code, signal }) => console.log(code, signal));
  player.on('buffering', (e) => console.log(e.stage === 'start', e.percent));

  await player.load({ url: 'http://127.0.0.1/a.mp4', sources: [{ url: 'http://127.0.0.1/a.mp4', quality: '720p' }], settings: { volume: 0.5 } });
  await player.send('setQuality', { index: 0 });
  await player.setAudioTrack(2);
  const state: StateEvent = await player.getState();
  console.log(state.tracks.qualities[0].index, state.error?.code);
  try {
    await player.pause();
  } catch (error) {
    if (error instanceof CommandError) console.log(error.code === 'no-media', error.detail);
  }
  const closed = await player.close();
  console.log(closed.reason === 'ended');
  const exit = await player.exited;
  console.log(exit.code);

  // @ts-expect-error a track is a number
  await player.setAudioTrack('2');
  // @ts-expect-error "fullscreen" is a boolean
  await player.send('setFullscreen', { fullscreen: 1 });
  // @ts-expect-error no such command
  await player.send('rewind');
  // @ts-expect-error the player's errors are emitted as "playbackError"
  player.on('error', (e: { code: string }) => console.log(e.code));
  // @ts-expect-error a reason the player never gives
  const reason: import('..').CloseReason = 'bored';
  console.log(reason);
  // @ts-expect-error progress has no "stage"
  player.on('progress', (e) => console.log(e.stage));
}

void parent;
