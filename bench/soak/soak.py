#!/usr/bin/env python3
"""One player process driven for a long time, as a parent would drive it.

Phases, all in one process: continuous 1080p playback; loads back to back;
seeks; pause/resume pairs; quality switches between two sources. Every 10 s
(and after every load) the player's resident memory, open descriptors,
threads and CPU time are sampled from /proc, and a "setVolume" is sent as a
probe that must be answered by a "settings". See README.md for the targets.
"""

import argparse
import csv
import http.server
import json
import os
import queue
import random
import shutil
import socketserver
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


# ---------------------------------------------------------------- media server

class RangeHandler(http.server.SimpleHTTPRequestHandler):
    """Files of one folder, with single byte ranges, as media servers answer."""

    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = Path(self.directory) / self.path.lstrip("/").split("?")[0]
        if not path.is_file():
            self.send_error(404)
            return
        size = path.stat().st_size
        first, last = 0, size - 1
        status = 200
        header = self.headers.get("Range", "")
        if header.startswith("bytes=") and "," not in header:
            a, _, b = header[6:].partition("-")
            try:
                if a:
                    first = int(a)
                    last = min(int(b), size - 1) if b else size - 1
                else:
                    first = max(0, size - int(b))
                if first >= size:
                    self.send_response(416)
                    self.send_header("Content-Range", f"bytes */{size}")
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                status = 206
            except ValueError:
                first, last = 0, size - 1
        length = last - first + 1
        self.send_response(status)
        ctype = "video/mp2t" if path.suffix == ".ts" else (
            "application/vnd.apple.mpegurl" if path.suffix == ".m3u8" else "video/mp4")
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(length))
        self.send_header("Accept-Ranges", "bytes")
        if status == 206:
            self.send_header("Content-Range", f"bytes {first}-{last}/{size}")
        self.end_headers()
        try:
            with open(path, "rb") as f:
                f.seek(first)
                left = length
                while left > 0:
                    chunk = f.read(min(left, 256 * 1024))
                    if not chunk:
                        break
                    self.wfile.write(chunk)
                    left -= len(chunk)
        except (BrokenPipeError, ConnectionResetError):
            pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def serve(folder):
    handler = lambda *a, **k: RangeHandler(*a, directory=str(folder), **k)
    server = Server(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}"


# ---------------------------------------------------------------- media

def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *args], check=True)


def make_media(folder, minutes):
    """A 60 s 1080p clip with temporal noise (decoding costs what real video
    costs), a low-resolution copy of it as the second source, and the clip
    repeated for the continuous phase; returns the name of the long file."""
    folder.mkdir(parents=True, exist_ok=True)
    card = "testsrc2=size=1920x1080:rate=30"
    hi = folder / "hi.mp4"
    if not hi.exists():
        ffmpeg("-f", "lavfi", "-i", f"{card}:duration=60", "-vf", "noise=alls=8:allf=t",
               "-c:v", "libx264", "-preset", "ultrafast", "-b:v", "5M", "-g", "60",
               "-pix_fmt", "yuv420p", "-movflags", "+faststart", str(hi) + ".tmp.mp4")
        os.replace(str(hi) + ".tmp.mp4", hi)
    lo = folder / "lo.mp4"
    if not lo.exists():
        ffmpeg("-i", str(hi), "-vf", "scale=640:360", "-c:v", "libx264", "-preset", "ultrafast",
               "-g", "60", "-movflags", "+faststart", str(lo) + ".tmp.mp4")
        os.replace(str(lo) + ".tmp.mp4", lo)
    # The long run: the 1080p clip over and over in one file (copied, not
    # encoded again), long enough for the continuous phase.
    copies = int(minutes) + 2
    long = folder / f"long-{copies}.mp4"
    if not long.exists():
        listing = folder / "long.txt"
        listing.write_text("".join(f"file '{hi}'\n" for _ in range(copies)))
        ffmpeg("-f", "concat", "-safe", "0", "-i", str(listing), "-c", "copy",
               "-movflags", "+faststart", str(long) + ".tmp.mp4")
        os.replace(str(long) + ".tmp.mp4", long)
    return long.name


# ---------------------------------------------------------------- the player

