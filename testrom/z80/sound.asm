; Stand-in sound program for the Z80: a small sound driver.
;
; The 68000 sends one-byte commands (see testrom/README.md); the NMI handler reads each one,
; answers through the reply port at once and queues it. Everything that touches the sound chip
; runs in the timer interrupt (YM2610 timer B, about 54 Hz), so chip register writes are never
; interleaved: it first carries out the queued commands, then advances the tune by one tick and
; steps the SSG volume envelopes. The main program only sleeps.
;
; Replies (all with bit 7 set, so the 68000 can tell an answer from a pending command):
;   0x02  the count of timer interrupts, low seven bits
;   0x03  the signature byte of the banked data (0x5A, from ROM offset 0x10000)
;   other the command inverted
;
; Voices: FM channel 1 lead, 2 bass, 4 pad (left), 5 pad (right); SSG A arpeggio, SSG C noise
; hats; ADPCM-A 0 kick, 1 snare, 5 the shot effect; ADPCM-B the B-button chime. The effects use
; voices the tune never touches, so they never cut it off.
;
; Ports: 0x00 read the command, 0x04/0x05 sound chip part A address/data, 0x06/0x07 part B
; address/data, 0x08-0x0B bank select (the bank is the high byte of the port address, i.e.
; register A for IN A,(n)), 0x0C reply. The windows are mapped once at start, so that a machine
; state (which re-applies the bank registers when loaded) finds the same memory as a running one.

; ---- Work RAM (zero at boot) ------------------------------------------------------------------
ticks:          equ 0xf800          ; timer interrupts seen
last_cmd:       equ 0xf801          ; last command read
q_head:         equ 0xf802          ; next free queue slot (0-15), written by the NMI only
q_tail:         equ 0xf803          ; next command to carry out (0-15), written by the IRQ only
playing:        equ 0xf804          ; 1 while the tune plays
step_wait:      equ 0xf805          ; ticks left until the next step
song_ptr:       equ 0xf806          ; word: the next step row
vol_arp:        equ 0xf808          ; SSG A volume (software envelope)
vol_hat:        equ 0xf809          ; SSG C volume
hat_decay:      equ 0xf80a          ; SSG C volume lost per tick
queue:          equ 0xf810          ; 16 command slots

banked_data:    equ 0x8000          ; the 16 KB window

STEP_TICKS:     equ 6               ; timer ticks per step (a sixteenth note, about 111 ms)
ARP_VOLUME:     equ 8
HAT_VOLUME:     equ 9
OPEN_HAT_VOLUME: equ 8
TIMER_B:        equ 0xc0            ; (256 - 0xC0) x 288 us = 18.4 ms a tick

CMD_SHOT:       equ 0x10
CMD_CHIME:      equ 0x11
CMD_TUNE_ON:    equ 0x20

        org 0
reset:
        di
        ld sp, 0xfff0
        jp start

        ds 0x38 - $
; Timer interrupt (mode 1).
irq:
        push af
        jp irq_body

        ds 0x66 - $
; A sound command arrived: read it (clears the pending flag), queue it and answer.
nmi:
        push af
        push bc
        push hl
        in a, (0)
        ld b, a
        ld (last_cmd), a
        ld a, (q_head)              ; queue it unless the queue is full
        ld l, a
        inc a
        and 0x0f
        ld h, a
        ld a, (q_tail)
        cp h
        jr z, nmi_answer
        ld a, l
        add a, queue & 0xff
        ld l, a
        ld a, h
        ld h, queue >> 8
        ld (hl), b
        ld (q_head), a
nmi_answer:
        ld a, b
        cp 2
        jr nz, nmi_not_ticks
        ld a, (ticks)
        jr nmi_reply
nmi_not_ticks:
        cp 3
        jr nz, nmi_default
        ld a, (banked_data)
        jr nmi_reply
nmi_default:
        cpl
nmi_reply:
        or 0x80
        out (0x0c), a
        pop hl
        pop bc
        pop af
        retn

