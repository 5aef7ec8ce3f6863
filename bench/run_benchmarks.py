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
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

MIB = 1024 * 1024
GB = 1e9  # in-memory speeds are given in decimal gigabytes per second
TABLE_FILES = 2000  # the folder of the side-by-side table and the window's run
QUICK_ROUNDS = 3

# The whole-file benchmarks of k2n_bench_engine, by what they convert; the
# others (the legacy stream alone, each way of finding markers) are left to
# the full listing.
ENGINE_KINDS = {
    "ConvertInMemory/PresetVersion3": "preset, version 3",
    "ConvertInMemory/PresetLegacy": "preset, version 2",
    "ConvertInMemory/SongVersion3With1MiBStream": "song, version 3",
    "ConvertInMemory/SongLegacyWith1MiBStream": "song, version 2, event kinds in random order",
    "ConvertLegacySongInRuns": "song, version 2, event kinds in runs",
}

# The columns of the side-by-side table: what is timed, by key and heading.
# "unsynced" is the engine without write-out or syncs (k2n_bench_unsynced),
# against cp -r, which does none either.
COLUMNS = (
    ("k2n", "k2n-convert"),
    ("unsynced", "k2n, no sync"),
    ("cp", "cp -r"),
    ("durable", "cp -r && sync"),
)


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
        self.unsynced = build / "bench" / "k2n_bench_unsynced"
        self.summary = {}  # the figures repeated at the end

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

    def engine_in_memory(self, min_time: float):
        heading("Engine in memory (k2n_bench_engine)")
        report = self.work / "engine.json"
        subprocess.run(
            [
                self.engine,
                f"--benchmark_min_time={min_time}",
                f"--benchmark_out={report}",
                "--benchmark_out_format=json",
            ],
            check=True,
        )
        speeds = {}
        for run in json.loads(report.read_text())["benchmarks"]:
            if run["name"] in ENGINE_KINDS and not run.get("error_occurred"):
                speeds[ENGINE_KINDS[run["name"]]] = run["bytes_per_second"] / GB
        lines = [f"{kind:46s} {speed:5.2f} GB/s" for kind, speed in speeds.items()]
        if speeds:
            lines.append(f"{'slowest':46s} {min(speeds.values()):5.2f} GB/s")
        print("whole files, in GB/s of source (1 GB = 10^9 bytes):")
        print_lines(lines)
        self.summary["engine"] = lines

    def folder(self, count: int):
        """k2n-convert against cp -r on a folder of `count` presets and songs."""
        source = self.source_folder("folder", count)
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

    def source_folder(self, mode: str, count: int) -> Path:
        """The generated folder of `count` files of make_bench_files' `mode`
        (folder or collide), made on first use."""
        source = self.work / f"{'drive' if mode == 'folder' else mode}{count}" / "TAVORN"
        if not source.exists():
            self.generate(mode, source, count)
        return source

    def timed_into(self, column: str, source: Path, dest: Path, expected: int):
        """One timed run of a column of the table from `source` into `dest`;
        answers its wall seconds."""
        if column in ("k2n", "unsynced"):
            program = self.convert if column == "k2n" else self.unsynced
            seconds = self.timed([program, source, dest])[0]
            written = len(os.listdir(dest))
            if written != expected:
                sys.exit(f"{program.name} wrote {written} files of {expected} into {dest}")
            return seconds
        command = 'cp -r "$0/." "$1"' if column == "cp" else 'cp -r "$0/." "$1" && sync -f "$1"'
        return self.timed(["sh", "-c", command, source, dest])[0]

    def prefilled(self, column: str, source: Path) -> Path:
        """A fresh folder already holding what `column` writes from `source`
        (k2n-convert's own output, or a copy), its data on the medium."""
        dest = self.fresh(column)
        if column in ("k2n", "unsynced"):
            subprocess.run([self.convert, source, dest], check=True, stdout=subprocess.DEVNULL)
        else:
            subprocess.run(["cp", "-r", f"{source}/.", dest], check=True)
        os.sync()
        return dest

    def side_by_side(self, count: int):
        """k2n-convert against cp -r and against cp -r followed by sync -f on
        the destination (k2n-convert ends only once its files are on the
        medium), into an empty folder, into one that holds the files already,
        and from a folder whose files collide in pairs. All of it in one set
        of rounds, every command in every round, in an order that turns from
        round to round, so that a change of the machine's load falls on every
        figure alike."""
        plain = self.source_folder("folder", count)
        colliding = self.source_folder("collide", count)
        pairs = count // 2 // 2  # the first half of the files, in pairs, as k2n_bench_files makes them
        size = sum(f.stat().st_size for f in plain.iterdir())
        rows = (
            ("into an empty folder", "empty", plain, count),
            ("into a folder that holds the files already", "existing", plain, count),
            (f"collisions ({pairs} pairs), into an empty folder", "collide", colliding, count - pairs),
        )
        times = {(key, column): [] for _, key, _, _ in rows for column, _ in COLUMNS}
        loads = {key: [] for _, key, _, _ in rows}
        for round_ in range(self.rounds):
            for label, key, source, expected in turned(rows, round_):
                for column, _ in turned(COLUMNS, round_):
                    dest = self.prefilled(column, source) if key == "existing" else self.fresh(column)
                    times[key, column].append(self.timed_into(column, source, dest, expected))
                    loads[key].append(os.getloadavg()[0])
        medians = {cell: statistics.median(values) for cell, values in times.items()}

        width = max(len(label) for label, _, _, _ in rows)
        lines = [f"{count} files, {size / MIB:.0f} MiB; medians of {self.rounds} interleaved rounds"]
        lines.append(
            f"{'':{width}s}  {'k2n-convert':>11s}  {'k2n, no sync':>12s}  {'cp -r':>8s}  {'cp -r && sync':>13s}  "
            f"{'k2n/(cp+sync)':>13s}  {'no sync/cp':>10s}  load average"
        )
        for label, key, _, _ in rows:
            k, u, c, d = (medians[key, column] for column, _ in COLUMNS)
            lines.append(
                f"{label:{width}s}  {k * 1000:8.0f} ms  {u * 1000:9.0f} ms  {c * 1000:5.0f} ms  {d * 1000:10.0f} ms  "
                f"{k / d:13.2f}  {u / c:10.2f}  {min(loads[key]):.2f}-{max(loads[key]):.2f}"
            )
        lines.append(
            f"(collisions: k2n-convert writes {count - pairs} names, the later file of a pair "
            f"replacing the earlier; cp -r writes all {count})"
        )
        print_lines(lines)
        print("every round, in ms:")
        for _, key, _, _ in rows:
            for column, heading_ in COLUMNS:
                print(f"  {key:8s} {heading_:13s} {rounds_text(times[key, column])}")
        self.summary["table"] = lines

    def read_back(self, count: int):
        """k2n-convert --verify (which reads every file written back from the
        medium, unbuffered where the file system allows it) against
        k2n-convert and against cp -r, sync -f and a comparison of every file
        copied (diff -rq), into an empty folder, in interleaved rounds. diff
        reads the copies through the system's cache, where they still are."""
        source = self.source_folder("folder", count)
        size = sum(f.stat().st_size for f in source.iterdir())
        commands = (
            ("k2n-convert", [self.convert]),
            ("k2n-convert --verify", [self.convert, "--verify"]),
            # GNU cmp compares two files only: diff -rq compares the folders
            # in one process, byte for byte.
            ("cp -r + sync + diff -rq", ["sh", "-c", 'cp -r "$0/." "$1" && sync -f "$1" && diff -rq "$0" "$1"']),
        )
        times = {label: [] for label, _ in commands}
        for round_ in range(self.rounds):
            for label, command in turned(commands, round_):
                dest = self.fresh("readback")
                times[label].append(self.timed([*command, source, dest])[0])
                if len(os.listdir(dest)) != count:
                    sys.exit(f"{label} wrote {len(os.listdir(dest))} files of {count}")
        medians = {label: statistics.median(values) for label, values in times.items()}
        plain, verified, copied = (medians[label] for label, _ in commands)
        lines = [f"read back, {count} files, {size / MIB:.0f} MiB; medians of {self.rounds} interleaved rounds"]
        for label, _ in commands:
            lines.append(f"{label:22s} {medians[label] * 1000:8.0f} ms  ({rounds_text(times[label])})")
        lines.append(
            f"--verify / plain: {verified / plain:.2f}; --verify / (cp -r + sync + diff -rq): {verified / copied:.2f}; "
            f"reading back took {(verified - plain) / size * MIB * 1000:.2f} ms per MiB"
        )
        print_lines(lines)
        self.summary["read_back"] = lines

    def power_cut(self, count: int):
        """The power-cut check on the folder of `count` files (root and loop
        devices only)."""
        script = Path(__file__).resolve().parent.parent / "scripts" / "power_cut_check.sh"
        source = self.source_folder("folder", count)
        done = subprocess.run([script, self.convert, source], capture_output=True, text=True)
        if done.returncode == 77:
            print(f"  skipped: {done.stdout.strip() or done.stderr.strip()}")
        elif done.returncode != 0:
            sys.exit(f"the power-cut check failed:\n{done.stdout}{done.stderr}")
        else:
            print(done.stdout.rstrip())

    def window_overhead(self, count: int):
        source = self.source_folder("folder", count)
        drive = source.parent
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
        self.summary["window"] = f"window / k2n-convert: {w / k:.2f} (medians of {self.rounds} rounds, {count} files)"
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
        peak = f"peak resident {max(peaks) / 1024:.1f} MiB"
        print(
            f"  {mebibytes:5d} MiB stream: {peak}; median {m:6.2f} s ({rounds_text(seconds)}), "
            f"{mebibytes / m:5.0f} MiB/s"
        )
        self.summary[f"song{mebibytes}"] = f"one song, {mebibytes} MiB stream: {peak}"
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
            f"  {count:,} small files ({expected:,} presets and songs): peak resident {peak / 1024:.1f} MiB; "
            f"{seconds:.2f} s (generated in {made:.1f} s)"
        )
        self.summary["small"] = f"{count:,} small files: peak resident {peak / 1024:.1f} MiB"