class Player:
    def __init__(self, program, env, stderr):
        self.proc = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=stderr, env=env)
        self.events = queue.Queue()
        self.all = []
        self.bad_lines = []
        self.last_progress = None
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()
        self.clock_ticks = os.sysconf("SC_CLK_TCK")

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.rstrip(b"\n")
            try:
                event = json.loads(line)
            except ValueError:
                self.bad_lines.append(line)
                continue
            with self.lock:
                self.all.append(event)
                if event.get("type") == "progress":
                    self.last_progress = event
            self.events.put(event)
        self.events.put(None)

    def send(self, command, **fields):
        fields["command"] = command
        self.proc.stdin.write((json.dumps(fields, ensure_ascii=False) + "\n").encode())
        self.proc.stdin.flush()

    def wait_for(self, accept, timeout):
        """The first event from now on that `accept` takes, or None."""
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return None
            try:
                event = self.events.get(timeout=left)
            except queue.Empty:
                return None
            if event is None:
                return None
            if accept(event):
                return event

    def drain(self):
        while True:
            try:
                self.events.get_nowait()
            except queue.Empty:
                return

    def position(self):
        with self.lock:
            return self.last_progress.get("position", 0) if self.last_progress else 0

    def alive(self):
        return self.proc.poll() is None

    # /proc figures
    def sample(self):
        pid = self.proc.pid
        status = Path(f"/proc/{pid}/status").read_text()
        fields = dict(line.split(":", 1) for line in status.splitlines() if ":" in line)
        rss_kb = int(fields["VmRSS"].split()[0])
        threads = int(fields["Threads"])
        fds = len(os.listdir(f"/proc/{pid}/fd"))
        stat = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        cpu = (int(stat[11]) + int(stat[12])) / self.clock_ticks
        # Anonymous memory (the heap, the arenas, the picture buffers) apart
        # from the mapped libraries and fonts.
        anon_kb = int(fields["RssAnon"].split()[0]) if "RssAnon" in fields else 0
        return {"rss_kb": rss_kb, "anon_kb": anon_kb, "fds": fds, "threads": threads,
                "cpu_s": cpu}

    def descriptors(self):
        """What each open descriptor points at: a file, a pipe, a socket."""
        folder = f"/proc/{self.proc.pid}/fd"
        found = {}
        for name in os.listdir(folder):
            try:
                found[int(name)] = os.readlink(f"{folder}/{name}")
            except OSError:
                pass
        return found

    def thread_names(self):
        names = []
        for tid in os.listdir(f"/proc/{self.proc.pid}/task"):
            try:
                names.append(Path(f"/proc/{self.proc.pid}/task/{tid}/comm").read_text().strip())
            except OSError:
                pass
        return sorted(names)

    def stacks(self, path, why):
        """The last events and every thread's stack (with gdb, when there is
        one) into `path`: what a player that stopped playing or exiting was
        doing."""
        with self.lock:
            last = self.all[-30:]
        text = f"{why}\n\nthe last events:\n"
        text += "".join(json.dumps(e, ensure_ascii=False) + "\n" for e in last)
        gdb = shutil.which("gdb")
        if gdb is not None and self.alive():
            try:
                result = subprocess.run([gdb, "-batch", "-nx", "-p", str(self.proc.pid),
                                         "-ex", "thread apply all bt"],
                                        capture_output=True, text=True, timeout=120)
                text += f"\n{result.stdout}\n{result.stderr}"
            except subprocess.TimeoutExpired:
                text += "\ngdb did not finish within 120 s\n"
        Path(path).write_text(text)
        return str(path)


def kinds(targets):
    """A descriptor's kind: "socket", "pipe", "anon_inode:[eventfd]", or the path."""
    return [t.split(":[")[0] if t.startswith(("socket:", "pipe:")) else t for t in targets]


def over(names, baseline):
    """The names beyond the baseline's, counted with repeats."""
    left = list(names)
    for name in baseline:
        if name in left:
            left.remove(name)
    return sorted(left)


def playing_past(seconds):
    return lambda e: (e.get("type") == "progress" and not e.get("paused")
                      and e.get("position", 0) > seconds)


# ---------------------------------------------------------------- the run

