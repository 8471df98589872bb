#!/usr/bin/python3
"""Measures what a conversion did to a test signal (Debian's python3-numpy and python3-scipy).

  sound_quality.py make DIR         writes the test signals into DIR
  sound_quality.py alias FILE       the loudest alias of a 20 Hz-48 kHz sweep, relative to it
  sound_quality.py tone FILE        a 1 kHz tone's level and its loudest harmonic, dBFS
"""
import sys
import numpy as np
from scipy.io import wavfile
from scipy.signal import get_window

SWEEP_SECONDS, SWEEP_TO = 10.0, 48000.0


def write24(path, rate, x):
    stereo = np.stack([x, x], axis=1)
    wavfile.write(path, rate, (np.round(stereo * 8388607) * 256).astype(np.int32))


def make(folder):
    rate = 96000
    t = np.arange(int(rate * SWEEP_SECONDS)) / rate
    phase = 2 * np.pi * (20 * t + (SWEEP_TO - 20) * t * t / (2 * SWEEP_SECONDS))
    write24(f"{folder}/sweep.wav", rate, 0.5 * np.sin(phase))  # -6 dBFS
    t = np.arange(44100 * 4) / 44100
    write24(f"{folder}/quiet.wav", 44100, 1e-5 * np.sin(2 * np.pi * 1000 * t))  # -100 dBFS


def read(path):
    rate, x = wavfile.read(path)
    scale = {np.dtype(np.int16): 32768.0, np.dtype(np.int32): 2147483648.0}.get(x.dtype, 1.0)
    x = x.astype(np.float64) / scale
    return rate, (x[:, 0] if x.ndim > 1 else x)


def levels(x, n):
    w = get_window("blackmanharris", n)
    return 20 * np.log10(np.abs(np.fft.rfft(x[:n] * w)) / (w.sum() / 2) + 1e-30)


def alias(path):
    rate, x = read(path)
    n, worst, reference = 8192, -400.0, -400.0
    spread = (SWEEP_TO - 20) / SWEEP_SECONDS * n / rate
    for start in range(0, len(x) - n, n // 2):
        f = 20 + (SWEEP_TO - 20) * start / rate / SWEEP_SECONDS
        loudest = levels(x[start:], n)[4:].max()
        if 200 < f and f + spread < 20000:
            reference = max(reference, loudest)
        elif f > rate / 2 + 200 and f + spread < SWEEP_TO - 200:
            worst = max(worst, loudest)
    print(f"{worst - reference:.1f}")


def tone(path):
    rate, x = read(path)
    n = 65536
    spectrum = levels(x[len(x) // 2 - n // 2:], n)

    def at(hz):
        k = int(round(hz * n / rate))
        return spectrum[k - 3:k + 4].max()

    print(f"{at(1000):.1f} {max(at(1000 * h) for h in range(2, 6)):.1f}")


{"make": make, "alias": alias, "tone": tone}[sys.argv[1]](sys.argv[2])