def turned(items, steps: int):
    """`items` turned left by `steps`: round by round, each goes first in turn."""
    steps %= len(items)
    return items[steps:] + items[:steps]


def print_lines(lines):
    for line in lines:
        print(f"  {line}")


def rounds_text(values):
    return " ".join(f"{v * 1000:.0f}" for v in values)


def heading(text):
    print(f"\n== {text}", flush=True)


def load():
    return " ".join(f"{x:.2f}" for x in os.getloadavg())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, default=Path("build/bench"))
    parser.add_argument(
        "--rounds", type=int, default=None, help=f"rounds of each comparison (7, or {QUICK_ROUNDS} with --quick)"
    )
    parser.add_argument("--work", type=Path, default=None, help="where the generated files go (a temporary folder)")
    parser.add_argument("--no-window", action="store_true", help="leave out the window's run")
    parser.add_argument(
        "--quick",
        action="store_true",
        help=f"a fast check: {QUICK_ROUNDS} rounds, shorter in-memory runs, no power cut and no 100,000 files",
    )
    args = parser.parse_args()
    rounds = args.rounds or (QUICK_ROUNDS if args.quick else 7)

    started = time.perf_counter()
    start_load = load()
    print(f"load average at start: {start_load} ({os.cpu_count()} cores)")
    with tempfile.TemporaryDirectory(prefix="k2n-bench-", dir=args.work) as work:
        bench = Bench(args.build.resolve(), Path(work), rounds)
        bench.engine_in_memory(0.1 if args.quick else 0.5)

        heading("A folder end to end: k2n-convert SRC DEST against cp -r SRC/. DEST2")
        small = bench.folder(TABLE_FILES // 2)
        large = bench.folder(TABLE_FILES)
        print(f"twice the files: {large / small:.2f} times the time")

        heading("Side by side: k2n-convert against cp -r and cp -r followed by sync -f of the destination")
        bench.side_by_side(TABLE_FILES)

        heading("Read back: k2n-convert --verify against k2n-convert and cp -r + sync + diff -rq")
        bench.read_back(TABLE_FILES)

        if not args.quick:
            heading("Power cut: copies of a loop-mounted ext4 image taken during a run")
            bench.power_cut(TABLE_FILES)

        if not args.no_window and bench.window.exists():
            heading("The window against k2n-convert, same folder")
            bench.window_overhead(TABLE_FILES)
        else:
            bench.summary["window"] = "window / k2n-convert: left out (--no-window, or the window is not built)"

        heading("Memory: one song with a long event stream (3 rounds each)")
        short = bench.big_song(256, 3)
        long = bench.big_song(1024, 3)
        if short and long:
            print(f"  four times the stream: {long / short:.2f} times the time")

        if not args.quick:
            heading("Memory: a folder of many small files")
            bench.small_files(100_000, 50)
        else:
            bench.summary["small"] = "100,000 small files: left out (--quick)"

        end_load = load()
        print(f"\nload average at end: {end_load}; {time.perf_counter() - started:.0f} s in all")
        summary(bench.summary, start_load, end_load)


def summary(figures, start_load: str, end_load: str):
    heading("Summary")
    print_lines(figures.get("table", []))
    print_lines(figures.get("read_back", []))
    print("  in memory, whole files:")
    print_lines(f"  {line}" for line in figures.get("engine", []))
    print(f"  {figures['window']}")
    print(f"  {figures.get('song1024', 'one song, 1024 MiB stream: left out (too little free disk)')}")
    print(f"  {figures['small']}")
    print(f"  load average at start {start_load}; at end {end_load}")


if __name__ == "__main__":
    main()
