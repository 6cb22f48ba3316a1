#!/usr/bin/env python3
"""Generates the sound data of the stand-in ROM set: the "adpcm" part and the Z80 include.

  mksound.py PARTDIR PREFIX INCDIR

  PREFIX + "adpcm" in PARTDIR   the sample image both ADPCM units read: drums and the shot effect
                                (ADPCM-A), the B-button chime (ADPCM-B), each starting on a
                                256-byte boundary as the chip's address registers require.
  sound_data.inc in INCDIR      for z80/sound.asm: the samples' addresses (in 256-byte units),
                                the FM and SSG pitch tables and the tune's step rows.

The samples are synthesised here and encoded with the chip's own decoding rules run forwards:
for every nibble the encoder tries all sixteen codes on a copy of the decoder's state and keeps
the one that lands nearest the wanted value, so the chip reproduces exactly what the encoder
heard. Only the standard library is used, and the output is the same on every run.
"""
import math
import os
import sys

YM_CLOCK = 8_000_000
ADPCM_A_RATE = YM_CLOCK / 432          # fixed: one nibble every 432 clocks (about 18.5 kHz)
ADPCMB_TARGET_RATE = 22050
BLOCK = 256                            # address registers count in 256-byte blocks

# ---- ADPCM-A ---------------------------------------------------------------------------------
A_STEP_SIZES = [16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97,
                107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449,
                494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552]
A_INDEX_MOVE = [-1, -1, -1, -1, 2, 5, 7, 9]


def a_delta(step, nib):
    v = (2 * (nib & 7) + 1) * A_STEP_SIZES[step] // 8
    return -v if nib & 8 else v


def wrap12(v):
    v &= 0xFFF
    return v - 0x1000 if v & 0x800 else v


class AdpcmADecoder:
    """The chip's ADPCM-A channel: 12-bit accumulator that wraps, step index 0-768 in sixteens."""

    def __init__(self):
        self.acc = 0
        self.index = 0

    def peek(self, nib):
        return wrap12(self.acc + a_delta(self.index >> 4, nib))

    def feed(self, nib):
        self.acc = self.peek(nib)
        self.index = min(768, max(0, self.index + A_INDEX_MOVE[nib & 7] * 16))
        return self.acc


def encode_adpcm_a(samples):
    """12-bit samples -> nibbles. Codes whose sum would wrap round are never chosen."""
    dec = AdpcmADecoder()
    out = []
    for x in samples:
        x = max(-2048, min(2047, int(round(x))))
        best, best_err = None, None
        for nib in range(16):
            raw = dec.acc + a_delta(dec.index >> 4, nib)
            if raw < -2048 or raw > 2047:
                continue
            err = abs(x - raw)
            if best is None or err < best_err:
                best, best_err = nib, err
        dec.feed(best)
        out.append(best)
    return out


# ---- ADPCM-B ---------------------------------------------------------------------------------
B_DELTA = [1, 3, 5, 7, 9, 11, 13, 15, -1, -3, -5, -7, -9, -11, -13, -15]
B_SCALE = [57, 57, 57, 57, 77, 102, 128, 153] * 2


def tdiv(a, b):
    """Integer division rounding towards zero, as the chip's arithmetic does."""
    q = abs(a) // b
    return q if a >= 0 else -q


class AdpcmBDecoder:
    def __init__(self):
        self.acc = 0
        self.step = 127

    def peek(self, nib):
        return max(-32768, min(32767, self.acc + tdiv(B_DELTA[nib] * self.step, 8)))

    def feed(self, nib):
        self.acc = self.peek(nib)
        self.step = max(127, min(24576, self.step * B_SCALE[nib] // 64))
        return self.acc


def encode_adpcm_b(samples):
    dec = AdpcmBDecoder()
    out = []
    for x in samples:
        x = max(-32768, min(32767, int(round(x))))
        best = min(range(16), key=lambda n: (abs(x - dec.peek(n)), n))
        dec.feed(best)
        out.append(best)
    return out


def pad_to_blocks(samples):
    """Silence after the sample up to a whole number of blocks. The chip stops before the final
    byte of the last block, so at least one byte of silence always follows the sample."""
    per_block = 2 * BLOCK
    total = (len(samples) + 2 + per_block - 1) // per_block * per_block
    return list(samples) + [0.0] * (total - len(samples))


def pack_nibbles(nibbles):
    """Two nibbles a byte, high nibble first."""
    return bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, len(nibbles), 2))


# ---- Synthesis (deterministic) ---------------------------------------------------------------
class Noise:
    """A 32-bit linear congruential generator: the same noise on every machine and version."""

    def __init__(self, seed):
        self.s = seed & 0xFFFFFFFF

    def next(self):
        self.s = (self.s * 1664525 + 1013904223) & 0xFFFFFFFF
        return (self.s >> 8) / float(1 << 23) - 1.0


def envelope(t, attack, decay):
    return min(1.0, t / attack) * math.exp(-t / decay)


