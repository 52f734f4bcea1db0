#!/usr/bin/python3
# The mutagen side of bench_write_corpus: for every file named in the list file,
# replace TIT2 and add a COMM frame, keeping the tag's version, then print the
# seconds the loop took (start-up excluded).
import sys
import time
from mutagen.id3 import ID3, TIT2, COMM


def main(list_file):
    paths = [line.rstrip("\n") for line in open(list_file, encoding="utf-8") if line.strip()]
    start = time.perf_counter()
    for path in paths:
        tags = ID3(path)
        version = tags.version[1]
        tags.setall("TIT2", [TIT2(encoding=3, text=["A new title"])])
        tags.add(COMM(encoding=3, lang="eng", desc="bench", text=["Written by the benchmark"]))
        tags.save(path, v2_version=3 if version == 3 else 4)
    print("%.6f" % (time.perf_counter() - start))


main(sys.argv[1])