class Soak:
    def __init__(self, args, base, folder):
        self.args = args
        self.base = base
        env = dict(os.environ)
        env.setdefault("QT_QPA_PLATFORM", "offscreen" if not env.get("DISPLAY") else "xcb")
        self.runtime = folder / "runtime"
        shutil.rmtree(self.runtime, ignore_errors=True)
        self.runtime.mkdir(parents=True)
        os.chmod(self.runtime, 0o700)
        env["XDG_RUNTIME_DIR"] = str(self.runtime)
        # What the player and libvlc say on standard error, for a run that fails.
        self.stderr = open(folder / "player-stderr.txt", "wb")
        self.player = Player(args.player, env, self.stderr)
        self.t0 = time.monotonic()
        self.samples = []
        self.probes = 0
        self.unanswered = 0
        self.volume_flip = False
        self.failures = []
        self.last_sample = 0
        self.load_checks = []  # (load number, fds, threads)
        self.out = folder
        self.base_fds = None  # what the first load had open
        self.base_threads = None
        self.extra_fds = []  # descriptors beyond the first load's, as they were seen
        self.load_seconds = []  # from each "load" to playing past 1 s
        self.stack_files = []

    def now(self):
        return time.monotonic() - self.t0

    def probe(self):
        """A "setVolume" that must be answered by a "settings" of that volume."""
        self.volume_flip = not self.volume_flip
        volume = 0.55 if self.volume_flip else 0.6
        self.player.drain()
        self.player.send("setVolume", volume=volume)
        self.probes += 1
        answer = self.player.wait_for(
            lambda e: e.get("type") == "settings" and abs(e.get("volume", -1) - volume) < 1e-6,
            10)
        if answer is None:
            self.unanswered += 1

    def take_sample(self, phase, probe=True):
        if not self.player.alive():
            raise RuntimeError(f"the player exited during {phase}")
        if probe:
            self.probe()
        s = self.player.sample()
        s.update({"t": round(self.now(), 1), "phase": phase,
                  "position": round(self.player.position(), 1)})
        if self.samples:
            prev = self.samples[-1]
            dt = s["t"] - prev["t"]
            s["cpu_pct"] = round(100 * (s["cpu_s"] - prev["cpu_s"]) / dt, 1) if dt > 0 else 0
        else:
            s["cpu_pct"] = 0
        self.samples.append(s)
        self.last_sample = time.monotonic()
        if self.args.verbose:
            print(json.dumps(s), flush=True)
        return s

    def maybe_sample(self, phase):
        if time.monotonic() - self.last_sample >= self.args.interval:
            self.take_sample(phase)

    def load(self, url, **extra):
        self.player.drain()
        self.player.send("load", title="soak", url=url, **extra)

    def wait_playing(self, past, timeout=30, fresh=False):
        """Until a "progress" while playing past `past` s; with `fresh`, only
        after one below it, since the media before may report its own
        position once more after the "load"."""
        seen_fresh = [not fresh]

        def accept(event):
            if not seen_fresh[0]:
                seen_fresh[0] = event.get("type") == "progress" and event.get("position", 0) < past
                return False
            return playing_past(past)(event)

        if self.player.wait_for(accept, timeout) is None:
            why = f"not playing past {past} s within {timeout} s (at {self.now():.0f} s)"
            self.dump(f"stacks-not-playing-{self.now():.0f}.txt", why)
            raise RuntimeError(why)

    def dump(self, name, why):
        path = self.player.stacks(self.out / name, why)
        if path:
            self.stack_files.append(path)

    def keep_from_the_end(self, limit=40):
        if self.player.position() > limit:
            self.player.send("seek", position=5)
            time.sleep(0.3)

    # -- phases
    def continuous(self, minutes):
        url = f"{self.base}/{self.long}"
        self.load(url)
        self.wait_playing(0.5, 60)
        self.take_sample("continuous")
        end = time.monotonic() + minutes * 60
        while time.monotonic() < end:
            time.sleep(0.5)
            self.maybe_sample("continuous")
        self.take_sample("continuous")

    def loads(self, count):
        for i in range(count):
            started = time.monotonic()
            self.load(f"{self.base}/hi.mp4")
            self.wait_playing(1.0, fresh=True)
            self.load_seconds.append(time.monotonic() - started)
            time.sleep(0.5)  # the previous media's threads are gone by now
            s = self.take_sample("loads", probe=(i % 10 == 0))
            self.load_checks.append((i + 1, s["fds"], s["threads"]))
            self.check_load(i + 1, s)

    def check_load(self, number, s):
        """Keeps what the first load had open, and names whatever a later load
        has open beyond it (a socket still closing, a file, a pipe) and the
        threads beyond the first load's."""
        fds = self.player.descriptors()
        threads = self.player.thread_names()
        if self.base_fds is None:
            self.base_fds, self.base_threads = fds, threads
            return
        # Each load has its own connection, so a socket under the same number
        # is not new: what counts is a kind of descriptor the first load did
        # not have as many of.
        more_fds = over(kinds(fds.values()), kinds(self.base_fds.values()))
        more_threads = over(threads, self.base_threads)
        if more_fds or more_threads:
            self.extra_fds.append({"load": number, "fds": s["fds"],
                                   "new": more_fds, "threads": more_threads})

    def seeks(self, count):
        self.load(f"{self.base}/hi.mp4")
        self.wait_playing(0.5)
        rng = random.Random(14)
        for i in range(count):
            self.player.send("seek", position=round(rng.uniform(0, 45), 2))
            time.sleep(0.04)
            if i % 100 == 99:
                self.probe()
            self.maybe_sample("seeks")
        self.player.send("seek", position=5)
        self.wait_playing(5.2)
        self.take_sample("seeks")

    def pauses(self, pairs):
        for i in range(pairs):
            for command, paused in (("pause", True), ("resume", False)):
                self.player.drain()
                self.player.send(command)
                if self.player.wait_for(lambda e: e.get("type") == "progress"
                                        and e.get("paused") == paused, 10) is None:
                    self.failures.append(f"no progress after {command} #{i + 1}")
            if i % 50 == 49:
                self.keep_from_the_end()
            self.maybe_sample("pauses")
        self.take_sample("pauses")

    def switches(self, count):
        """Two sources of one media; each switch starts the other at the current
        position, as the quality menu does."""
        sources = [{"url": f"{self.base}/hi.mp4", "quality": "1080p"},
                   {"url": f"{self.base}/lo.mp4", "quality": "360p"}]
        self.load(sources[0]["url"], sources=sources)
        self.wait_playing(0.5)
        for i in range(count):
            self.keep_from_the_end()
            at = self.player.position()
            target = sources[(i + 1) % 2]
            self.load(target["url"], sources=sources, startTime=at)
            self.wait_playing(max(at, 1.6) + 0.2 if at > 1.5 else 0.3)
            self.maybe_sample("switches")
        self.take_sample("switches")

    def close(self):
        self.player.send("close")
        closed = self.player.wait_for(lambda e: e.get("type") == "closed", 15)
        try:
            code = self.player.proc.wait(15)
        except subprocess.TimeoutExpired:
            self.dump("stacks-not-exiting.txt",
                      f"not exited 15 s after \"close\" (closed: {closed is not None})")
            self.player.proc.kill()
            code = None
        return closed is not None, code