def fade_tail(samples, rate, seconds):
    """Brings the end of a sample smoothly to zero, so that it stops without a click."""
    n = min(len(samples), int(seconds * rate))
    out = list(samples)
    for k in range(n):
        out[len(out) - n + k] *= 0.5 * (1 + math.cos(math.pi * (k + 1) / n))
    return out


def kick(rate):
    out, phase = [], 0.0
    for i in range(int(0.22 * rate)):
        t = i / rate
        phase += 2 * math.pi * (45 + 115 * math.exp(-t / 0.03)) / rate
        out.append(1900 * envelope(t, 0.002, 0.09) * math.sin(phase))
    return fade_tail(out, rate, 0.05)


def snare(rate):
    noise, out = Noise(0x5EED), []
    for i in range(int(0.18 * rate)):
        t = i / rate
        v = 0.7 * noise.next() * envelope(t, 0.001, 0.045) + 0.5 * math.sin(2 * math.pi * 190 * t) * math.exp(-t / 0.03)
        out.append(1900 * v)
    return fade_tail(out, rate, 0.04)


def shot(rate):
    """A falling 'pew': a sweep from 2 kHz down to 300 Hz with one overtone."""
    out, phase = [], 0.0
    for i in range(int(0.30 * rate)):
        t = i / rate
        phase += 2 * math.pi * (300 + 1700 * math.exp(-t / 0.06)) / rate
        out.append(1700 * envelope(t, 0.003, 0.12) * (math.sin(phase) + 0.3 * math.sin(2 * phase)) / 1.3)
    return fade_tail(out, rate, 0.08)


def chime(rate):
    """Four bell strokes rising through a C major chord."""
    notes = [1046.5, 1318.5, 1568.0, 2093.0]
    n = int(0.70 * rate)
    out = [0.0] * n
    for k, f in enumerate(notes):
        start = int(k * 0.08 * rate)
        for i in range(start, n):
            t = (i - start) / rate
            out[i] += envelope(t, 0.002, 0.22) * (math.sin(2 * math.pi * f * t) + 0.35 * math.sin(2 * math.pi * 2.76 * f * t))
    peak = max(abs(v) for v in out)
    return fade_tail([15000 * v / peak for v in out], rate, 0.15)


# ---- Pitch tables ----------------------------------------------------------------------------
def note_hz(n):
    return 440.0 * 2 ** ((n - 69) / 12)


def fm_block_fnum(n):
    """Block and 11-bit F-number of MIDI note n: f = fnum x clock / 144 / 2^(21 - block)."""
    f = note_hz(n)
    for block in range(8):
        fnum = round(f * 144 * 2 ** (21 - block) / YM_CLOCK)
        if fnum <= 0x7FF:
            return block, fnum
    return None


def ssg_period(n):
    """SSG tone period: f = clock / 4 / 16 / period (12 bits)."""
    p = round(YM_CLOCK / 64 / note_hz(n))
    return p if 1 <= p <= 0xFFF else 0


# ---- The tune --------------------------------------------------------------------------------
NOTE_NAMES = {"C": 0, "C#": 1, "D": 2, "D#": 3, "E": 4, "F": 5, "F#": 6, "G": 7, "G#": 8, "A": 9, "A#": 10, "B": 11}
STEPS_PER_BAR = 16


def midi(name):
    """'A5' -> 81."""
    pitch, octave = name[:-1], int(name[-1])
    return 12 * (octave + 1) + NOTE_NAMES[pitch]


KEY_OFF = 1       # in a note column: release the note; 0: leave the channel alone

# Eight bars over Am F C G Am F Dm E. Lead: (note or '-' for a rest, steps) per bar.
LEAD = [
    [("E5", 4), ("A5", 2), ("G5", 2), ("E5", 4), ("D5", 2), ("C5", 2)],
    [("C5", 4), ("D5", 2), ("E5", 2), ("F5", 4), ("E5", 2), ("D5", 2)],
    [("E5", 6), ("G5", 2), ("C6", 4), ("B5", 2), ("G5", 2)],
    [("B5", 4), ("A5", 2), ("G5", 2), ("D5", 6), ("-", 2)],
    [("E5", 4), ("A5", 2), ("B5", 2), ("C6", 4), ("B5", 2), ("A5", 2)],
    [("F5", 4), ("A5", 2), ("C6", 2), ("A5", 4), ("G5", 2), ("F5", 2)],
    [("D5", 4), ("F5", 2), ("A5", 2), ("G5", 4), ("F5", 2), ("E5", 2)],
    [("G#5", 6), ("B5", 2), ("E5", 6), ("-", 2)],
]
BASS_ROOTS = ["A2", "F2", "C3", "G2", "A2", "F2", "D2", "E2"]
BASS_RHYTHM = [(0, 0), (3, 0), (6, 12), (8, 0), (11, 0), (14, 12)]   # (step, semitones up)
PADS = [("C4", "E4"), ("A3", "C4"), ("E4", "G4"), ("D4", "B3"),      # (left, right) per bar
        ("C4", "E4"), ("A3", "C4"), ("F4", "A3"), ("G#3", "B3")]
