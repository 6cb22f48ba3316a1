; Stand-in sound program for the Z80.
;
; It answers every sound command of the 68000 through the reply port and counts the sound
; chip's timer interrupts. The windows are mapped once at start, so that a machine state
; (which re-applies the bank registers when loaded) finds the same memory as a running machine.
;
; Replies (all with bit 7 set, so the 68000 can tell an answer from a pending command):
;   0x02  the count of timer interrupts, low seven bits
;   0x03  the signature byte of the banked data (0x5A, from ROM offset 0x10000)
;   other the command inverted
;
; Ports: 0x00 read the command, 0x04/0x05 sound chip address/data, 0x08-0x0B bank select
; (the bank is the high byte of the port address, i.e. register A for IN A,(n)), 0x0C reply.

ticks:          equ 0xf800          ; timer interrupts seen
last_cmd:       equ 0xf801          ; last command read
banked_data:    equ 0x8000          ; the 16 KB window

        org 0
reset:
        di
        ld sp, 0xfff0
        jp start

        ds 0x38 - $
; Timer interrupt (mode 1): acknowledge timer B and count.
irq:
        push af
        ld a, 0x27                  ; timer control register
        out (4), a
        ld a, 0x2a                  ; reset flag B, IRQ B on, timer B running
        out (5), a
        ld a, (ticks)
        inc a
        ld (ticks), a
        pop af
        ei
        reti

        ds 0x66 - $
; A sound command arrived: read it (clears the pending flag) and answer.
nmi:
        push af
        push bc
        in a, (0)
        ld b, a
        ld (last_cmd), a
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
        ld a, b
        cpl
nmi_reply:
        or 0x80
        out (0x0c), a
        pop bc
        pop af
        retn

start:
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
        ld a, 0x26                  ; timer B period
        out (4), a
        ld a, 0xc0
        out (5), a
        ld a, 0x27                  ; start timer B with its interrupt
        out (4), a
        ld a, 0x2a
        out (5), a
        im 1
        ei
idle:
        halt
        jr idle
