"""Reading every frame of a file from Python, side by side in one process:

  ours     kolvatwmv WMVFile.ReadVideoFast into one array (bottom-up BGRX)
  opencv   cv2.VideoCapture.read() (BGR, a new array per frame)
  pyav     PyAV decode + frame.to_ndarray("bgra")
  decode   PyAV decode alone, no conversion: the decoder's own limit
  decode+write  PyAV decode alone plus one memset of a reused BGRX array of the
           picture's size per frame: the least any reader does beyond the
           decoder to hand over a picture (a reference, not a peer)

and, with --seeks N, N random exact seeks (SeekToFrame + ReadVideoFast against
CAP_PROP_POS_FRAMES + read()), the same targets on both sides.

Everything runs on one processor (the process is pinned to one) with decoders
asked for one thread. The readers take turns, so that a shift in the
machine's load hits all of them alike: in each round they read the file once
each, in turn, until every one has read for --min-seconds. Each
figure is the median over rounds of frames per second of the reading loop
(opening and closing are left out).

usage: python3 bench/python_peers.py [--rounds R] [--seeks N] [--min-seconds S] FILE...
Prints a table and, for bench/run-all, lines RESULT|operation|ours|peer|unit|ratio|goal.
"""

import argparse
import os
import random
import statistics
import sys
import time

# OpenCV hands this to FFmpeg when it opens a capture; it must be set before cv2 loads.
os.environ.setdefault("OPENCV_FFMPEG_CAPTURE_OPTIONS", "threads;1")

import av  # noqa: E402
import cv2  # noqa: E402
import numpy as np  # noqa: E402

import kolvatwmv  # noqa: E402


def read_ours(path):
    with kolvatwmv.WMVFile() as f:
        f.OpenFile(path)
        frame = np.empty(f.videoArrayShape, np.uint8)
        n = 0
        t0 = time.perf_counter()
        while f.ReadVideoFast(frame):
            n += 1
        return n, time.perf_counter() - t0


def read_opencv(path):
    cap = cv2.VideoCapture(path, cv2.CAP_FFMPEG)
    if not cap.isOpened():
        raise RuntimeError("OpenCV cannot open " + path)
    n = 0
    t0 = time.perf_counter()
    while True:
        ok, _ = cap.read()
        if not ok:
            break
        n += 1
    t = time.perf_counter() - t0
    cap.release()
    return n, t


def pyav_frames(path, convert, write=False):
    with av.open(path) as container:
        stream = container.streams.video[0]
        stream.thread_type = "NONE"
        stream.thread_count = 1
        out = None
        n = 0
        t0 = time.perf_counter()
        for frame in container.decode(stream):
            if convert:
                frame.to_ndarray(format="bgra")
            elif write:
                if out is None:
                    out = np.empty((frame.height, frame.width, 4), np.uint8)
                out.fill(0)
            n += 1
        return n, time.perf_counter() - t0


READERS = {
    "ours": read_ours,
    "opencv": read_opencv,
    "pyav": lambda p: pyav_frames(p, True),
    "decode": lambda p: pyav_frames(p, False),
    "decode+write": lambda p: pyav_frames(p, False, True),
}


def seek_ours(path, targets):
    with kolvatwmv.WMVFile() as f:
        f.OpenFile(path)
        frame = np.empty(f.videoArrayShape, np.uint8)
        t0 = time.perf_counter()
        for t in targets:
            f.SeekToFrame(t)
            if not f.ReadVideoFast(frame):
                raise RuntimeError("no frame at %d of %s" % (t, path))
        return len(targets), time.perf_counter() - t0


def seek_opencv(path, targets):
    cap = cv2.VideoCapture(path, cv2.CAP_FFMPEG)
    t0 = time.perf_counter()
    for t in targets:
        cap.set(cv2.CAP_PROP_POS_FRAMES, t)
        ok, _ = cap.read()
        if not ok:
            raise RuntimeError("OpenCV has no frame at %d of %s" % (t, path))
    t = time.perf_counter() - t0
    cap.release()
    return len(targets), t