ARP_CHORDS = [("A5", "C6", "E6"), ("F5", "A5", "C6"), ("C6", "E6", "G6"), ("G5", "B5", "D6"),
              ("A5", "C6", "E6"), ("F5", "A5", "C6"), ("D6", "F6", "A6"), ("E6", "G#6", "B6")]
DRUM_KICK, DRUM_SNARE, DRUM_HAT, DRUM_OPEN_HAT = 1, 2, 4, 8


def song_rows():
    """One row per step: lead, bass, pad left, pad right (FM notes), arpeggio (SSG A note),
    drum bits (kick, snare on ADPCM-A; closed and open hat on SSG noise)."""
    rows = []
    for bar in range(8):
        bar_rows = [[0, 0, 0, 0, 0, 0] for _ in range(STEPS_PER_BAR)]
        step = 0
        for name, length in LEAD[bar]:
            bar_rows[step][0] = KEY_OFF if name == "-" else midi(name)
            step += length
        assert step == STEPS_PER_BAR, f"lead bar {bar + 1} has {step} steps"
        for at, up in BASS_RHYTHM:
            bar_rows[at][1] = midi(BASS_ROOTS[bar]) + up
        bar_rows[0][2], bar_rows[0][3] = midi(PADS[bar][0]), midi(PADS[bar][1])
        if bar >= 4:  # the second half adds the arpeggio
            for s in range(STEPS_PER_BAR):
                bar_rows[s][4] = midi(ARP_CHORDS[bar][s % 3])
        for s in range(STEPS_PER_BAR):
            d = 0
            if s in (0, 8) or (s == 10 and bar % 2 == 1):
                d |= DRUM_KICK
            if s in (4, 12):
                d |= DRUM_SNARE
            if s % 2 == 0 and s != 14:
                d |= DRUM_HAT
            if s == 14:
                d |= DRUM_OPEN_HAT
            bar_rows[s][5] = d
        rows += bar_rows
    return rows


# ---- Output ----------------------------------------------------------------------------------
def build(partdir, prefix, incdir):
    adpcmb_delta_n = round(ADPCMB_TARGET_RATE * 65536 * 144 / YM_CLOCK)
    adpcmb_rate = adpcmb_delta_n * YM_CLOCK / 144 / 65536
    samples = [
        ("KICK", encode_adpcm_a(pad_to_blocks(kick(ADPCM_A_RATE)))),
        ("SNARE", encode_adpcm_a(pad_to_blocks(snare(ADPCM_A_RATE)))),
        ("SHOT", encode_adpcm_a(pad_to_blocks(shot(ADPCM_A_RATE)))),
        ("CHIME", encode_adpcm_b(pad_to_blocks(chime(adpcmb_rate)))),
    ]
    image = bytearray()
    lines = ["; Generated by mksound.py: sample addresses, pitch tables and the tune.", ""]
    for name, nibbles in samples:
        data = pack_nibbles(nibbles)
        start = len(image) // BLOCK
        image += data
        end = len(image) // BLOCK - 1
        lines.append(f"{name}_START: equ 0x{start:04x}")
        lines.append(f"{name}_END: equ 0x{end:04x}")
    lines.append(f"CHIME_DELTA_N: equ {adpcmb_delta_n}")
    lines.append(f"SONG_ROWS: equ {len(song_rows())}")
    lines.append("")
    lines.append("; F-number and block of each MIDI note: block << 3 | F-number >> 8, then F-number & 0xFF.")
    lines.append("fm_freq:")
    for n in range(128):
        bf = fm_block_fnum(n) if 12 <= n <= 120 else None
        hi, lo = ((bf[0] << 3) | (bf[1] >> 8), bf[1] & 0xFF) if bf else (0, 0)
        lines.append(f"        db 0x{hi:02x}, 0x{lo:02x}")
    lines.append("; SSG tone period of each MIDI note, low byte first.")
    lines.append("ssg_period:")
    for n in range(128):
        p = ssg_period(n)
        lines.append(f"        db 0x{p & 0xFF:02x}, 0x{p >> 8:02x}")
    lines.append("; Steps: lead, bass, pad left, pad right, arpeggio, drums; 0xFF ends the tune.")
    lines.append("song:")
    for r in song_rows():
        lines.append("        db " + ", ".join(f"0x{v:02x}" for v in r))
    lines.append("        db 0xff")
    write_atomic(os.path.join(partdir, prefix + "adpcm"), bytes(image))
    write_atomic(os.path.join(incdir, "sound_data.inc"), ("\n".join(lines) + "\n").encode())


def write_atomic(path, data):
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def main():
    if len(sys.argv) != 4:
        print("usage: mksound.py PARTDIR PREFIX INCDIR", file=sys.stderr)
        return 2
    os.makedirs(sys.argv[1], exist_ok=True)
    os.makedirs(sys.argv[3], exist_ok=True)
    build(sys.argv[1], sys.argv[2], sys.argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main())
