#!/usr/bin/env python3
"""Synthesises the app's built-in sounds into assets/Sounds/.

  click       a soft ~40 ms tick
  correct     a bright rising two-note chime
  incorrect   a soft, low, descending tone
  end_effect  a short cheerful arpeggio
  Snack_Time  the background music: a gentle 40-second seamless loop

Everything is made from sine and triangle partials with soft envelopes (standard library only).
Files are OGG Vorbis when `oggenc` is on the PATH (vorbis-tools), WAV otherwise. After writing,
each file is analysed (decoded again with `oggdec` when it is OGG) and a report is printed:
peak and RMS level, DC offset, spectral centroid, high-frequency share, an amplitude sketch, and
for the music the loop seam. The script exits 1 when a check fails.

Usage: tools/make_sounds.py [--out DIR] [--wav]
"""

import argparse
import array
import cmath
import math
import shutil
import subprocess
import sys
import tempfile
import wave
import zlib
from pathlib import Path

SFX_RATE = 44100
MUSIC_RATE = 22050
PEAK_LIMIT_DB = -1.0
MAX_DC = 1e-3
MUSIC_MAX_BYTES = 600 * 1024
DEFAULT_OUT = Path(__file__).resolve().parent.parent / "assets" / "Sounds"

# Partial sets: (frequency ratio, amplitude, decay-time scale).
SINE = [(1, 1.0, 1.0)]
BELL = [(1, 1.0, 1.0), (2, 0.28, 0.55), (3, 0.07, 0.35), (4.2, 0.03, 0.2)]
ELECTRIC_PIANO = [(1, 1.0, 1.0), (2, 0.22, 0.45), (3, 0.05, 0.3)]
# A triangle wave's odd harmonics, alternating in sign, falling as 1/n^2.
TRIANGLE = [(n, (-1) ** k / n ** 2, 1.0) for k, n in enumerate((1, 3, 5, 7))]


def midi_hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def tone(rate, freq, length, partials=SINE, attack=0.01, decay=0.5, release=0.05,
         glide_to=None, vibrato_depth=0.0, vibrato_rate=5.0):
    """One note: a sum of partials under an attack / exponential-decay envelope.

    length is the sounding time in seconds; a release fade of `release` seconds follows it,
    so the note ends at exactly zero. glide_to slides the pitch linearly to that frequency.
    """
    total = int(round((length + release) * rate))
    hold = int(round(length * rate))
    out = [0.0] * total
    phase = 0.0
    taus = [max(decay * scale, 1e-4) for _, _, scale in partials]
    for i in range(total):
        t = i / rate
        f = freq if glide_to is None else freq + (glide_to - freq) * min(t / length, 1.0)
        if vibrato_depth:
            f *= 1.0 + vibrato_depth * min(t / 0.3, 1.0) * math.sin(2 * math.pi * vibrato_rate * t)
        phase += 2 * math.pi * f / rate
        gate = min(t / attack, 1.0) if attack > 0 else 1.0
        if i >= hold:
            x = (i - hold) / max(total - hold, 1)
            gate *= 0.5 + 0.5 * math.cos(math.pi * x)
        value = 0.0
        for (ratio, amp, _), tau in zip(partials, taus):
            value += amp * math.exp(-t / tau) * math.sin(ratio * phase)
        out[i] = gate * value
    return out


class Mix:
    """A mono float buffer; with loop=True, anything past the end wraps to the start,
    so the buffer repeats seamlessly (a note ringing over the seam continues after it)."""

    def __init__(self, rate, seconds, loop=False):
        self.rate = rate
        self.loop = loop
        self.samples = [0.0] * int(round(seconds * rate))

    def add(self, signal, at_seconds, gain=1.0):
        start = int(round(at_seconds * self.rate))
        n = len(self.samples)
        for i, value in enumerate(signal):
            j = start + i
            if j >= n:
                if not self.loop:
                    break
                j %= n
            self.samples[j] += gain * value

    def normalised(self, peak_db):
        peak = max(abs(v) for v in self.samples) or 1.0
        scale = 10 ** (peak_db / 20) / peak
        return [v * scale for v in self.samples]


def remove_dc(samples):
    mean = sum(samples) / len(samples)
    return [v - mean for v in samples]


