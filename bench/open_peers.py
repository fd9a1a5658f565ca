"""Opening a file and taking its first picture, side by side in one process:
kolvatwmv's OpenFile + ReadVideoFast against OpenCV's VideoCapture open +
first read() (one decoding thread each). Best of `--rounds` opens, the two
alternating so that load shifts hit both.

Prints, for bench/run-all, lines RESULT|operation|ours|peer|unit|ratio|goal.
"""
import argparse
import os
import time

os.environ.setdefault("OPENCV_FFMPEG_CAPTURE_OPTIONS", "threads;1")

import cv2  # noqa: E402
import numpy as np  # noqa: E402

import kolvatwmv  # noqa: E402


def open_ours(path):
    t0 = time.perf_counter()
    f = kolvatwmv.WMVFile()
    f.OpenFile(path)
    frame = np.empty(f.videoArrayShape, np.uint8)
    if not f.ReadVideoFast(frame):
        raise RuntimeError("no first frame in " + path)
    t = time.perf_counter() - t0
    f.CloseFile()
    return t


def open_opencv(path):
    t0 = time.perf_counter()
    cap = cv2.VideoCapture(path, cv2.CAP_FFMPEG)
    ok, _ = cap.read()
    t = time.perf_counter() - t0
    cap.release()
    if not ok:
        raise RuntimeError("OpenCV cannot read " + path)
    return t


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=30)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    for path in args.files:
        ours, peer = [], []
        for _ in range(args.rounds):
            ours.append(open_ours(path))
            peer.append(open_opencv(path))
        o, p = min(ours) * 1000, min(peer) * 1000
        name = os.path.basename(path)
        print("%-34s open + first frame: ours %.2f ms opencv %.2f ms ratio %.2f" % (name, o, p, o / p))
        print("RESULT|OpenFile + first frame %s vs OpenCV open + read()|%.2f|%.2f|ms|%.3f|<=1.25" % (name, o, p, o / p))


if __name__ == "__main__":
    main()