irq_body:
        push bc
        push de
        push hl
        push ix
        ld a, 0x27                  ; timer control: reset flag B, IRQ B on, timer B running
        out (4), a
        ld a, 0x2a
        out (5), a
        ld hl, ticks
        inc (hl)
        call run_commands
        ld a, (playing)
        or a
        call nz, tune_tick
        call ssg_tick
        pop ix
        pop hl
        pop de
        pop bc
        pop af
        ei
        reti

; ---- Commands ----------------------------------------------------------------------------------
run_commands:
        ld a, (q_tail)
        ld hl, q_head
        cp (hl)
        ret z
        ld b, a
        add a, queue & 0xff
        ld l, a
        ld h, queue >> 8
        ld c, (hl)
        ld a, b                     ; the slot is free once the tail has passed it
        inc a
        and 0x0f
        ld (q_tail), a
        ld a, c
        call command
        jr run_commands

command:
        cp CMD_SHOT
        jr z, play_shot
        cp CMD_CHIME
        jr z, play_chime
        cp CMD_TUNE_ON
        jr z, tune_on
        ret                         ; pings and queries were answered by the NMI

play_shot:                          ; ADPCM-A channel 5
        ld d, 0x00
        ld e, 0x20
        jp write_b

play_chime:                         ; ADPCM-B, restarted from its start
        ld hl, chime_regs
        ld c, 4
        jp write_list

tune_on:
        ld hl, song
        ld (song_ptr), hl
        ld a, 1
        ld (step_wait), a           ; the first step sounds at this tick
        ld (playing), a
        ret

; ---- Chip access -------------------------------------------------------------------------------
write_a:                            ; part A register D := E
        ld a, d
        out (4), a
        ld a, e
        out (5), a
        ret

write_b:                            ; part B register D := E
        ld a, d
        out (6), a
        ld a, e
        out (7), a
        ret

; Writes (register, value) pairs from HL up to a register 0xFF; C = address port (4 or 6).
write_list:
        ld a, (hl)
        cp 0xff
        ret z
        out (c), a
        inc hl
        inc c
        ld a, (hl)
        out (c), a
        dec c
        inc hl
        jr write_list

; ---- FM ----------------------------------------------------------------------------------------
; A channel entry: address port (4 part A, 6 part B), register offset, key code for 0x28.
fm_channels:
        db 4, 1, 1                  ; lead
        db 4, 2, 2                  ; bass
        db 6, 1, 5                  ; pad, left
        db 6, 2, 6                  ; pad, right

; Loads a 30-byte voice (registers 0x30-0x9C in chip order, then 0xB0 and 0xB4) from HL into
; the channel at IX.
fm_voice:
        ld c, (ix+0)
        ld d, 0x30
fm_voice_reg:
        ld a, d
        add a, (ix+1)
        out (c), a
        inc c
        ld a, (hl)
        out (c), a
        dec c
        inc hl
        ld a, d
        add a, 4
        ld d, a
        cp 0xa0
        jr c, fm_voice_reg
        ld d, 0xb0
        call fm_voice_one
        ld d, 0xb4
fm_voice_one:
        ld a, d
        add a, (ix+1)
        out (c), a
        inc c
        ld a, (hl)
        out (c), a
        dec c
        inc hl
        ret

fm_key_off:                         ; channel at IX
        ld a, 0x28
        out (4), a
        ld a, (ix+2)
        out (5), a
        ret

; Plays MIDI note A on the channel at IX: release, new pitch, all four operators on.
fm_note:
        ld l, a
        call fm_key_off
        ld h, 0
        add hl, hl
        ld de, fm_freq
        add hl, de
        ld c, (ix+0)
        ld a, 0xa4                  ; block and F-number high first: the low write takes both
        add a, (ix+1)
        out (c), a
        inc c
        ld a, (hl)
        out (c), a
        dec c
        inc hl
        ld a, 0xa0
        add a, (ix+1)
        out (c), a
        inc c
        ld a, (hl)
        out (c), a
        ld a, 0x28
        out (4), a
        ld a, (ix+2)
        or 0xf0
        out (5), a
        ret