def fade_edges(samples, rate, seconds=0.003):
    """Ramps the first and last few milliseconds so a one-shot starts and stops at zero."""
    n = min(int(seconds * rate), len(samples) // 2)
    for i in range(n):
        g = i / n
        samples[i] *= g
        samples[-1 - i] *= g
    return samples


# [SECTION] the sounds

def make_click():
    rate = SFX_RATE
    mix = Mix(rate, 0.04)
    mix.add(tone(rate, 1700, 0.032, SINE, attack=0.0015, decay=0.006, release=0.006, glide_to=1100), 0)
    mix.add(tone(rate, 520, 0.032, SINE, attack=0.002, decay=0.01, release=0.006), 0, gain=0.5)
    return rate, fade_edges(remove_dc(mix.normalised(-7.0)), rate), False


def make_correct():
    rate = SFX_RATE
    mix = Mix(rate, 0.8)
    c6, e6, g6 = midi_hz(84), midi_hz(88), midi_hz(91)
    mix.add(tone(rate, c6, 0.35, BELL, attack=0.004, decay=0.22, release=0.08), 0.0)
    mix.add(tone(rate, g6, 0.55, BELL, attack=0.004, decay=0.3, release=0.12), 0.11)
    mix.add(tone(rate, e6, 0.55, BELL, attack=0.006, decay=0.3, release=0.12), 0.11, gain=0.35)
    return rate, fade_edges(remove_dc(mix.normalised(-4.0)), rate), False


def make_incorrect():
    rate = SFX_RATE
    mix = Mix(rate, 0.62)
    e4, c4, b3 = midi_hz(64), midi_hz(60), midi_hz(59)
    mix.add(tone(rate, e4, 0.18, TRIANGLE, attack=0.015, decay=0.35, release=0.06), 0.0)
    mix.add(tone(rate, c4, 0.32, TRIANGLE, attack=0.02, decay=0.4, release=0.1, glide_to=b3), 0.17)
    mix.add(tone(rate, c4 / 2, 0.32, SINE, attack=0.03, decay=0.4, release=0.1, glide_to=b3 / 2), 0.17,
            gain=0.3)
    return rate, fade_edges(remove_dc(mix.normalised(-5.0)), rate), False


def make_end_effect():
    rate = SFX_RATE
    mix = Mix(rate, 1.45)
    arpeggio = [72, 76, 79, 84, 88]  # C5 E5 G5 C6 E6
    for k, note in enumerate(arpeggio):
        mix.add(tone(rate, midi_hz(note), 0.35, BELL, attack=0.004, decay=0.25, release=0.1), 0.08 * k,
                gain=0.8)
    for note, gain in ((72, 0.35), (76, 0.3), (79, 0.3), (84, 0.45)):
        mix.add(tone(rate, midi_hz(note), 0.8, ELECTRIC_PIANO, attack=0.01, decay=0.5, release=0.2), 0.44,
                gain=gain)
    return rate, fade_edges(remove_dc(mix.normalised(-4.0)), rate), False


BPM = 96
BARS = 16
CHORDS = {  # voicing (MIDI notes) and bass root
    "C": ([60, 64, 67], 48), "Am": ([57, 60, 64], 45), "F": ([57, 60, 65], 41),
    "G": ([55, 59, 62], 43), "Dm": ([57, 62, 65], 50), "Em": ([55, 59, 64], 40),
}
PROGRESSION = ["C", "Am", "F", "G", "C", "Am", "Dm", "G",
               "F", "G", "Em", "Am", "Dm", "G", "C", "G"]
# Melody as (beat, length in beats, MIDI note); bar b spans beats 4b .. 4b + 4.
MELODY = [
    (0, 1, 76), (1, 1, 79), (2, 1, 76), (3, 1, 72),
    (4, 1, 69), (5, 1, 72), (6, 2, 76),
    (8, 1, 77), (9, 1, 76), (10, 1, 74), (11, 1, 72),
    (12, 3, 74),
    (16, 1, 76), (17, 1, 79), (18, 1, 84), (19, 1, 79),
    (20, 2, 81), (22, 1, 79), (23, 1, 76),
    (24, 1, 77), (25, 1, 81), (26, 1, 77), (27, 1, 74),
    (28, 2, 79), (30, 1, 77), (31, 1, 74),
    (32, 1, 72), (33, 1, 77), (34, 2, 81),
    (36, 1, 71), (37, 1, 74), (38, 2, 79),
    (40, 1, 79), (41, 1, 76), (42, 1, 71), (43, 1, 76),
    (44, 2, 72), (46, 2, 69),
    (48, 1, 74), (49, 1, 77), (50, 1, 81), (51, 1, 77),
    (52, 1, 79), (53, 1, 77), (54, 1, 74), (55, 1, 71),
    (56, 3, 72), (59, 1, 76),
    (60, 2, 74), (62, 2, 71),
]


def make_music():
    rate = MUSIC_RATE
    beat = 60.0 / BPM
    mix = Mix(rate, BARS * 4 * beat, loop=True)
    for bar, name in enumerate(PROGRESSION):
        voicing, root = CHORDS[name]
        bar_start = bar * 4 * beat
        for half in (0, 2):
            at = bar_start + half * beat
            for note in voicing:
                mix.add(tone(rate, midi_hz(note), 1.7 * beat, ELECTRIC_PIANO, attack=0.03, decay=1.2,
                             release=0.25), at, gain=0.11)
            bass = root if half == 0 else root + 7
            mix.add(tone(rate, midi_hz(bass), 1.8 * beat, TRIANGLE, attack=0.02, decay=0.9, release=0.15),
                    at, gain=0.3)
        for offbeat in range(4):
            at = bar_start + (offbeat + 0.5) * beat
            for note in voicing[1:]:
                mix.add(tone(rate, midi_hz(note + 12), 0.12, SINE, attack=0.004, decay=0.07, release=0.05),
                        at, gain=0.05)
    for start, length, note in MELODY:
        mix.add(tone(rate, midi_hz(note), length * beat * 0.92, [(1, 1.0, 1.0), (2, 0.12, 0.5), (3, 0.04, 0.5)],
                     attack=0.025, decay=1.6, release=0.12, vibrato_depth=0.003), start * beat, gain=0.3)
    # Subtracting the mean keeps the loop seamless, unlike a filter whose state would not wrap.
    return rate, remove_dc(mix.normalised(-3.0)), True


SOUNDS = {
    "click": make_click,
    "correct": make_correct,
    "incorrect": make_incorrect,
    "end_effect": make_end_effect,
    "Snack_Time": make_music,
}


# [SECTION] files

def write_wav(path, rate, samples):
    data = array.array("h", (max(-32767, min(32767, int(round(v * 32767)))) for v in samples))
    if sys.byteorder == "big":
        data.byteswap()
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(data.tobytes())


def read_wav(path):
    with wave.open(str(path), "rb") as source:
        if source.getsampwidth() != 2:
            raise ValueError(f"{path}: expected 16-bit samples")
        channels = source.getnchannels()
        rate = source.getframerate()
        data = array.array("h")
        data.frombytes(source.readframes(source.getnframes()))
    if sys.byteorder == "big":
        data.byteswap()
    mono = [data[i] / 32767 for i in range(0, len(data), channels)]
    return rate, mono


def encode(name, rate, samples, out_dir, use_ogg, music):
    """Writes the sound and returns (path, samples as a player will decode them)."""
    with tempfile.TemporaryDirectory() as tmp:
        wav_path = Path(tmp) / f"{name}.wav"
        write_wav(wav_path, rate, samples)
        if not use_ogg:
            target = out_dir / f"{name}.wav"
            shutil.copyfile(wav_path, target)
            stale = out_dir / f"{name}.ogg"
        else:
            target = out_dir / f"{name}.ogg"
            quality = "2" if music else "5"
            # A fixed stream serial keeps the output identical from run to run.
            serial = str(zlib.crc32(name.encode()) & 0x7FFFFFFF)
            subprocess.run(["oggenc", "-Q", "-q", quality, "-s", serial, "-t", name, "-o", str(target),
                            str(wav_path)], check=True)
            stale = out_dir / f"{name}.wav"
        if stale.exists():
            stale.unlink()
        if use_ogg and shutil.which("oggdec"):
            decoded = Path(tmp) / "decoded.wav"
            subprocess.run(["oggdec", "-Q", "-o", str(decoded), str(target)], check=True)
            return target, read_wav(decoded)[1]
        return target, samples


# [SECTION] analysis

def db(value):
    return 20 * math.log10(value) if value > 0 else -math.inf


def fft(values):
    n = len(values)
    if n == 1:
        return list(values)
    even, odd = fft(values[0::2]), fft(values[1::2])
    out = [0j] * n
    for k in range(n // 2):
        twiddle = cmath.exp(-2j * math.pi * k / n) * odd[k]
        out[k] = even[k] + twiddle
        out[k + n // 2] = even[k] - twiddle
    return out


def spectrum(samples, rate, size=2048, frames=12):
    """Average power spectrum of Hann-windowed frames spread over the sound."""
    if len(samples) < size:
        samples = samples + [0.0] * (size - len(samples))
    window = [0.5 - 0.5 * math.cos(2 * math.pi * i / (size - 1)) for i in range(size)]
    starts = sorted({int(k * (len(samples) - size) / max(frames - 1, 1)) for k in range(frames)})
    power = [0.0] * (size // 2)
    for start in starts:
        bins = fft([samples[start + i] * window[i] for i in range(size)])
        for k in range(size // 2):
            power[k] += abs(bins[k]) ** 2
    freqs = [k * rate / size for k in range(size // 2)]
    return freqs, power


def sketch(samples, columns=48):
    levels = " ▁▂▃▄▅▆▇█"
    step = max(len(samples) // columns, 1)
    peaks = [max((abs(v) for v in samples[i:i + step]), default=0.0) for i in range(0, step * columns, step)]
    top = max(peaks) or 1.0
    return "".join(levels[min(int(p / top * (len(levels) - 1) + 0.5), len(levels) - 1)] for p in peaks)


def rms(values):
    return math.sqrt(sum(v * v for v in values) / max(len(values), 1))


def analyse(name, path, rate, samples, loop):
    """Prints the report of one sound; returns the names of failed checks."""
    peak = max(abs(v) for v in samples)
    dc = sum(samples) / len(samples)
    freqs, power = spectrum(samples, rate)
    total = sum(power) or 1.0
    centroid = sum(f * p for f, p in zip(freqs, power)) / total
    high = sum(p for f, p in zip(freqs, power) if f >= 6000) / total
    duration = len(samples) / rate
    print(f"{name}: {path.name}, {path.stat().st_size / 1024:.1f} KB, {rate} Hz mono, {duration:.3f} s")
    print(f"  peak {db(peak):6.2f} dBFS   rms {db(rms(samples)):6.2f} dBFS   dc {dc:+.6f}")
    print(f"  spectral centroid {centroid:7.0f} Hz   energy above 6 kHz {100 * high:5.2f} %")
    print(f"  |{sketch(samples)}|")
    checks = {
        f"peak below {PEAK_LIMIT_DB:g} dBFS": db(peak) < PEAK_LIMIT_DB,
        "no DC offset": abs(dc) < MAX_DC,
        "mellow spectrum (under 5 % above 6 kHz)": high < 0.05,
    }
    if name == "click":
        checks["click about 40 ms"] = 0.03 <= duration <= 0.06
    if loop:
        diffs = sorted(abs(samples[i + 1] - samples[i]) for i in range(len(samples) - 1))
        typical = diffs[int(0.999 * (len(diffs) - 1))]
        jump = abs(samples[0] - samples[-1])
        # The seam is a bar line; across it the level should change as across any other bar line.
        bar = len(samples) // BARS
        window = int(0.1 * rate)
        wrapped = samples[-window:] + samples[:window]

        def step_at(around):
            return db(rms(around[window:]) or 1e-9) - db(rms(around[:window]) or 1e-9)

        inner = [step_at(samples[b * bar - window:b * bar + window]) for b in range(1, BARS)]
        seam = step_at(wrapped)
        print(f"  loop seam: jump {jump:.5f} (99.9th percentile step {typical:.5f});"
              f" level step {seam:+.2f} dB, other bar lines {min(inner):+.2f} .. {max(inner):+.2f} dB")
        checks["loop at least 30 s"] = duration >= 30.0
        checks["seam jump no larger than an ordinary step"] = jump <= typical
        checks["seam level step like other bar lines"] = min(inner) - 1.0 <= seam <= max(inner) + 1.0
        if path.suffix == ".ogg":
            checks["music under 600 KB"] = path.stat().st_size < MUSIC_MAX_BYTES
    failed = [label for label, ok in checks.items() if not ok]
    for label, ok in checks.items():
        print(f"  {'ok  ' if ok else 'FAIL'} {label}")
    return failed


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=Path, default=DEFAULT_OUT, help="output folder")
    parser.add_argument("--wav", action="store_true", help="write WAV even when oggenc is available")
    args = parser.parse_args(argv[1:])
    use_ogg = not args.wav and shutil.which("oggenc") is not None
    args.out.mkdir(parents=True, exist_ok=True)
    if not use_ogg:
        print("writing WAV (oggenc not found or --wav given)")
    failures = 0
    for name, make in SOUNDS.items():
        rate, samples, loop = make()
        path, heard = encode(name, rate, samples, args.out, use_ogg, loop)
        failures += len(analyse(name, path, rate, heard, loop))
    print("all checks passed" if failures == 0 else f"{failures} check(s) failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