def timed_rates(path, min_seconds):
    """Frames per second of each reader's loop in one round. The readers take
    turns reading the file once each, until every one has read for min_seconds,
    so that a change in the machine's load falls on all of them alike."""
    frames = {k: 0 for k in READERS}
    seconds = {k: 0.0 for k in READERS}
    counts = {}
    while min(seconds.values()) < min_seconds:
        for key, reader in READERS.items():
            try:
                n, t = reader(path)
            except Exception as e:
                raise RuntimeError("%s: %s" % (key, e)) from e
            if n == 0:
                raise RuntimeError("%s: no frames" % key)
            frames[key] += n
            seconds[key] += t
            counts[key] = n
    return {k: frames[k] / seconds[k] for k in READERS}, counts


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--seeks", type=int, default=0)
    ap.add_argument("--min-seconds", type=float, default=0.3)
    ap.add_argument("files", nargs="+")
    args = ap.parse_args()
    os.sched_setaffinity(0, {sorted(os.sched_getaffinity(0))[-1]})
    cv2.setNumThreads(1)

    results = []
    for path in args.files:
        name = os.path.basename(path)
        rates = {k: [] for k in READERS}
        counts = {}
        try:
            for _ in range(args.rounds):
                round_rates, counts = timed_rates(path, args.min_seconds)
                for key, rate in round_rates.items():
                    rates[key].append(rate)
        except RuntimeError as e:  # a file one of the readers refuses (protected content) is not compared
            print("%-34s skipped: %s" % (name, e), flush=True)
            continue
        med = {k: statistics.median(v) for k, v in rates.items()}
        results.append((name, med, counts))
        print("%-34s frames ours %d opencv %d pyav %d | fps ours %.0f opencv %.0f pyav-bgra %.0f decode %.0f"
              " decode+write %.0f | ours/opencv %.2f ours/decode %.2f ours/decode+write %.2f"
              % (name, counts["ours"], counts["opencv"], counts["pyav"], med["ours"], med["opencv"], med["pyav"],
                 med["decode"], med["decode+write"], med["ours"] / med["opencv"], med["ours"] / med["decode"],
                 med["ours"] / med["decode+write"]), flush=True)
        label = name.rsplit(".", 1)[0]
        print("RESULT|Python ReadVideoFast %s vs OpenCV read()|%.1f|%.1f|frames/s|%.3f|>=1.1"
              % (label, med["ours"], med["opencv"], med["ours"] / med["opencv"]))
        print("RESULT|Python ReadVideoFast %s vs PyAV decode alone|%.1f|%.1f|frames/s|%.3f|>=0.85"
              % (label, med["ours"], med["decode"], med["ours"] / med["decode"]))
        print("RESULT|Python ReadVideoFast %s vs PyAV to_ndarray(bgra)|%.1f|%.1f|frames/s|%.3f|-"
              % (label, med["ours"], med["pyav"], med["ours"] / med["pyav"]))
        print("RESULT|Python ReadVideoFast %s vs PyAV decode + one write of the picture|%.1f|%.1f|frames/s|%.3f|-"
              % (label, med["ours"], med["decode+write"], med["ours"] / med["decode+write"]))

        if args.seeks:
            total = min(counts.values())
            rng = random.Random(20261224)
            targets = [rng.randrange(total) for _ in range(args.seeks)]
            ours, theirs = [], []
            for _ in range(args.rounds):
                n, t = seek_ours(path, targets)
                ours.append(n / t)
                n, t = seek_opencv(path, targets)
                theirs.append(n / t)
            o, c = statistics.median(ours), statistics.median(theirs)
            print("%-34s %d seeks: ours %.1f/s opencv %.1f/s ratio %.2f" % (name, len(targets), o, c, o / c))
            print("RESULT|Python SeekToFrame+ReadVideoFast %s vs OpenCV POS_FRAMES+read()|%.1f|%.1f|seeks/s|%.3f|>=1.0"
                  % (label, o, c, o / c), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
