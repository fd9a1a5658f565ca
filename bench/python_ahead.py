"""Reading with video decoded ahead on several threads, from Python, side by
side in one process:

  ours N    kolvatwmv ReadVideoFast into one array, decodingThreads = N
  ours 1    the same on the caller's thread alone (no threaded read may be
            slower than it: a file with too few key-frame groups reads alone)
  decode    PyAV decoding alone on one thread, no conversion
  opencv    cv2.VideoCapture.read() on one thread

and frames_at of --batch random frame numbers against OpenCV's
CAP_PROP_POS_FRAMES + read() for each, the same numbers on both sides.

The process may use every processor; the peers are asked for one decoding
thread. The readers take turns within each round, so that a shift in the
machine's load hits all of them; each figure is the median over rounds of
frames per second of the reading loop (opening and closing left out, the
workers' start included). The machine's load average is printed with each
file, as the figures depend on how many processors are free.

usage: python3 bench/python_ahead.py [--rounds R] [--threads 4,8] [--batch N] FILE...
Prints lines RESULT|operation|ours|peer|unit|ratio|goal for bench/run-all.
"""

import argparse
import os
import random
import statistics
import sys
import time

os.environ.setdefault("OPENCV_FFMPEG_CAPTURE_OPTIONS", "threads;1")

import av  # noqa: E402
import cv2  # noqa: E402
import numpy as np  # noqa: E402

import kolvatwmv  # noqa: E402


def read_ours(path, threads):
    with kolvatwmv.WMVFile() as f:
        f.decodingThreads = threads
        f.OpenFile(path)
        frame = np.empty(f.videoArrayShape, np.uint8)
        n = 0
        t0 = time.perf_counter()
        while f.ReadVideoFast(frame):
            n += 1
        return n, time.perf_counter() - t0


def read_decode(path):
    with av.open(path) as container:
        stream = container.streams.video[0]
        stream.thread_type = "NONE"
        stream.thread_count = 1
        n = 0
        t0 = time.perf_counter()
        for _ in container.decode(stream):
            n += 1
        return n, time.perf_counter() - t0


def read_opencv(path):
    cap = cv2.VideoCapture(path, cv2.CAP_FFMPEG)
    n = 0
    t0 = time.perf_counter()
    while cap.read()[0]:
        n += 1
    t = time.perf_counter() - t0
    cap.release()
    return n, t


def batch_ours(path, indices, threads):
    with kolvatwmv.WMVFile() as f:
        f.OpenFile(path)
        t0 = time.perf_counter()
        f.frames_at(indices, threads=threads)
        return len(indices), time.perf_counter() - t0


def batch_opencv(path, indices):
    cap = cv2.VideoCapture(path, cv2.CAP_FFMPEG)
    t0 = time.perf_counter()
    for i in indices:
        cap.set(cv2.CAP_PROP_POS_FRAMES, i)
        if not cap.read()[0]:
            raise RuntimeError("OpenCV has no frame %d of %s" % (i, path))
    t = time.perf_counter() - t0
    cap.release()
    return len(indices), t


def medians(readers, rounds):
    rates = {k: [] for k in readers}
    for _ in range(rounds):
        for key, reader in readers.items():
            n, t = reader()
            if n == 0:
                raise RuntimeError("%s: no frames" % key)
            rates[key].append(n / t)
    return {k: statistics.median(v) for k, v in rates.items()}


def load():
    return "%.1f %.1f %.1f" % os.getloadavg()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--threads", default="4,8")
    ap.add_argument("--batch", type=int, default=64)
    ap.add_argument("--batch-file", help="the file frames_at is timed on (default: the first)")
    ap.add_argument("--opencv-goal", action="append", default=[], help="files whose row against OpenCV has a goal")
    ap.add_argument("files", nargs="+")
    args = ap.parse_args()
    cv2.setNumThreads(1)
    counts = [int(t) for t in args.threads.split(",")]
    goals = {4: ">=2.5", 8: ">=4"}
    for path in args.files:
        name = os.path.basename(path)
        label = name.rsplit(".", 1)[0]
        readers = {"decode": lambda p=path: read_decode(p), "opencv": lambda p=path: read_opencv(p)}
        for n in sorted(set(counts) | {1}):
            readers["ours%d" % n] = lambda p=path, n=n: read_ours(p, n)
        at_start = load()
        med = medians(readers, args.rounds)
        print("%-36s fps: %s | decode %.0f opencv %.0f | load %s -> %s"
              % (name, " ".join("ours%d %.0f" % (n, med["ours%d" % n]) for n in [1] + counts), med["decode"],
                 med["opencv"], at_start, load()), flush=True)
        for n in counts:
            o = med["ours%d" % n]
            print("RESULT|Python ReadVideoFast %s on %d threads vs PyAV decode alone (load %s)|%.1f|%.1f|frames/s|%.3f|%s"
                  % (label, n, at_start, o, med["decode"], o / med["decode"], goals.get(n, "-")))
            # Noise allowed: a few per cent between rounds on a shared machine.
            print("RESULT|Python ReadVideoFast %s on %d threads vs one thread (load %s)|%.1f|%.1f|frames/s|%.3f|>=0.95"
                  % (label, n, at_start, o, med["ours1"], o / med["ours1"]))
        best = max(counts)
        o = med["ours%d" % best]
        goal = ">=1.5" if os.path.basename(path) in args.opencv_goal else "-"
        print("RESULT|Python ReadVideoFast %s on %d threads vs OpenCV read() (load %s)|%.1f|%.1f|frames/s|%.3f|%s"
              % (label, best, at_start, o, med["opencv"], o / med["opencv"], goal), flush=True)

    path = args.batch_file or args.files[0]
    with kolvatwmv.WMVFile() as f:
        f.OpenFile(path)
        total = f.videoFramesCount
    rng = random.Random(20270104)
    indices = [rng.randrange(total) for _ in range(args.batch)]
    best = max(counts)
    at_start = load()
    med = medians({"ours": lambda: batch_ours(path, indices, best), "opencv": lambda: batch_opencv(path, indices)},
                  args.rounds)
    label = os.path.basename(path).rsplit(".", 1)[0]
    print("%-36s frames_at of %d: ours %.1f frames/s, opencv seeks %.1f | load %s -> %s"
          % (os.path.basename(path), len(indices), med["ours"], med["opencv"], at_start, load()))
    print("RESULT|Python frames_at %d random frames of %s on %d threads vs OpenCV POS_FRAMES+read() (load %s)"
          "|%.1f|%.1f|frames/s|%.3f|>=3" % (len(indices), label, best, at_start, med["ours"], med["opencv"],
                                           med["ours"] / med["opencv"]), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
