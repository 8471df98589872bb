#!/usr/bin/env python3
"""Damaged media files for bench/fuzz_media.sh, made from a folder of good ones.

Every file depends only on --seed and its own number, so a run can be repeated exactly and a single
case made again with --only. Besides the files it writes manifest.tsv, one line per file:

    name  source  kind  fraction  detail

`kind` is the mutation (several joined by "+" when stacked), `fraction` the share of the source
kept when the mutation was a plain truncation (empty otherwise): the harness only judges how long a
finished conversion is for those, since only a cut file has a known true length (its source's).

Usage: mutate_media.py --seeds DIR --out DIR --count N [--seed S] [--only I]
"""

import argparse
import os
import random
import struct
import sys

HUGE_32 = [0, 1, 7, 8, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF, 0x10000000]


def pick_u32(rng):
    return rng.choice(HUGE_32 + [rng.randrange(1 << 32)])


def put_u32le(data, pos, value):
    if 0 <= pos <= len(data) - 4:
        data[pos:pos + 4] = struct.pack("<I", value & 0xFFFFFFFF)


def put_u32be(data, pos, value):
    if 0 <= pos <= len(data) - 4:
        data[pos:pos + 4] = struct.pack(">I", value & 0xFFFFFFFF)


def put_u16le(data, pos, value):
    if 0 <= pos <= len(data) - 2:
        data[pos:pos + 2] = struct.pack("<H", value & 0xFFFF)


def put_u16be(data, pos, value):
    if 0 <= pos <= len(data) - 2:
        data[pos:pos + 2] = struct.pack(">H", value & 0xFFFF)


# ---------------------------------------------------------------- container walkers
# Each returns a list of (offset, width, label) places worth damaging: size fields and the
# fields a decoder sizes its buffers from. Walkers stop quietly at the first thing they cannot read.