def slope_per_hour(points):
    """Least-squares slope of (t seconds, value) points, per hour."""
    if len(points) < 2:
        return 0.0
    n = len(points)
    mt = sum(t for t, _ in points) / n
    mv = sum(v for _, v in points) / n
    den = sum((t - mt) ** 2 for t, _ in points)
    if den == 0:
        return 0.0
    return 3600 * sum((t - mt) * (v - mv) for t, v in points) / den


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--quick", action="store_true", help="a smoke run of about two minutes")
    parser.add_argument("--player", default=str(ROOT / "build" / "velmo-player"))
    parser.add_argument("--minutes", type=float, help="continuous playback (default 30)")
    parser.add_argument("--loads", type=int)
    parser.add_argument("--seeks", type=int)
    parser.add_argument("--pauses", type=int, help="pause/resume pairs")
    parser.add_argument("--switches", type=int)
    parser.add_argument("--interval", type=float, default=10, help="seconds between samples")
    parser.add_argument("--out", default=str(ROOT / "build" / "bench" / "soak"))
    parser.add_argument("--verbose", action="store_true", help="print every sample")
    args = parser.parse_args()
    full = dict(minutes=30, loads=200, seeks=5000, pauses=2000, switches=500)
    quick = dict(minutes=0.5, loads=8, seeks=200, pauses=40, switches=8)
    for key, value in (quick if args.quick else full).items():
        if getattr(args, key) is None:
            setattr(args, key, value)

    out = Path(args.out)
    media = ROOT / "build" / "bench" / "soak-media"
    long = make_media(media, args.minutes)
    server, base = serve(media)
    out.mkdir(parents=True, exist_ok=True)

    soak = Soak(args, base, out)
    soak.long = long
    error = None
    try:
        print(f"continuous playback for {args.minutes} min", flush=True)
        soak.continuous(args.minutes)
        print(f"{args.loads} loads back to back", flush=True)
        soak.loads(args.loads)
        print(f"{args.seeks} seeks", flush=True)
        soak.seeks(args.seeks)
        print(f"{args.pauses} pause/resume pairs", flush=True)
        soak.pauses(args.pauses)
        print(f"{args.switches} quality switches", flush=True)
        soak.switches(args.switches)
    except Exception as e:  # reported below, with what was measured
        error = str(e)
    closed, code = soak.close() if soak.player.alive() else (False, soak.player.proc.returncode)
    server.shutdown()

    samples = soak.samples
    with open(out / "samples.csv", "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=["t", "phase", "position", "rss_kb", "anon_kb", "fds",
                                               "threads", "cpu_s", "cpu_pct"])
        writer.writeheader()
        writer.writerows(samples)

    after_minute = [s for s in samples if s["t"] >= 60] or samples[-1:]
    base_rss = after_minute[0]["rss_kb"] if after_minute else 0
    end_rss = samples[-1]["rss_kb"] if samples else 0
    peak_rss = max((s["rss_kb"] for s in after_minute), default=0)
    growth_mb = (end_rss - base_rss) / 1024
    anon_growth_mb = ((samples[-1]["anon_kb"] - after_minute[0]["anon_kb"]) / 1024
                      if after_minute else 0)
    by_phase = {}
    for s in after_minute:
        first, _ = by_phase.get(s["phase"], (s, s))
        by_phase[s["phase"]] = (first, s)
    # The seeks and the switches empty the decoder's pools for a while, so the
    # slope over the whole run says little; each phase's own slope says more.
    phase_growth = {phase: {"rss_mb": round(last["rss_kb"] / 1024, 1),
                            "growth_mb": round((last["rss_kb"] - first["rss_kb"]) / 1024, 1),
                            "mb_per_hour": round(slope_per_hour(
                                [(s["t"], s["rss_kb"] / 1024) for s in after_minute
                                 if s["phase"] == phase]), 2)}
                    for phase, (first, last) in by_phase.items()}
    per_hour = slope_per_hour([(s["t"], s["rss_kb"] / 1024) for s in after_minute])
    per_hour_fds = slope_per_hour([(s["t"], s["fds"]) for s in after_minute])
    per_hour_threads = slope_per_hour([(s["t"], s["threads"]) for s in after_minute])
    base_load = soak.load_checks[0] if soak.load_checks else (0, 0, 0)
    off = [(n, f, t) for n, f, t in soak.load_checks if f > base_load[1] or t > base_load[2]]
    playing = [s for s in samples if s["phase"] == "continuous" and s["cpu_pct"]]
    summary = {
        "duration_s": round(soak.now(), 1),
        "samples": len(samples),
        "rss_mb_after_first_minute": round(base_rss / 1024, 1),
        "rss_mb_peak_after_first_minute": round(peak_rss / 1024, 1),
        "rss_mb_at_end": round(end_rss / 1024, 1),
        "rss_growth_mb": round(growth_mb, 2),
        "rss_growth_mb_per_hour": round(per_hour, 2),
        "anon_growth_mb": round(anon_growth_mb, 2),
        "rss_by_phase_at_end_and_growth": phase_growth,
        "fds_growth_per_hour": round(per_hour_fds, 2),
        "threads_growth_per_hour": round(per_hour_threads, 2),
        "load_baseline_fds_threads": base_load[1:],
        "loads_over_baseline": off,
        "beyond_first_load": soak.extra_fds[:20],
        "load_to_playing_s": [round(min(soak.load_seconds), 2), round(
            sorted(soak.load_seconds)[len(soak.load_seconds) // 2], 2),
            round(max(soak.load_seconds), 2)] if soak.load_seconds else None,
        "fds_range_over_loads": [min((f for _, f, _ in soak.load_checks), default=0),
                                 max((f for _, f, _ in soak.load_checks), default=0)],
        "threads_range_over_loads": [min((t for _, _, t in soak.load_checks), default=0),
                                     max((t for _, _, t in soak.load_checks), default=0)],
        "cpu_pct_median_continuous": sorted(s["cpu_pct"] for s in playing)[len(playing) // 2]
        if playing else None,
        "probes": soak.probes,
        "unanswered_probes": soak.unanswered,
        "other_failures": soak.failures[:20],
        "lines_not_json": len(soak.player.bad_lines),
        "closed": closed,
        "exit_code": code,
        "error": error,
        "stacks": soak.stack_files,
    }
    targets = {
        "RSS grows by at most 5 MB after the first minute": growth_mb <= 5,
        "descriptors and threads back to baseline after every load": not off,
        "every probe answered": soak.unanswered == 0 and not soak.failures,
        "no crash (closed, exit status 0)": closed and code == 0 and error is None,
    }
    summary["targets"] = targets
    (out / "summary.json").write_text(json.dumps(summary, indent=2, ensure_ascii=False) + "\n")
    print(json.dumps(summary, indent=2, ensure_ascii=False))
    for name, met in targets.items():
        print(f"{'met   ' if met else 'MISSED'} {name}")
    print(f"samples: {out / 'samples.csv'}")
    # The quick run is a smoke test: only what is broken (a crash, a command
    # left unanswered) fails it; the figures of a short run say little.
    broken = not targets["no crash (closed, exit status 0)"] or not targets["every probe answered"]
    if args.quick:
        return 1 if broken else 0
    return 0 if all(targets.values()) else 1


if __name__ == "__main__":
    sys.exit(main())
