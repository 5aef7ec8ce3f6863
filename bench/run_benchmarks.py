#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
"""Runs the benchmarks of K2N and prints their figures.

bench/run.sh builds the programs and calls this script; see the README,
section "Benchmarks". Timings are medians of rounds in which the commands
compared take turns, so that a change in the machine's load falls on both.
Nothing here passes or fails on a timing: an error means a command failed.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

MIB = 1024 * 1024


class Bench:
    def __init__(self, build: Path, work: Path, rounds: int):
        self.build = build
        self.work = work
        self.rounds = rounds
        self.convert = build / "cli" / "k2n-convert"
        self.files = build / "bench" / "k2n_bench_files"
        self.window = build / "bench" / "k2n_bench_window"
        self.engine = build / "bench" / "k2n_bench_engine"
        self.runner = build / "bench" / "k2n_bench_run"

    # --- running commands -------------------------------------------------

    def timed(self, command):
        """Runs a command through k2n_bench_run; answers its wall seconds and
        peak resident KiB."""
        done = subprocess.run([self.runner, *map(str, command)], capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"failed: {' '.join(map(str, command))}\n{done.stdout}{done.stderr}")
        fields = dict(item.split("=", 1) for item in done.stdout.split())
        return float(fields["seconds"]), int(fields["peak_kib"])

    def generate(self, *args):
        subprocess.run([self.files, *map(str, args)], check=True, stdout=subprocess.DEVNULL)

    def fresh(self, name: str) -> Path:
        """An empty folder of the work folder; what was written before is
        gone and on disk, so that a round does not pay for the one before."""
        path = self.work / name
        shutil.rmtree(path, ignore_errors=True)
        path.mkdir()
        os.sync()
        return path

    def convert_folder(self, source: Path, expected: int):
        dest = self.fresh("out")
        seconds, peak = self.timed([self.convert, source, dest])
        written = len(os.listdir(dest))
        if written != expected:
            sys.exit(f"k2n-convert wrote {written} files of {expected}")
        return seconds, peak

    def copy_folder(self, source: Path):
        dest = self.fresh("copy")
        return self.timed(["cp", "-r", f"{source}/.", dest])[0]

    def window_run(self, drive: Path, expected: int):
        dest = self.fresh("window")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        if "XDG_RUNTIME_DIR" not in env:
            runtime = self.work / "runtime"
            runtime.mkdir(mode=0o700, exist_ok=True)
            env["XDG_RUNTIME_DIR"] = str(runtime)
        done = subprocess.run([self.window, drive, dest], env=env, capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"the window's run failed:\n{done.stdout}{done.stderr}")
        fields = dict(item.split("=", 1) for item in done.stdout.split())
        converted = int(fields["songs"]) + int(fields["presets"])
        if converted != expected or fields["messages"] != "0":
            sys.exit(f"the window converted {converted} files of {expected}: {done.stdout}")
        return fields

    # --- the benchmarks ---------------------------------------------------

    def engine_in_memory(self):
        heading("Engine in memory (k2n_bench_engine)")
        subprocess.run([self.engine, "--benchmark_min_time=0.5"], check=True)

    def folder(self, count: int):
        """k2n-convert against cp -r on a folder of `count` presets and songs."""
        drive = self.work / f"drive{count}"
        source = drive / "TAVORN"
        if not source.exists():
            self.generate("folder", source, count)
        size = sum(f.stat().st_size for f in source.iterdir())
        convert, copy, peaks = [], [], []
        for _ in range(self.rounds):
            seconds, peak = self.convert_folder(source, count)
            convert.append(seconds)
            peaks.append(peak)
            copy.append(self.copy_folder(source))
        k, c = statistics.median(convert), statistics.median(copy)
        print(f"{count} files, {size / MIB:.0f} MiB, {self.rounds} rounds")
        print(f"  k2n-convert  median {k * 1000:7.1f} ms  ({rounds_text(convert)})")
        print(f"  cp -r        median {c * 1000:7.1f} ms  ({rounds_text(copy)})")
        print(f"  ratio of medians k2n-convert / cp -r: {k / c:.2f}")
        print(f"  per file {k / count * 1e6:.0f} us; peak resident {max(peaks) / 1024:.1f} MiB")
        return k

    def durable_copy(self, source: Path):
        """cp -r followed by sync of the destination's file system: the
        copy's data on the medium, as k2n-convert's is when it ends."""
        dest = self.fresh("copy")
        return self.timed(["sh", "-c", f'cp -r "{source}/." "{dest}" && sync -f "{dest}"'])[0]

    def sync_cost(self, count: int):
        """What putting everything on the medium costs: k2n-convert (which
        ends only once its files are on the medium) against cp -r, and
        against cp -r followed by sync."""
        source = self.work / f"drive{count}" / "TAVORN"
        if not source.exists():
            self.generate("folder", source, count)
        convert, copy, durable = [], [], []
        for _ in range(self.rounds):
            convert.append(self.convert_folder(source, count)[0])
            copy.append(self.copy_folder(source))
            durable.append(self.durable_copy(source))
        k, c, d = statistics.median(convert), statistics.median(copy), statistics.median(durable)
        print(f"{count} files, {self.rounds} rounds")
        print(f"  k2n-convert (synced)  median {k * 1000:7.1f} ms  ({rounds_text(convert)})")
        print(f"  cp -r                 median {c * 1000:7.1f} ms  ({rounds_text(copy)})")
        print(f"  cp -r && sync         median {d * 1000:7.1f} ms  ({rounds_text(durable)})")
        print(f"  ratio k2n-convert / cp -r: {k / c:.2f}; k2n-convert / (cp -r && sync): {k / d:.2f}")

    def replace_cost(self, count: int):
        """Into a folder that already holds the files: k2n-convert replacing
        its own earlier output against cp -r over an earlier copy, with and
        without sync. Each side's folder is filled, and its data put on the
        medium, before its timed run."""
        source = self.work / f"drive{count}" / "TAVORN"
        if not source.exists():
            self.generate("folder", source, count)
        convert, copy, durable = [], [], []
        loads = []
        for _ in range(self.rounds):
            dest = self.fresh("out")
            subprocess.run([self.convert, source, dest], check=True, stdout=subprocess.DEVNULL)
            os.sync()
            convert.append(self.timed([self.convert, source, dest])[0])
            for timings, command in ((copy, 'cp -r "{s}/." "{d}"'), (durable, 'cp -r "{s}/." "{d}" && sync -f "{d}"')):
                dest = self.fresh("copy")
                subprocess.run(["cp", "-r", f"{source}/.", dest], check=True)
                os.sync()
                timings.append(self.timed(["sh", "-c", command.format(s=source, d=dest)])[0])
            loads.append(os.getloadavg()[0])
        k, c, d = statistics.median(convert), statistics.median(copy), statistics.median(durable)
        print(f"{count} files, {self.rounds} rounds, load average {min(loads):.1f}-{max(loads):.1f}")
        print(f"  k2n-convert (synced)  median {k * 1000:7.1f} ms  ({rounds_text(convert)})")
        print(f"  cp -r                 median {c * 1000:7.1f} ms  ({rounds_text(copy)})")
        print(f"  cp -r && sync         median {d * 1000:7.1f} ms  ({rounds_text(durable)})")
        print(f"  ratio k2n-convert / cp -r: {k / c:.2f}; k2n-convert / (cp -r && sync): {k / d:.2f}")

    def power_cut(self, count: int):
        """The power-cut check on the folder of `count` files (root and loop
        devices only)."""
        script = Path(__file__).resolve().parent.parent / "scripts" / "power_cut_check.sh"
        source = self.work / f"drive{count}" / "TAVORN"
        if not source.exists():
            self.generate("folder", source, count)
        done = subprocess.run([script, self.convert, source], capture_output=True, text=True)
        if done.returncode == 77:
            print(f"  skipped: {done.stdout.strip() or done.stderr.strip()}")
        elif done.returncode != 0:
            sys.exit(f"the power-cut check failed:\n{done.stdout}{done.stderr}")
        else:
            print(done.stdout.rstrip())

    def window_overhead(self, count: int):
        drive = self.work / f"drive{count}"
        source = drive / "TAVORN"
        window, convert, paints = [], [], None
        for _ in range(self.rounds):
            fields = self.window_run(drive, count)
            window.append(float(fields["seconds"]))
            paints = fields
            convert.append(self.convert_folder(source, count)[0])
        w, k = statistics.median(window), statistics.median(convert)
        print(f"{count} files, {self.rounds} rounds")
        print(f"  window (Convert clicked until the run returns) median {w * 1000:7.1f} ms  ({rounds_text(window)})")
        print(f"  k2n-convert (whole process)                    median {k * 1000:7.1f} ms  ({rounds_text(convert)})")
        print(f"  ratio of medians window / k2n-convert: {w / k:.2f}")
        print(
            f"  paints during a run of {paints['entries']} entries: progress bar {paints['bar_paints']}, "
            f"window {paints['window_paints']}"
        )

    def big_song(self, mebibytes: int, rounds: int):
        need = mebibytes * MIB * 3  # the song, its conversion, room to spare
        free = shutil.disk_usage(self.work).free
        if free < need:
            print(f"{mebibytes} MiB song: skipped, {free / MIB:.0f} MiB free of {need / MIB:.0f} MiB needed")
            return None
        song = self.work / "BIG.TMR"
        try:
            self.generate("song", song, mebibytes)
            seconds, peaks = [], []
            for _ in range(rounds):
                s, peak = self.convert_folder(song, 1)
                seconds.append(s)
                peaks.append(peak)
            shutil.rmtree(self.work / "out")
        finally:
            song.unlink(missing_ok=True)
        m = statistics.median(seconds)
        print(
            f"  {mebibytes:5d} MiB stream: median {m:6.2f} s ({rounds_text(seconds)}), "
            f"{mebibytes / m:5.0f} MiB/s, peak resident {max(peaks) / 1024:.1f} MiB"
        )
        return m

    def small_files(self, count: int, every: int):
        source = self.work / "small"
        try:
            start = time.perf_counter()
            self.generate("small", source, count, every)
            made = time.perf_counter() - start
            expected = (count + every - 1) // every
            seconds, peak = self.convert_folder(source, expected)
            shutil.rmtree(self.work / "out")
        finally:
            shutil.rmtree(source, ignore_errors=True)
        print(
            f"  {count} small files ({expected} presets and songs): {seconds:.2f} s, "
            f"peak resident {peak / 1024:.1f} MiB (generated in {made:.1f} s)"
        )


def rounds_text(values):
    return " ".join(f"{v * 1000:.0f}" for v in values)


def heading(text):
    print(f"\n== {text}", flush=True)


def load():
    return " ".join(f"{x:.2f}" for x in os.getloadavg())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, default=Path("build/bench"))
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--work", type=Path, default=None, help="where the generated files go (a temporary folder)")
    parser.add_argument("--no-window", action="store_true", help="leave out the window's run")
    args = parser.parse_args()

    started = time.perf_counter()
    print(f"load average at start: {load()} ({os.cpu_count()} cores)")
    with tempfile.TemporaryDirectory(prefix="k2n-bench-", dir=args.work) as work:
        bench = Bench(args.build.resolve(), Path(work), args.rounds)
        bench.engine_in_memory()

        heading("A folder end to end: k2n-convert SRC DEST against cp -r SRC/. DEST2")
        small = bench.folder(1000)
        large = bench.folder(2000)
        print(f"twice the files: {large / small:.2f} times the time")

        heading("The sync's cost: k2n-convert against cp -r, and cp -r followed by sync")
        bench.sync_cost(2000)

        heading("Into a folder that holds the files already: k2n-convert against cp -r, and cp -r followed by sync")
        bench.replace_cost(2000)

        heading("Power cut: copies of a loop-mounted ext4 image taken during a run")
        bench.power_cut(2000)

        if not args.no_window and bench.window.exists():
            heading("The window against k2n-convert, same folder")
            bench.window_overhead(2000)

        heading("Memory: one song with a long event stream (3 rounds each)")
        short = bench.big_song(256, 3)
        long = bench.big_song(1024, 3)
        if short and long:
            print(f"  four times the stream: {long / short:.2f} times the time")

        heading("Memory: a folder of many small files")
        bench.small_files(100_000, 50)

    print(f"\nload average at end: {load()}; {time.perf_counter() - started:.0f} s in all")


if __name__ == "__main__":
    main()
