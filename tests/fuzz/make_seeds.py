#!/usr/bin/env python3
"""Makes the seed corpus of the fuzz targets: small files written byte by byte, one or two of
each kind a reader knows (whole, cut, streamed with unknown sizes), no third-party samples.

Usage: tests/fuzz/make_seeds.py [CORPUS_DIR]   (default: tests/fuzz/corpus beside this script)
The files are written anew; the fuzzers' own additions to a corpus are kept."""
import os
import struct
import sys
import zlib

here = os.path.dirname(os.path.abspath(__file__))
root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus")


def put(target, name, data):
    folder = os.path.join(root, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


def tone(frames, channels=2, width=2):
    out = bytearray()
    for i in range(frames):
        v = ((i * 37) % 200 - 100) * 50
        for _ in range(channels):
            out += v.to_bytes(width, "little", signed=True) if width > 1 else bytes([(v >> 8) & 0xFF])
    return bytes(out)


def chunk_le(cid, body):
    return cid + struct.pack("<I", len(body)) + body + (b"\0" if len(body) & 1 else b"")


def chunk_be(cid, body):
    return cid + struct.pack(">I", len(body)) + body + (b"\0" if len(body) & 1 else b"")


# --- WAV family -----------------------------------------------------------------------------
pcm = tone(100)
fmt = struct.pack("<HHIIHH", 1, 2, 44100, 44100 * 4, 4, 16)
wav_body = b"WAVE" + chunk_le(b"fmt ", fmt) + chunk_le(b"LIST", b"INFOISFT" + struct.pack("<I", 4) + b"tw\0\0") + chunk_le(b"data", pcm)
wav = b"RIFF" + struct.pack("<I", len(wav_body)) + wav_body
rifx_body = b"WAVE" + chunk_be(b"fmt ", struct.pack(">HHIIHH", 1, 2, 44100, 44100 * 4, 4, 16)) + chunk_be(b"data", pcm)
rifx = b"RIFX" + struct.pack(">I", len(rifx_body)) + rifx_body
ds64 = struct.pack("<QQQI", 0, len(pcm), 100, 0)
rf64_body = b"WAVE" + chunk_le(b"ds64", ds64) + chunk_le(b"fmt ", fmt) + b"data" + struct.pack("<I", 0xFFFFFFFF) + pcm
rf64 = b"RF64" + struct.pack("<I", 0xFFFFFFFF) + rf64_body
streamed = b"RIFF" + struct.pack("<I", 0xFFFFFFFF) + b"WAVE" + chunk_le(b"fmt ", fmt) + b"data" + struct.pack("<I", 0xFFFFFFFF) + pcm
# SoX writing to a pipe: sizes it cannot fill in, near 2 GiB less what does not make a whole frame.
sox_data = 0x7FFFF000 - 0x7FFFF000 % 4
sox_pipe = b"RIFF" + struct.pack("<I", sox_data + 36) + b"WAVE" + chunk_le(b"fmt ", fmt) + b"data" + struct.pack("<I", sox_data) + pcm
wavs = {"wav": wav, "wav-cut": wav[: len(wav) // 2], "rifx": rifx, "rf64": rf64, "bw64": b"BW64" + rf64[4:], "wav-streamed": streamed,
        "wav-sox-pipe": sox_pipe}

# --- AIFF -----------------------------------------------------------------------------------
def ext80(rate):
    # 80-bit extended float of a whole rate
    exp = rate.bit_length() - 1
    return struct.pack(">HQ", 16383 + exp, rate << (63 - exp))

comm = struct.pack(">hIh", 2, 100, 16) + ext80(44100)
ssnd = struct.pack(">II", 0, 0) + bytes(b ^ 0 for b in pcm)
aiff_body = b"AIFF" + chunk_be(b"COMM", comm) + chunk_be(b"SSND", ssnd)
aiff = b"FORM" + struct.pack(">I", len(aiff_body)) + aiff_body
aifc_body = b"AIFC" + chunk_be(b"FVER", struct.pack(">I", 0xA2805140)) + chunk_be(b"COMM", comm + b"NONE\x0enot compressed\0") + chunk_be(b"SSND", ssnd)
aifc = b"FORM" + struct.pack(">I", len(aifc_body)) + aifc_body
sox_sound = 0x7F000000 - 0x7F000000 % 4
sox_comm = struct.pack(">hIh", 2, sox_sound // 4, 16) + ext80(44100)
aiff_sox_pipe = b"FORM" + struct.pack(">I", sox_sound + 46) + b"AIFF" + chunk_be(b"COMM", sox_comm) + b"SSND" + struct.pack(">I", sox_sound + 8) + ssnd

# --- AVI --------------------------------------------------------------------------------------
avih = struct.pack("<14I", 40000, 0, 0, 0x10, 1, 0, 1, 0, 16, 16, 0, 0, 0, 0)
hdrl = b"hdrl" + chunk_le(b"avih", avih)
movi = b"movi" + chunk_le(b"00dc", b"\0" * 32)
avi_body = b"AVI " + chunk_le(b"LIST", hdrl) + chunk_le(b"LIST", movi) + chunk_le(b"idx1", b"00dc" + struct.pack("<III", 0x10, 4, 32))
avi = b"RIFF" + struct.pack("<I", len(avi_body)) + avi_body

# --- MP4 ------------------------------------------------------------------------------------
def box(kind, body):
    return struct.pack(">I", 8 + len(body)) + kind + body

mvhd = box(b"mvhd", b"\0" * 4 + struct.pack(">IIII", 0, 0, 1000, 3000) + b"\0" * 80)
mp4 = box(b"ftyp", b"isom\0\0\2\0isomiso2mp41") + box(b"moov", mvhd) + box(b"mdat", b"\0" * 64)
mp4_large = box(b"ftyp", b"M4A \0\0\0\0M4A mp42isom") + struct.pack(">I", 1) + b"mdat" + struct.pack(">Q", 16 + 64) + b"\0" * 64 + box(b"moov", mvhd)
mp4_to_end = box(b"ftyp", b"isom\0\0\2\0isom") + box(b"moov", mvhd) + struct.pack(">I", 0) + b"mdat" + b"\1" * 40

# --- Matroska ---------------------------------------------------------------------------------
def vint(n, length=None):
    if length is None:
        length = 1
        while n >= (1 << (7 * length)) - 1:
            length += 1
    return ((1 << (7 * length)) | n).to_bytes(length, "big")

def el(eid, body, unknown=False):
    size = b"\x01\xff\xff\xff\xff\xff\xff\xff" if unknown else vint(len(body))
    return eid + size + body

ebml = el(b"\x1a\x45\xdf\xa3", el(b"\x42\x86", b"\x01") + el(b"\x42\x82", b"matroska") + el(b"\x42\x87", b"\x04") + el(b"\x42\x85", b"\x02"))
info = el(b"\x15\x49\xa9\x66", el(b"\x2a\xd7\xb1", b"\x0f\x42\x40") + el(b"\x44\x89", struct.pack(">f", 1000.0)))
tracks = el(b"\x16\x54\xae\x6b", el(b"\xae", el(b"\xd7", b"\x01") + el(b"\x83", b"\x02") + el(b"\x86", b"A_PCM/INT/LIT") + el(b"\xe1", el(b"\xb5", struct.pack(">f", 44100.0)) + el(b"\x9f", b"\x02"))))
def block(t):
    return el(b"\xa3", b"\x81" + struct.pack(">h", t) + b"\x80" + pcm[:64])
cluster = el(b"\x1f\x43\xb6\x75", el(b"\xe7", b"\x00") + block(0) + block(1))
mkv = ebml + el(b"\x18\x53\x80\x67", info + tracks + cluster)
live_cluster = el(b"\x1f\x43\xb6\x75", el(b"\xe7", b"\x00") + block(0) + block(1), unknown=True)
mkv_live = ebml + el(b"\x18\x53\x80\x67", info + tracks + live_cluster + live_cluster, unknown=True)
webm = mkv.replace(b"matroska", b"webm\0\0\0\0", 1)

# --- Ogg --------------------------------------------------------------------------------------
def ogg_crc(data):
    crc = 0
    for b in data:
        crc ^= b << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc

def page(serial, seq, granule, flags, packet):
    lacing = []
    n = len(packet)
    while n >= 255:
        lacing.append(255)
        n -= 255
    lacing.append(n)
    head = b"OggS\0" + bytes([flags]) + struct.pack("<qII", granule, serial, seq) + b"\0\0\0\0" + bytes([len(lacing)]) + bytes(lacing)
    crc = ogg_crc(head + packet)
    return head[:22] + struct.pack("<I", crc) + head[26:] + packet

vorbis_id = b"\x01vorbis" + struct.pack("<IBIiii", 0, 2, 44100, 0, 128000, 0) + b"\xb8\x01"
opus_head = b"OpusHead\x01\x02\x38\x01" + struct.pack("<I", 48000) + b"\0\0\0"
opus_tags = b"OpusTags" + struct.pack("<I", 2) + b"tw" + struct.pack("<I", 0)
def opus_stream(serial):
    return (page(serial, 0, 0, 2, opus_head) + page(serial, 1, 0, 0, opus_tags) +
            page(serial, 2, 960, 0, b"\xfc" + b"\0" * 20) + page(serial, 3, 1920, 4, b"\xfc" + b"\0" * 20))
ogg = opus_stream(0x1234)
ogg_chained = opus_stream(1) + opus_stream(2)
ogg_vorbis = page(7, 0, 0, 2, vorbis_id) + page(7, 1, 4410, 4, b"\x03vorbis" + b"\0" * 16)
oggs = {"opus": ogg, "opus-chained": ogg_chained, "opus-no-eos": ogg[: len(ogg) - len(page(0x1234, 3, 1920, 4, b"\xfc" + b"\0" * 20))], "vorbis": ogg_vorbis}

# --- FLAC -------------------------------------------------------------------------------------
def streaminfo(samples, rate=44100, channels=2, bits=16, last=True):
    packed = (rate << 44) | ((channels - 1) << 41) | ((bits - 1) << 36) | samples
    body = struct.pack(">HH", 4096, 4096) + b"\0\0\x10\0\x10\0" + packed.to_bytes(8, "big") + b"\0" * 16
    return bytes([0x80 if last else 0]) + len(body).to_bytes(3, "big") + body

flac = b"fLaC" + streaminfo(132300) + b"\xff\xf8\x69\x08\x00\x00" + b"\0" * 40
id3 = b"ID3\x04\0\0\0\0\0\x0a" + b"TIT2\0\0\0\0\0\0"
flac_id3 = id3 + flac

# --- MP3 with a Xing frame --------------------------------------------------------------------
def mp3_frame(tag=None, size_field=0):
    head = b"\xff\xfb\x90\x64"  # MPEG-1 layer III, 128 kbit/s, 44.1 kHz, joint stereo
    body = bytearray(417 - 4)
    if tag:
        xing = tag + struct.pack(">III", 3, 10, size_field)
        body[32:32 + len(xing)] = xing
    return head + bytes(body)

mp3 = mp3_frame(b"Xing", 417 * 10) + mp3_frame() * 9
mp3_info = id3 + mp3_frame(b"Info", 417 * 3) + mp3_frame() * 2

# --- CAF, W64, AU, ASF ------------------------------------------------------------------------
desc = struct.pack(">dIIIIII", 44100.0, 0x6C70636D, 2, 4, 1, 2, 16)  # 'lpcm', little-endian ints
caf = b"caff\0\1\0\0" + b"desc" + struct.pack(">q", len(desc)) + desc + b"data" + struct.pack(">q", 4 + len(pcm)) + b"\0\0\0\0" + pcm
caf_to_end = b"caff\0\1\0\0" + b"desc" + struct.pack(">q", len(desc)) + desc + b"data" + struct.pack(">q", -1) + b"\0\0\0\0" + pcm

def guid(text):
    a, b, c, d, e = text.split("-")
    return struct.pack("<IHH", int(a, 16), int(b, 16), int(c, 16)) + bytes.fromhex(d + e)

w64_riff = guid("66666972-912E-11CF-A5D6-28DB04C10000")
w64_wave = guid("65766177-ACF3-11D3-8CD1-00C04F8EDB8A")
w64_fmt = guid("20746D66-ACF3-11D3-8CD1-00C04F8EDB8A")
w64_data = guid("61746164-ACF3-11D3-8CD1-00C04F8EDB8A")
def w64_chunk(g, body):
    pad = (-len(body)) % 8
    return g + struct.pack("<Q", 24 + len(body)) + body + b"\0" * pad
w64_body = w64_wave + w64_chunk(w64_fmt, fmt) + w64_chunk(w64_data, pcm)
w64 = w64_riff + struct.pack("<Q", 24 + len(w64_body)) + w64_body

au = b".snd" + struct.pack(">IIIII", 24, len(pcm), 3, 44100, 2) + pcm
au_unknown = b".snd" + struct.pack(">IIIII", 32, 0xFFFFFFFF, 3, 44100, 2) + b"\0" * 8 + pcm

asf_header_guid = guid("75B22630-668E-11CF-A6D9-00AA0062CE6C")
asf_file_props = guid("8CABDCA1-A947-11CF-8EE4-00C00C205365")
asf_data_guid = guid("75B22636-668E-11CF-A6D9-00AA0062CE6C")
packet_size = 64
packets = 3
data_obj = asf_data_guid + struct.pack("<Q", 50 + packet_size * packets) + b"\0" * 16 + struct.pack("<QH", packets, 0x0101) + b"\x82\0\0" + b"\0" * (packet_size * packets - 3)
fp_body = b"\0" * 16 + struct.pack("<QQQQQQIIII", 0, 0, packets, 0, 0, 0, 2, packet_size, packet_size, 128000)
file_props = asf_file_props + struct.pack("<Q", 24 + len(fp_body)) + fp_body
header_obj = asf_header_guid + struct.pack("<QIBB", 30 + len(file_props), 1, 1, 2) + file_props
asf_total = len(header_obj) + len(data_obj)
file_props = asf_file_props + struct.pack("<Q", 24 + len(fp_body)) + b"\0" * 16 + struct.pack("<Q", asf_total) + fp_body[24:]
header_obj = asf_header_guid + struct.pack("<QIBB", 30 + len(file_props), 1, 1, 2) + file_props
asf = header_obj + data_obj

media = {**wavs, "aiff": aiff, "aifc": aifc, "aiff-sox-pipe": aiff_sox_pipe, "avi": avi, "mp4": mp4, "mp4-largesize": mp4_large,
         "mp4-to-end": mp4_to_end, "mkv": mkv, "mkv-live": mkv_live, "mkv-live-cut": mkv_live[:-20],
         "webm": webm, **oggs, "flac": flac, "flac-id3": flac_id3, "mp3-xing": mp3,
         "mp3-info": mp3_info, "caf": caf, "caf-to-end": caf_to_end, "w64": w64, "au": au,
         "au-unknown": au_unknown, "asf": asf, "asf-cut": asf[: len(asf) // 2]}
for name, data in media.items():
    put("fuzz_declared_size", name, data)

# The input opener: its first byte picks the file's name (see InputOpenFuzz.cpp) and, with its
# top bit, a run of zeros after the bytes.
names = ["in.wav", "in.m3u8", "in.ffconcat", "in.sdp", "in.mpd", "in.mp4", "in.mkv", "in.ogg",
         "in.flac", "in.mp3", "in.aiff", "in%03d.png", "in.txt", "in"]
def named(name, zeros=False):
    return bytes([names.index(name) | (0x80 if zeros else 0)])
opener = {
    "wav": named("in.wav") + wav, "wav-zero-tail": named("in.wav", True) + wav,
    "aiff-zero-tail": named("in.aiff", True) + aiff,
    "hls": named("in.m3u8") + b"#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nseg0.ts\n#EXT-X-ENDLIST\n",
    "hls-as-txt": named("in.txt") + b"#EXTM3U\n#EXTINF:10,\nseg0.ts\n",
    "ffconcat": named("in.ffconcat") + b"ffconcat version 1.0\nfile a.wav\nfile 'x.mp4'\n",
    "sdp": named("in.sdp") + b"v=0\no=- 0 0 IN IP4 127.0.0.1\ns=x\nc=IN IP4 127.0.0.1\nt=0 0\nm=audio 5004 RTP/AVP 0\n",
    "dash": named("in.mpd") + b"<?xml version=\"1.0\"?><MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\"><Period><AdaptationSet><Representation><BaseURL>x.mp4</BaseURL></Representation></AdaptationSet></Period></MPD>",
    "image-sequence": named("in%03d.png") + b"\x89PNG\r\n\x1a\n" + b"\0" * 24,
    "mp4": named("in.mp4") + mp4, "mkv": named("in.mkv") + mkv, "ogg": named("in.ogg") + ogg,
    "flac": named("in.flac") + flac, "mp3": named("in.mp3") + mp3,
    "mov-reference": named("in.mp4") + box(b"ftyp", b"qt  \0\0\0\0qt  ") + box(b"moov", box(b"rmra", box(b"rmda", box(b"rdrf", b"\0\0\0\0url " + struct.pack(">I", 9) + b"x.mp4\0\0\0\0")))),
}
for name, data in opener.items():
    put("fuzz_input_open", name, data)

ini = {
    "option": "[Option]\nThread_Count=2\nOutput_Path=/home/user/Talwyn视频软件/输出\nSnapshot_Path=\"/tmp/快照\"\n\n[Skin]\nName=Office 2007 Blue\n",
    "crlf-bom": "\ufeff[Option]\r\nThread_Count=19\r\n; a comment\r\nAfterConvert=2\r\n",
    "twice": "[option]\nOUTPUT_PATH=a\n[Other]\nx=1\n[OPTION]\nOutput_Path=b\n",
    "no-section": "Output_Path=/x\n=empty\n[\n]\n[Option\nkey\n",
}
for name, text in ini.items():
    put("fuzz_option_file", name, text.encode("utf-8"))

lists = {
    "lines": b"/music/a.flac\n/music/b c.wav\r\n\n./rel/d.mp3\n",
    "nul": b"/music/line\nbreak.wav\0/music/e.ogg\0\0",
    "bytes": b"/music/\xff\xfe latin1 \xe9.wav\n\r\n-\n--\n",
}
for name, data in lists.items():
    put("fuzz_path_list", name, data)
# A client of the one-window socket: the first byte sets the size of the pieces the rest arrives
# in (see HandoverMessageFuzz.cpp).
def handover(names):
    payload = b"".join(n + b"\0" for n in names)
    return b"TWAVOPN1" + struct.pack(">I", len(payload)) + payload

messages = {
    "two-names": b"\x07" + handover([b"/home/user/a.wav", "/home/user/音乐/b c.flac".encode()]),
    "none": b"\x00" + handover([]),
    "empty-name": b"\x03" + handover([b""]),
    "too-long": b"\x10" + b"TWAVOPN1" + struct.pack(">I", (1 << 20) + 1) + b"a\0",
    "unended": b"\x01" + b"TWAVOPN1" + struct.pack(">I", 3) + b"abc",
    "foreign": b"\x05GET / HTTP/1.0\r\n\r\n",
    "with-more": b"\x3f" + handover([b"/x"]) + b"TWAVOPN1",
}
for name, data in messages.items():
    put("fuzz_handover_message", name, data)


# CUE sheets: four bytes first (see CueSheetFuzz.cpp: detection or a forced encoding, the files'
# rate, which lengths are unknown, how long the others are), then the sheet in an encoding.
def cue(performer, album, titles, files=1, gaps=True):
    lines = ["REM GENRE Pop", "REM DATE 1993", "REM DISCNUMBER 1/2",
             'REM COMMENT "ExactAudioCopy v1.0b3"', f'PERFORMER "{performer}"', f'TITLE "{album}"']
    for i, title in enumerate(titles):
        if i == 0 or files > 1:
            lines.append(f'FILE "{i + 1:02d} {title}.wav" WAVE' if files > 1 else 'FILE "CDImage.wav" WAVE')
        lines += [f"  TRACK {i + 1:02d} AUDIO", f'    TITLE "{title}"', f'    PERFORMER "{performer}"']
        at = 0 if files > 1 else i * 3
        if gaps and i > 0:
            lines.append(f"    INDEX 00 {at:02d}:00:00")
        lines.append(f"    INDEX 01 {at:02d}:02:00")
    return "\r\n".join(lines) + "\r\n"

def detected(text, encoding, rate=0, unknown=0, length=90):
    return bytes([0, rate, unknown, length]) + text.encode(encoding)

sheets = {
    "gbk": detected(cue("周杰伦", "叶惠美", ["以父之名", "懦夫", "晴天"]), "gbk"),
    "big5": detected(cue("鄧麗君", "淡淡幽情", ["獨上西樓", "清夜悠悠", "但願人長久"]), "big5"),
    "shift-jis": detected(cue("宇多田ヒカル", "First Love", ["Automatic", "甘いワナ", "愛して"]), "cp932"),
    "euc-kr": detected(cue("아이유", "꽃갈피", ["나의 옛날이야기", "꽃", "사랑이 지나가면"]), "euc_kr"),
    "cp1251": detected(cue("Кино", "Группа крови", ["Группа крови", "Война", "Кукушка"]), "cp1251"),
    "cp1252": detected(cue("Édith Piaf", "La Vie en rose", ["Non, je ne regrette rien", "Hymne à l'amour"]), "cp1252"),
    "utf8-bom": detected("\ufeff" + cue("王菲", "天空", ["天空", "棋子"]), "utf-8", rate=1),
    "utf16le-bom": detected(cue("Beyond", "光辉岁月", ["光辉岁月", "海阔天空"]), "utf-16", rate=3),
    "utf16be": detected(cue("Beyond", "乐与怒", ["海阔天空"]), "utf-16-be", unknown=0xFF),
    "one-file-a-track": detected(cue("崔健", "新长征路上的摇滚", ["一无所有", "花房姑娘", "假行僧"], files=3), "utf-8", length=40),
    "forced-gbk": bytes([0x80, 0, 0, 200]) + cue("张学友", "吻别", ["吻别", "每天爱你多一些"]).encode("gbk"),
    "hidden-and-data": detected('FILE "CDImage.wav" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 00 00:00:00\r\n'
                                '    INDEX 01 00:31:00\r\n  TRACK 02 AUDIO\r\n    INDEX 01 04:00:00\r\n'
                                '    INDEX 02 05:00:00\r\n  TRACK 03 MODE1/2352\r\n    INDEX 01 08:00:00\r\n', "ascii", length=5),
    "pregap-file": detected('FILE "00.wav" WAVE\nTRACK 01 AUDIO\nINDEX 00 00:00:00\nFILE "01.wav" WAVE\n'
                            'INDEX 01 00:00:00\nTRACK 02 AUDIO\nPREGAP 00:02:00\nINDEX 01 120:00:00\n', "ascii", rate=2),
}
for name, data in sheets.items():
    put("fuzz_cue_sheet", name, data)


def cuesheet_block(tracks, cd=True):
    """A CUESHEET metadata block's body: tracks of (number, offset, [(index, offset)], audio, isrc)."""
    body = bytes(128) + struct.pack(">Q", 88200) + bytes([0x80 if cd else 0]) + bytes(258)
    body += bytes([len(tracks)])
    for number, offset, indexes, audio, isrc in tracks:
        body += struct.pack(">QB", offset, number) + isrc.ljust(12, b"\0")[:12]
        body += bytes([0 if audio else 0x80]) + bytes(13) + bytes([len(indexes)])
        for index, at in indexes:
            body += struct.pack(">QB", at, index) + bytes(3)
    return body


def flac_with(blocks):
    """fLaC, a STREAMINFO, then the blocks (type, body); the last one marked so."""
    out = b"fLaC"
    everything = [(0, streaminfo(441000, last=False)[4:])] + blocks
    for i, (kind, body) in enumerate(everything):
        last = 0x80 if i == len(everything) - 1 else 0
        out += bytes([kind | last]) + struct.pack(">I", len(body))[1:] + body
    return out


disc = [(1, 0, [(1, 0)], True, b"CNA010012345"), (2, 44100 * 3, [(0, 0), (1, 588 * 75)], True, b""),
        (3, 44100 * 6, [(1, 0)], False, b""), (4, 44100 * 8, [(1, 0)], True, b""),
        (170, 441000, [], True, b"")]
flacs = {
    "disc": flac_with([(5, cuesheet_block(disc))]),
    "behind-id3": b"ID3\x04\x00\x00\x00\x00\x00\x0a" + bytes(10) + flac_with([(4, b"\x05\0\0\0tests\0\0\0\0"), (5, cuesheet_block(disc))]),
    "one-track": flac_with([(5, cuesheet_block([disc[0], disc[4]]))]),
    "falling-numbers": flac_with([(5, cuesheet_block([disc[1], disc[0], disc[4]]))]),
    "cut-block": flac_with([(5, cuesheet_block(disc))])[:-30],
}
for rate, (name, data) in enumerate(flacs.items()):
    put("fuzz_flac_cuesheet", name, bytes([rate]) + data)
print("seeds written under", root)