def riff_fields(data):
    """WAV and AVI: chunk sizes, the fmt fields, AVI's main and stream headers."""
    out = []
    if len(data) < 12 or data[:4] not in (b"RIFF", b"RF64"):
        return out
    out.append((4, 4, "RIFF.size"))

    def walk(start, end, depth):
        pos = start
        while pos + 8 <= end and depth < 6 and len(out) < 400:
            cid = bytes(data[pos:pos + 4])
            size = struct.unpack_from("<I", data, pos + 4)[0]
            label = cid.decode("latin-1", "replace")
            out.append((pos + 4, 4, label + ".size"))
            body = pos + 8
            if cid in (b"LIST", b"RIFF"):
                out.append((body, 4, label + ".type"))
                walk(body + 4, min(end, body + size), depth + 1)
            elif cid == b"fmt ":
                for off, width, name in ((0, 2, "format"), (2, 2, "channels"), (4, 4, "rate"),
                                         (8, 4, "byterate"), (12, 2, "align"), (14, 2, "bits"),
                                         (16, 2, "cbsize")):
                    out.append((body + off, width, "fmt." + name))
            elif cid == b"avih":
                for off, name in ((0, "usec"), (16, "frames"), (24, "streams"), (28, "bufsize"),
                                  (32, "width"), (36, "height")):
                    out.append((body + off, 4, "avih." + name))
            elif cid == b"strh":
                for off, name in ((20, "scale"), (24, "rate"), (28, "start"), (32, "length"),
                                  (36, "bufsize"), (44, "samplesize")):
                    out.append((body + off, 4, "strh." + name))
            elif cid == b"strf":
                for off, name in ((0, "w0"), (2, "w1"), (4, "d1"), (8, "d2"), (12, "w3"),
                                  (14, "w4")):
                    out.append((body + off, 2, "strf." + name))
            elif cid == b"idx1":
                for k in range(min(size // 16, 8)):
                    out.append((body + 16 * k + 8, 4, "idx1.offset"))
                    out.append((body + 16 * k + 12, 4, "idx1.size"))
            if size == 0 and cid not in (b"LIST", b"RIFF"):
                pos = body
            else:
                pos = body + size + (size & 1)
    walk(12, len(data), 0)
    return out


def aiff_fields(data):
    out = []
    if len(data) < 12 or data[:4] != b"FORM":
        return out
    out.append((4, 4, "FORM.size"))
    pos = 12
    while pos + 8 <= len(data) and len(out) < 100:
        cid = bytes(data[pos:pos + 4])
        size = struct.unpack_from(">I", data, pos + 4)[0]
        label = cid.decode("latin-1", "replace")
        out.append((pos + 4, 4, label + ".size"))
        body = pos + 8
        if cid == b"COMM":
            out += [(body, 2, "COMM.channels"), (body + 2, 4, "COMM.frames"),
                    (body + 6, 2, "COMM.bits"), (body + 8, 2, "COMM.rate_exp"),
                    (body + 10, 4, "COMM.rate_mantissa")]
        elif cid == b"SSND":
            out += [(body, 4, "SSND.offset"), (body + 4, 4, "SSND.block")]
        pos = body + size + (size & 1)
    return out


MP4_CONTAINERS = {b"moov", b"trak", b"mdia", b"minf", b"stbl", b"edts", b"dinf", b"udta",
                  b"mvex", b"moof", b"traf", b"ilst", b"sinf"}


def mp4_fields(data):
    out = []

    def walk(start, end, depth):
        nonlocal out
        pos = start
        while pos + 8 <= end and depth < 8 and len(out) < 400:
            size = struct.unpack_from(">I", data, pos)[0]
            kind = bytes(data[pos + 4:pos + 8])
            if not all(32 <= c < 127 for c in kind):
                return
            label = kind.decode("latin-1")
            out.append((pos, 4, label + ".size"))
            header = 8
            if size == 1 and pos + 16 <= end:
                size = struct.unpack_from(">Q", data, pos + 8)[0]
                header = 16
            elif size == 0:
                size = end - pos
            if size < header:
                return
            body = pos + header
            if kind in MP4_CONTAINERS:
                walk(body, min(end, pos + size), depth + 1)
            elif kind == b"meta":
                walk(body + 4, min(end, pos + size), depth + 1)
            elif kind in (b"mvhd", b"mdhd"):
                out += [(body + 12, 4, label + ".timescale"), (body + 16, 4, label + ".duration")]
            elif kind == b"tkhd":
                out += [(body + 20, 4, "tkhd.duration"), (body + 76, 4, "tkhd.width"),
                        (body + 80, 4, "tkhd.height")]
            elif kind == b"stsd":
                out.append((body + 4, 4, "stsd.count"))
                entry = body + 8
                if entry + 36 <= len(data):
                    fmt = bytes(data[entry + 4:entry + 8])
                    if fmt in (b"mp4a", b"alac", b"fLaC", b"Opus", b"lpcm"):
                        out += [(entry + 24, 2, "audio.channels"), (entry + 26, 2, "audio.bits"),
                                (entry + 32, 4, "audio.rate")]
                    else:
                        out += [(entry + 32, 2, "video.width"), (entry + 34, 2, "video.height")]
            elif kind in (b"stsz", b"stco", b"co64", b"stts", b"stsc", b"stss", b"ctts", b"elst"):
                out.append((body + 4, 4, label + ".count"))
                if kind == b"stsz":
                    out.append((body + 4, 4, "stsz.uniform"))
                    out.append((body + 12, 4, "stsz.first"))
                else:
                    out.append((body + 8, 4, label + ".first"))
            pos += size
    walk(0, len(data), 0)
    return out


EBML_MASTERS = {0x1A45DFA3, 0x18538067, 0x114D9B74, 0x1549A966, 0x1654AE6B, 0xAE, 0xE0, 0xE1,
                0x1F43B675, 0xA0, 0x1C53BB6B, 0xBB, 0xB7, 0x1254C367, 0x7373, 0x67C8, 0x4DBB,
                0x6D80, 0x6240, 0x5034, 0x5035}


def read_vint(data, pos, keep_marker):
    if pos >= len(data):
        return None
    first = data[pos]
    width = 1
    mask = 0x80
    while width <= 8 and not first & mask:
        width += 1
        mask >>= 1
    if width > 8 or pos + width > len(data):
        return None
    value = first if keep_marker else first & (mask - 1)
    for k in range(1, width):
        value = (value << 8) | data[pos + k]
    return value, width


def mkv_fields(data):
    """Matroska: every element's size (offset of the vint, its width) and the audio/video fields."""
    out = []

    def walk(start, end, depth):
        pos = start
        while pos < end and depth < 8 and len(out) < 400:
            eid = read_vint(data, pos, True)
            if not eid:
                return
            size = read_vint(data, pos + eid[1], False)
            if not size:
                return
            ident = eid[0]
            size_pos, size_width = pos + eid[1], size[1]
            out.append((size_pos, -size_width, "ebml.%X.size" % ident))
            body = size_pos + size_width
            length = size[0]
            unknown = length == (1 << (7 * size_width)) - 1
            if ident in (0xB5, 0x9F, 0x6264, 0xB0, 0xBA, 0x4489, 0x2AD7B1, 0x23E383):
                # sampling rate, channels, bit depth, pixel width/height, duration, timecode scale
                out.append((body, length, "ebml.%X.value" % ident))
            if ident in EBML_MASTERS:
                walk(body, end if unknown else min(end, body + length), depth + 1)
                if unknown:
                    return
            if unknown:
                return
            pos = body + length
    walk(0, len(data), 0)
    return out


def flac_fields(data):
    out = []
    if data[:4] != b"fLaC":
        return out
    pos = 4
    while pos + 4 <= len(data) and len(out) < 60:
        header = data[pos]
        length = int.from_bytes(data[pos + 1:pos + 4], "big")
        out.append((pos + 1, 3, "flac.block%d.length" % (header & 0x7F)))
        if header & 0x7F == 0:
            out += [(pos + 4, 2, "streaminfo.minblock"), (pos + 6, 2, "streaminfo.maxblock"),
                    (pos + 14, 4, "streaminfo.rate_ch_bps"), (pos + 18, 4, "streaminfo.samples")]
        pos += 4 + length
        if header & 0x80:
            break
    return out


def mp3_fields(data):
    out = []
    pos = 0
    if data[:3] == b"ID3" and len(data) >= 10:
        out.append((6, 4, "id3.size"))
        size = 0
        for b in data[6:10]:
            size = (size << 7) | (b & 0x7F)
        pos = 10 + size
    # the first frame header and its Xing/Info tag, when there is one
    for k in range(pos, min(len(data) - 4, pos + 4096)):
        if data[k] == 0xFF and data[k + 1] & 0xE0 == 0xE0:
            out.append((k + 1, 1, "mp3.header1"))
            out.append((k + 2, 1, "mp3.header2"))
            out.append((k + 3, 1, "mp3.header3"))
            for tag in (b"Xing", b"Info"):
                t = data.find(tag, k, k + 200)
                if t >= 0:
                    out += [(t + 8, 4, "xing.frames"), (t + 12, 4, "xing.bytes")]
            break
    return out


def ogg_pages(data):
    pages = []
    pos = 0
    while pos + 27 <= len(data) and len(pages) < 200:
        if data[pos:pos + 4] != b"OggS":
            nxt = data.find(b"OggS", pos + 1)
            if nxt < 0:
                break
            pos = nxt
            continue
        segs = data[pos + 26]
        if pos + 27 + segs > len(data):
            break
        body = sum(data[pos + 27:pos + 27 + segs])
        pages.append((pos, 27 + segs + body))
        pos += 27 + segs + body
    return pages


def ogg_fields(data):
    out = []
    for pos, length in ogg_pages(data)[:40]:
        out += [(pos + 5, 1, "ogg.flags"), (pos + 6, 4, "ogg.granule_lo"),
                (pos + 10, 4, "ogg.granule_hi"), (pos + 26, 1, "ogg.segments")]
        segs = data[pos + 26]
        if segs:
            out.append((pos + 27, 1, "ogg.lacing"))
        body = pos + 27 + segs
        if data[body:body + 7] == b"\x01vorbis":
            out += [(body + 11, 1, "vorbis.channels"), (body + 12, 4, "vorbis.rate"),
                    (body + 28, 1, "vorbis.blocksizes")]
    return out


OGG_CRC_TABLE = []
for _i in range(256):
    _r = _i << 24
    for _ in range(8):
        _r = ((_r << 1) ^ 0x04C11DB7) & 0xFFFFFFFF if _r & 0x80000000 else (_r << 1) & 0xFFFFFFFF
    OGG_CRC_TABLE.append(_r)


def ogg_fix_crcs(data):
    """After an edit, Ogg pages get valid checksums again, so the damage reaches the parser
    instead of being dropped as a bad page."""
    for pos, length in ogg_pages(data):
        if pos + length > len(data):
            break
        data[pos + 22:pos + 26] = b"\0\0\0\0"
        crc = 0
        for b in data[pos:pos + length]:
            crc = ((crc << 8) & 0xFFFFFFFF) ^ OGG_CRC_TABLE[((crc >> 24) & 0xFF) ^ b]
        data[pos + 22:pos + 26] = struct.pack("<I", crc)


def fields_of(data):
    head = bytes(data[:12])
    if head[:4] in (b"RIFF", b"RF64"):
        return "riff", riff_fields(data)
    if head[:4] == b"FORM":
        return "aiff", aiff_fields(data)
    if head[4:8] in (b"ftyp", b"moov", b"mdat", b"free", b"wide"):
        return "mp4", mp4_fields(data)
    if head[:4] == b"\x1a\x45\xdf\xa3":
        return "mkv", mkv_fields(data)
    if head[:4] == b"fLaC":
        return "flac", flac_fields(data)
    if head[:4] == b"OggS":
        return "ogg", ogg_fields(data)
    if head[:3] == b"ID3" or (len(head) > 1 and head[0] == 0xFF and head[1] & 0xE0 == 0xE0):
        return "mp3", mp3_fields(data)
    return "raw", []


BIG_ENDIAN_KINDS = {"aiff", "mp4", "flac", "mkv"}


# ---------------------------------------------------------------- mutations
# Each takes (rng, data, others) and returns (new data, detail text).

def m_flip(rng, data, others):
    n = rng.randint(1, 50)
    places = []
    for _ in range(n):
        if not data:
            break
        # a third of the flips land in the first 4 KiB, where the headers are
        limit = min(len(data), 4096) if rng.random() < 0.33 else len(data)
        pos = rng.randrange(limit)
        if rng.random() < 0.5:
            data[pos] ^= 1 << rng.randrange(8)
        else:
            data[pos] = rng.randrange(256)
        places.append(pos)
    return data, "%d bytes at %s" % (len(places), ",".join(map(str, sorted(places)[:8])))


def m_truncate(rng, data, others):
    r = rng.random()
    if r < 0.3:
        cut = rng.randrange(min(len(data), 1024))  # inside the headers
    elif r < 0.45:
        cut = len(data) // 2
    else:
        cut = rng.randrange(len(data))
    return data[:cut], "cut at %d of %d" % (cut, len(data))


def m_splice_chunk(rng, data, others):
    other = rng.choice(others)
    if not other or not data:
        return data, "nothing"
    length = rng.randint(1, min(len(other), 65536))
    src = rng.randrange(len(other) - length + 1)
    dst = rng.randrange(len(data) + 1)
    if rng.random() < 0.5:
        data[dst:dst + length] = other[src:src + length]
        how = "over"
    else:
        data[dst:dst] = other[src:src + length]
        how = "into"
    return data, "%d bytes of another file %s %d" % (length, how, dst)


def m_splice_halves(rng, data, others):
    other = rng.choice(others)
    return data[:len(data) // 2] + other[len(other) // 2:], "first half + another's second half"


def m_header(rng, data, others):
    kind, fields = fields_of(data)
    if not fields:
        return m_flip(rng, data, others)
    edits = []
    for _ in range(rng.choice((1, 1, 1, 2, 3))):
        # the walkers list a file's headers first; packet chunks would crowd them out otherwise
        pool = fields[:40] if len(fields) > 40 and rng.random() < 0.7 else fields
        pos, width, label = rng.choice(pool)
        if width < 0:
            # a Matroska size vint: all ones is "unknown size", zero, or the largest it holds
            width = -width
            choice = rng.random()
            if choice < 0.35:
                value = (1 << (7 * width)) - 1
            elif choice < 0.6:
                value = 0
            elif choice < 0.85:
                value = (1 << (7 * width)) - 2
            else:
                value = rng.randrange(1 << (7 * width))
            marker = 1 << (7 * width)  # the bit that tells the vint's width
            data[pos:pos + width] = (marker | value).to_bytes(width, "big")
            edits.append("%s=%#x" % (label, value))
            continue
        if width == 0:
            continue
        width = min(width, 8)
        if width == 1:
            value = rng.choice((0, 0xFF, 0x7F, rng.randrange(256)))
        elif width == 2:
            value = rng.choice((0, 1, 0xFFFF, 0x7FFF, 0x8000, rng.randrange(1 << 16)))
        elif width == 3:
            value = rng.choice((0, 0xFFFFFF, rng.randrange(1 << 24)))
        else:
            value = pick_u32(rng)
            if width > 4:
                value = rng.choice((0, (1 << (8 * width)) - 1, value))
        order = "big" if kind in BIG_ENDIAN_KINDS else "little"
        if kind == "mp3" and label.startswith("id3"):
            order = "big"
        if kind == "mp3" and label.startswith("xing"):
            order = "big"
        if pos + width <= len(data):
            data[pos:pos + width] = value.to_bytes(width, order)
            edits.append("%s=%#x" % (label, value))
    if kind == "ogg" and rng.random() < 0.8:
        ogg_fix_crcs(data)
        edits.append("crc fixed")
    return data, "%s: %s" % (kind, ", ".join(edits) or "none")


def m_duplicate(rng, data, others):
    if not data:
        return data, "nothing"
    length = rng.randint(1, min(len(data), 65536))
    src = rng.randrange(len(data) - length + 1)
    dst = rng.randrange(len(data) + 1)
    data[dst:dst] = data[src:src + length]
    return data, "%d bytes from %d again at %d" % (length, src, dst)


def m_remove(rng, data, others):
    if not data:
        return data, "nothing"
    length = rng.randint(1, min(len(data), 65536))
    src = rng.randrange(len(data) - length + 1)
    del data[src:src + length]
    return data, "%d bytes at %d removed" % (length, src)


MUTATIONS = [("flip", m_flip, 30), ("truncate", m_truncate, 20), ("header", m_header, 25),
             ("splice_chunk", m_splice_chunk, 7), ("splice_halves", m_splice_halves, 4),
             ("duplicate", m_duplicate, 7), ("remove", m_remove, 7)]


def mutate(seed, index, sources, contents):
    rng = random.Random("%d:%d" % (seed, index))
    source = rng.choice(sources)
    data = bytearray(contents[source])
    others = [contents[s] for s in sources if s != source] or [contents[source]]
    names = [m[0] for m in MUTATIONS]
    weights = [m[2] for m in MUTATIONS]
    stacked = 1 if rng.random() < 0.8 else rng.randint(2, 3)
    kinds, details = [], []
    for _ in range(stacked):
        name = rng.choices(names, weights)[0]
        func = dict((m[0], m[1]) for m in MUTATIONS)[name]
        data, detail = func(rng, data, others)
        kinds.append(name)
        details.append(detail)
    fraction = ""
    if kinds == ["truncate"]:
        fraction = "%.4f" % (len(data) / max(1, len(contents[source])))
    return source, data, "+".join(kinds), fraction, "; ".join(details)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--seeds", required=True, help="folder of good files")
    ap.add_argument("--out", required=True)
    ap.add_argument("--count", type=int, default=1500)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--only", type=int, help="make that one file again")
    args = ap.parse_args()

    sources = sorted(f for f in os.listdir(args.seeds) if not f.startswith("."))
    if not sources:
        sys.exit("no files in " + args.seeds)
    contents = {}
    for name in sources:
        with open(os.path.join(args.seeds, name), "rb") as f:
            contents[name] = f.read()
    os.makedirs(args.out, exist_ok=True)
    indices = [args.only] if args.only is not None else range(args.count)
    manifest = None if args.only is not None else open(os.path.join(args.out, "manifest.tsv"), "w")
    for i in indices:
        source, data, kind, fraction, detail = mutate(args.seed, i, sources, contents)
        # the source's extension is kept, as a damaged file is met under its usual name
        name = "%05d_%s" % (i, source)
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(data)
        if manifest:
            shown = "".join(c if " " <= c <= "~" else "?" for c in detail)
            manifest.write("\t".join((name, source, kind, fraction, shown)) + "\n")
        else:
            print(name)
    if manifest:
        manifest.close()


if __name__ == "__main__":
    main()
