"""The Python side of bench/compare-dask (worker processes import this file)."""
import glob
import statistics
import sys
import time

import numpy as np
import distributed
import kolvatwmv
from kolvatwmv import dask as kd

def checksums(block):
    """One checksum a frame: the wrapping sum of its 64-bit words (any change
    of a byte changes it), cheap beside decoding."""
    return block.reshape(len(block), -1).view(np.uint64).sum(axis=1, dtype=np.uint64)

def block_checksums(block):
    return checksums(block)[:, np.newaxis, np.newaxis, np.newaxis]

def answer(paths):
    arrays = kd.read_video(paths, chunk_frames=50)
    # The axes are kept through map_blocks and dropped after: dropping them in
    # map_blocks (drop_axis) has dask concatenate each chunk along them first,
    # a copy of the whole chunk into fresh memory for a block of one.
    return [a.map_blocks(block_checksums, chunks=(a.chunks[0], (1,), (1,), (1,)), dtype=np.uint64)[:, 0, 0, 0]
            for a in arrays]

def sequential(paths):
    out = []
    for p in paths:
        f = kolvatwmv.WMVFile()
        f.OpenFile(p)
        frame = np.empty((f.videoHeight, f.videoWidth, 4), np.uint8)
        sums = []
        while f.ReadVideoFast(frame):
            sums.append(checksums(frame[np.newaxis])[0])
        f.CloseFile()
        out.append(np.array(sums, dtype=np.uint64))
    return out

def main():
    work, rounds = sys.argv[1], int(sys.argv[2])
    paths = sorted(glob.glob(f"{work}/movie-*.wmv"))
    clusters = {}
    for workers in (1, 8):
        cluster = distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                           dashboard_address=":0", silence_logs=40)
        clusters[workers] = (cluster, distributed.Client(cluster, set_as_default=False))
    expected = sequential(paths)
    frames = sum(len(c) for c in expected)
    times = {1: [], 8: []}
    for _ in range(rounds):
        for workers in (8, 1):
            client = clusters[workers][1]
            t0 = time.perf_counter()
            # The header probes read_video runs go to dask's active scheduler: with a
            # client that is not the default, that is this process's threads (the
            # same for both clusters); the chunks run on the cluster.
            with client.as_current():
                got = client.compute(answer(paths), sync=True)
            times[workers].append(time.perf_counter() - t0)
            same = len(got) == len(expected) and all(np.array_equal(g, e) for g, e in zip(got, expected))
            if not same:
                sys.exit(f"compare-dask: {workers} workers gave another answer than a sequential read")
    for cluster, client in clusters.values():
        client.close()
        cluster.close()
    many, one = statistics.median(times[8]), statistics.median(times[1])
    print(f"{len(paths)} files, {frames} frames; 8 workers {many:.3f} s, 1 worker {one:.3f} s (medians of {rounds})")
    print(f"RESULT|dask read_video 8 files 640x480, 8 workers vs 1|{frames / many:.1f}|{frames / one:.1f}|frames/s|{one / many:.3f}|>=5.0")

if __name__ == "__main__":
    main()