; ---- Tune --------------------------------------------------------------------------------------
tune_tick:
        ld hl, step_wait
        dec (hl)
        ret nz
        ld (hl), STEP_TICKS
        ld hl, (song_ptr)
        ld a, (hl)
        cp 0xff
        jr nz, tune_step
        ld hl, song                 ; the tune loops
tune_step:
        ld ix, fm_channels
        ld b, 4
tune_fm:
        ld a, (hl)
        inc hl
        or a
        jr z, tune_fm_next          ; 0: the channel goes on as it was
        push bc
        push hl
        cp 1
        jr nz, tune_fm_note
        call fm_key_off             ; 1: release
        jr tune_fm_done
tune_fm_note:
        call fm_note
tune_fm_done:
        pop hl
        pop bc
tune_fm_next:
        inc ix
        inc ix
        inc ix
        djnz tune_fm
        ld a, (hl)                  ; arpeggio note on SSG A
        inc hl
        or a
        jr z, tune_drums
        push hl
        ld l, a
        ld h, 0
        add hl, hl
        ld de, ssg_period
        add hl, de
        ld a, 0
        out (4), a
        ld a, (hl)
        out (5), a
        inc hl
        ld a, 1
        out (4), a
        ld a, (hl)
        out (5), a
        ld a, ARP_VOLUME
        ld (vol_arp), a
        pop hl
tune_drums:
        ld a, (hl)                  ; bit 0 kick, 1 snare, 2 hat, 3 open hat
        inc hl
        ld (song_ptr), hl
        ld b, a
        and 3                       ; kick and snare: ADPCM-A channels 0 and 1
        jr z, tune_hats
        ld e, a
        ld d, 0x00
        call write_b
tune_hats:
        bit 2, b
        jr z, tune_open_hat
        ld a, HAT_VOLUME
        ld (vol_hat), a
        ld a, 3
        ld (hat_decay), a
tune_open_hat:
        bit 3, b
        ret z
        ld a, OPEN_HAT_VOLUME
        ld (vol_hat), a
        ld a, 1
        ld (hat_decay), a
        ret

; The SSG voices fade by software, one step a tick.
ssg_tick:
        ld a, 8
        out (4), a
        ld a, (vol_arp)
        out (5), a
        or a
        jr z, ssg_tick_hat
        dec a
        ld (vol_arp), a
ssg_tick_hat:
        ld a, 10
        out (4), a
        ld a, (vol_hat)
        out (5), a
        ld hl, hat_decay
        sub (hl)
        jr nc, ssg_tick_hat_set
        xor a
ssg_tick_hat_set:
        ld (vol_hat), a
        ret

; ---- Start -------------------------------------------------------------------------------------
start:
        xor a
        ld (q_head), a
        ld (q_tail), a
        ld a, 4                     ; 16 KB window <- ROM 0x10000 (banked data)
        in a, (0x0b)
        ld a, 6                     ; 8 KB window <- ROM 0xC000 (its linear place)
        in a, (0x0a)
        ld a, 0x0e                  ; 4 KB window <- ROM 0xE000
        in a, (0x09)
        ld a, 0x1e                  ; 2 KB window <- ROM 0xF000
        in a, (0x08)
        xor a
        ld (ticks), a
        ld (last_cmd), a
        ld (playing), a
        ld (vol_arp), a
        ld (vol_hat), a
        ld hl, init_a               ; SSG, ADPCM-B flags
        ld c, 4
        call write_list
        ld hl, init_b               ; ADPCM-A levels and sample addresses
        ld c, 6
        call write_list
        ld ix, fm_channels          ; FM voices
        ld hl, voice_lead
        call fm_voice
        ld ix, fm_channels + 3
        ld hl, voice_bass
        call fm_voice
        ld ix, fm_channels + 6
        ld hl, voice_pad
        call fm_voice
        ld ix, fm_channels + 9
        ld hl, voice_pad
        call fm_voice
        ld d, 0xb6                  ; the voice pans left: the second pad sounds right
        ld e, 0x40
        call write_b
        ld d, 0x26                  ; timer B period, then start it with its interrupt
        ld e, TIMER_B
        call write_a
        ld d, 0x27
        ld e, 0x2a
        call write_a
        im 1
        ei
idle:
        halt
        jr idle

; ---- Data --------------------------------------------------------------------------------------
init_a:
        db 0x07, 0x1e               ; SSG mixer: tone A, noise C
        db 0x06, 0x02               ; noise period
        db 0x02, 0xff, 0x03, 0x0f   ; SSG B and C, whose tones stay off: the longest period
        db 0x04, 0xff, 0x05, 0x0f   ; (the chip then keeps their counters within the period)
        db 0x08, 0x00, 0x09, 0x00, 0x0a, 0x00
        db 0x1c, 0xbf               ; no ADPCM end flags (nothing waits for them)
        db 0xff

init_b:
        db 0x01, 0x3f               ; ADPCM-A total level: loudest
        db 0x08, 0xc0 | (0x1f ^ 11) ; channel 0 kick: both sides, 11 level steps down
        db 0x09, 0xc0 | (0x1f ^ 12) ; channel 1 snare
        db 0x0d, 0xc0 | (0x1f ^ 9)  ; channel 5 shot
        db 0x10, KICK_START & 0xff, 0x18, KICK_START >> 8
        db 0x20, KICK_END & 0xff, 0x28, KICK_END >> 8
        db 0x11, SNARE_START & 0xff, 0x19, SNARE_START >> 8
        db 0x21, SNARE_END & 0xff, 0x29, SNARE_END >> 8
        db 0x15, SHOT_START & 0xff, 0x1d, SHOT_START >> 8
        db 0x25, SHOT_END & 0xff, 0x2d, SHOT_END >> 8
        db 0xff

chime_regs:                         ; ADPCM-B: stop, addresses, rate, level, both sides, start
        db 0x10, 0x01
        db 0x12, CHIME_START & 0xff, 0x13, CHIME_START >> 8
        db 0x14, CHIME_END & 0xff, 0x15, CHIME_END >> 8
        db 0x19, CHIME_DELTA_N & 0xff, 0x1a, CHIME_DELTA_N >> 8
        db 0x1b, 0xa0
        db 0x11, 0xc0
        db 0x10, 0x80
        db 0xff

; FM voices: per register row (0x30 detune/multiple, 0x40 total level, 0x50 key scale/attack,
; 0x60 first decay, 0x70 second decay, 0x80 sustain level/release, 0x90 SSG-EG) the operators
; in chip order 1, 3, 2, 4; then feedback/algorithm and pan.
voice_lead:                         ; algorithm 4: two detuned pairs
        db 0x01, 0x03, 0x71, 0x31
        db 0x1e, 0x2a, 0x18, 0x18
        db 0x1f, 0x1f, 0x1f, 0x1f
        db 0x05, 0x08, 0x03, 0x03
        db 0x02, 0x02, 0x02, 0x02
        db 0x27, 0x37, 0x15, 0x15
        db 0x00, 0x00, 0x00, 0x00
        db 0x2c, 0xc0
voice_bass:                         ; algorithm 4, plucked
        db 0x02, 0x01, 0x01, 0x01
        db 0x1a, 0x22, 0x16, 0x18
        db 0x1f, 0x1f, 0x1f, 0x1f
        db 0x0c, 0x0a, 0x07, 0x05
        db 0x04, 0x04, 0x04, 0x04
        db 0x5f, 0x5f, 0x2a, 0x2a
        db 0x00, 0x00, 0x00, 0x00
        db 0x34, 0xc0
voice_pad:                          ; algorithm 4, slow attack, panned left
        db 0x01, 0x01, 0x01, 0x31
        db 0x30, 0x30, 0x20, 0x20
        db 0x0e, 0x0e, 0x0e, 0x0e
        db 0x02, 0x02, 0x02, 0x02
        db 0x00, 0x00, 0x00, 0x00
        db 0x14, 0x14, 0x14, 0x14
        db 0x00, 0x00, 0x00, 0x00
        db 0x14, 0x80

        include "sound_data.inc"
